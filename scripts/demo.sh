#!/bin/sh
# The demo: installs what is needed, builds into build/, starts a private PostgreSQL
# cluster (state in .state/demo, reused on the next start), creates the application
# database "tavrin" and the central sync database "tavrin_sync" with demo data, and starts
# the host program logged in as the demo administrator "tavrin_admin" (or, with
# DEMO_USER=tavrin_user, as the restricted demo user, who sees fewer menu entries). The
# cluster stops when the host ends.
#
#   sh scripts/demo.sh
#   DEMO_USER=tavrin_user sh scripts/demo.sh
#   DEMO_HOST_ARGS="--open-menu SQL-Abfragen --screenshot /tmp/demo.png --quit" sh scripts/demo.sh
#
# DEMO_STATE (state folder), DEMO_BUILD (build folder) and DEMO_JOBS (build jobs) may be set.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
state=${DEMO_STATE:-$root/.state/demo}
build=${DEMO_BUILD:-$root/build}
jobs=${DEMO_JOBS:-4}
PGBIN=${PGBIN:-/usr/lib/postgresql/15/bin}
admin=tavrin_admin
restricted=tavrin_user
login=${DEMO_USER:-$admin}
case "$login" in
  "$admin"|"$restricted") ;;
  *) echo "DEMO_USER must be $admin or $restricted" >&2; exit 2 ;;
esac

sh "$root/scripts/deps.sh"

echo "== Building into $build"
cmake -S "$root" -B "$build" -G Ninja -DQOR_BUILD_TESTS=OFF -DQOR_BUILD_BENCH=OFF >/dev/null
# The host program and the administration module Halvek.M it starts beside itself (the
# module brings the shared components and the packages built on them with it).
cmake --build "$build" -j "$jobs" --target TavrinERP Halvek

echo "== Starting the PostgreSQL cluster (state $state)"
sh "$root/scripts/pgcluster.sh" start "$state"
trap 'echo "== Stopping the PostgreSQL cluster"; sh "$root/scripts/pgcluster.sh" stop "$state"' EXIT
trap 'exit 130' INT TERM
. "$state/env"

psql_as() {
  db=$1
  shift
  "$PGBIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$PGHOST" -p "$PGPORT" -U "$PGUSER" -d "$db" "$@"
}

# Logins are cluster-wide: created once. Every application login is a member of
# "SYS.Tavrin-User", which the schema grants what a normal user needs. The demo cluster
# trusts local connections, so both demo logins work without a password.
psql_as postgres <<SQL
DO \$\$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'SYS.Tavrin-User') THEN
    CREATE ROLE "SYS.Tavrin-User" NOLOGIN;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'SYS.Administratoren') THEN
    CREATE ROLE "SYS.Administratoren" NOLOGIN;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '$admin') THEN
    CREATE ROLE $admin LOGIN SUPERUSER IN ROLE "SYS.Administratoren", "SYS.Tavrin-User";
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '$restricted') THEN
    CREATE ROLE $restricted LOGIN IN ROLE "SYS.Tavrin-User";
  END IF;
END \$\$;
SQL

create_database() {
  name=$1
  exists=$(psql_as postgres -At -c "SELECT 1 FROM pg_database WHERE datname = '$name'")
  if [ "$exists" = "1" ]; then
    echo "   database $name kept from the last start"
    return
  fi
  psql_as postgres -c "CREATE DATABASE \"$name\" OWNER $admin"
  for f in "$root"/db/schema/*.sql "$root"/db/demo/*.sql; do
    [ -e "$f" ] || continue
    psql_as "$name" -f "$f" >/dev/null
  done
  # The database's tenant role; both demo logins belong to the tenant.
  psql_as "$name" <<SQL
DO \$\$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'SYS.MANDANT.' || current_database()) THEN
    EXECUTE format('CREATE ROLE %I NOLOGIN', 'SYS.MANDANT.' || current_database());
  END IF;
  EXECUTE format('GRANT %I TO $admin, $restricted', 'SYS.MANDANT.' || current_database());
END \$\$;
SQL
  echo "   database $name created from db/schema and db/demo"
}
create_database tavrin
create_database tavrin_sync
# The synchronisation window's default central database.
create_database "TAVRIN-18.08"

# The sample files of the document list import (db/demo/270_documents.sql).
mkdir -p /tmp/tavrin-dokimport/liste
for f in ADM_Vertrag AM_Vertrag AM_Zeugnis; do
  [ -e "/tmp/tavrin-dokimport/liste/$f.txt" ] || printf '%s\n' "Demo-Dokument $f" >"/tmp/tavrin-dokimport/liste/$f.txt"
done

echo "== Demo ready"
echo "   cluster:    $PGHOST:$PGPORT, data $PGDATA_DIR/pgdata"
echo "   server log: $PGDATA_DIR/server.log"
echo "   login:      $login on database tavrin (central sync database tavrin_sync)"
echo "   demo users: $admin (administrator), $restricted (restricted: DEMO_USER=$restricted)"
echo "   host logs:  the folder the host names below ('log folder')"

set -- --host "$PGHOST" --port "$PGPORT" --database tavrin --user "$login"
# DEMO_HOST_ARGS is split into words on purpose (options for the host).
# shellcheck disable=SC2086
set -- "$@" ${DEMO_HOST_ARGS:-}

status=0
if [ -n "${DISPLAY:-}" ]; then
  "$build/bin/TavrinERP" "$@" || status=$?
else
  echo "   no DISPLAY: the host runs under xvfb-run (invisible; use --screenshot to see it)"
  xvfb-run -a -s "-screen 0 1280x800x24" "$build/bin/TavrinERP" "$@" || status=$?
fi
echo "== Host ended with exit code $status"
exit "$status"
