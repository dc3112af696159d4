#!/bin/sh
# Private PostgreSQL 15 cluster for tests and the demo.
#
#   pgcluster.sh start STATE_DIR [SCHEMA_DIR]   start (initialising when new); writes STATE_DIR/env
#                                               (on the port PGCLUSTER_PORT when set, else a free one)
#   pgcluster.sh stop  STATE_DIR                stop the cluster
#   pgcluster.sh destroy STATE_DIR              stop at once and remove the cluster's files
#   pgcluster.sh template STATE_DIR SCHEMA_DIR NAME   (re)build template database NAME from SCHEMA_DIR/*.sql
#
# initdb refuses to run as root, so a root caller runs the server as an unprivileged
# system user. The data folder then lives in a private folder under /tmp that this
# user owns (the caller's tree may not be reachable for it); STATE_DIR/datadir points there.
set -eu

PGBIN=${PGBIN:-/usr/lib/postgresql/15/bin}
cmd=${1:?command}
state=${2:?state folder}
mkdir -p "$state"
state=$(cd "$state" && pwd)

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u "$PGOWNER" -- "$@"
  else
    "$@"
  fi
}

pick_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    PGOWNER=postgres
    if ! id "$PGOWNER" >/dev/null 2>&1; then
      PGOWNER=qorpg
      id "$PGOWNER" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$PGOWNER"
    fi
  else
    PGOWNER=$(id -un)
  fi
}

# A port the kernel hands out as free (perl-base is part of every Debian system and starts
# far faster than a Python interpreter).
free_port() {
  perl -MIO::Socket::INET -e '
    my $s = IO::Socket::INET->new(LocalAddr => "127.0.0.1", LocalPort => 0, Listen => 1) or die "no free port: $!\n";
    print $s->sockport, "\n";'
}

data_dir() {
  if [ -f "$state/datadir" ]; then cat "$state/datadir"; return; fi
  if [ "$(id -u)" -eq 0 ]; then
    d=$(mktemp -d /tmp/qor-pg.XXXXXX)
    chown "$PGOWNER" "$d"
    chmod 700 "$d"
  else
    d="$state/data"
    mkdir -p "$d"
    chmod 700 "$d"
  fi
  echo "$d" > "$state/datadir"
  echo "$d"
}

psql_admin() {
  . "$state/env"
  "$PGBIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$PGHOST" -p "$PGPORT" -U "$PGUSER" "$@"
}

case "$cmd" in
start)
  pick_owner
  dd=$(data_dir)
  if [ ! -f "$dd/PG_VERSION" ]; then
    # A throw-away cluster (fsync is off as well): syncing its files to disk only costs time.
    as_owner "$PGBIN/initdb" -D "$dd/pgdata" -U postgres -A trust -E UTF8 --locale=C.UTF-8 --no-sync >"$state/initdb.log" 2>&1 \
      || { cat "$state/initdb.log"; exit 1; }
    touch "$dd/PG_VERSION"
  fi
  port=${PGCLUSTER_PORT:-$(free_port)}
  sockdir="$dd/sock"
  as_owner mkdir -p "$sockdir"
  as_owner "$PGBIN/pg_ctl" -D "$dd/pgdata" -l "$dd/server.log" -w -t 60 \
    -o "-p $port -k $sockdir -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300" \
    start >/dev/null || { cat "$dd/server.log"; exit 1; }
  cat > "$state/env" <<ENV
PGHOST=127.0.0.1
PGPORT=$port
PGUSER=postgres
PGDATA_DIR=$dd
ENV
  echo "PostgreSQL cluster running on 127.0.0.1:$port (data $dd/pgdata, log $dd/server.log)"
  ;;
template)
  schema=${3:?schema folder}
  name=${4:?template name}
  psql_admin -d postgres -c "DROP DATABASE IF EXISTS \"$name\"" -c "CREATE DATABASE \"$name\""
  # All files in order through one session: one connection instead of one per file; each
  # file still starts from the session's default settings.
  set --
  for f in "$schema"/*.sql; do
    [ -e "$f" ] || continue
    set -- "$@" -c "RESET ALL" -f "$f"
  done
  [ $# -eq 0 ] || psql_admin -d "$name" "$@" >/dev/null
  psql_admin -d postgres -c "ALTER DATABASE \"$name\" WITH IS_TEMPLATE true"
  echo "template database $name built from $schema"
  ;;
stop|kill)
  # "kill" is for a cluster that is thrown away next: no shutdown checkpoint is written.
  mode=fast
  [ "$cmd" = kill ] && mode=immediate
  pick_owner
  if [ -f "$state/datadir" ]; then
    dd=$(cat "$state/datadir")
    if [ -f "$dd/pgdata/postmaster.pid" ]; then
      as_owner "$PGBIN/pg_ctl" -D "$dd/pgdata" -m "$mode" -w stop >/dev/null || true
    fi
  fi
  ;;
destroy)
  sh "$0" kill "$state"
  if [ -f "$state/datadir" ]; then rm -rf "$(cat "$state/datadir")"; fi
  rm -f "$state/datadir" "$state/env"
  ;;
*)
  echo "usage: $0 start|stop|kill|destroy|template STATE_DIR ..." >&2; exit 2 ;;
esac
