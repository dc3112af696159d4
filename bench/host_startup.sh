#!/bin/sh
# Start-up time of the host program to its painted main window: the time from the start of
# TavrinERP until it reports the saved picture of the main window (--screenshot --quit),
# logged in to a database made from db/schema and db/demo on a private cluster. "cold" drops
# the program's own libraries and the Qt and libpq libraries it loads from the page cache
# before each start (posix_fadvise; no root needed), "warm" starts again right away.
# Prints the median of RUNS starts for each.
#
#   sh bench/host_startup.sh [BUILD_BIN] [RUNS]
#
# BUILD_BIN defaults to build/bin; LD_LIBRARY_PATH may point at another set of libraries.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/bin}
runs=${2:-10}
PGBIN=${PGBIN:-/usr/lib/postgresql/15/bin}
state=$(mktemp -d /tmp/qor-startup.XXXXXX)
trap 'sh "$root/scripts/pgcluster.sh" destroy "$state" >/dev/null 2>&1; rm -rf "$state"' EXIT

sh "$root/scripts/pgcluster.sh" start "$state" >/dev/null
. "$state/env"
psql_as() {
  db=$1
  shift
  "$PGBIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$PGHOST" -p "$PGPORT" -U "$PGUSER" -d "$db" "$@"
}
psql_as postgres -c 'CREATE ROLE "SYS.Tavrin-User" NOLOGIN' -c 'CREATE ROLE "SYS.Administratoren" NOLOGIN' \
  -c 'CREATE ROLE tavrin_admin LOGIN SUPERUSER IN ROLE "SYS.Administratoren", "SYS.Tavrin-User"' \
  -c 'CREATE DATABASE tavrin OWNER tavrin_admin' -c 'CREATE DATABASE tavrin_sync OWNER tavrin_admin' >/dev/null
for db in tavrin tavrin_sync; do
  for f in "$root"/db/schema/*.sql "$root"/db/demo/*.sql; do
    [ -e "$f" ] || continue
    psql_as "$db" -f "$f" >/dev/null
  done
done

HOME=$state/home QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} python3 - "$bin" "$runs" "$PGHOST" "$PGPORT" "$state" <<'PY'
import os, statistics, subprocess, sys, time
bin_dir, runs, host, port, state = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
program = os.path.join(bin_dir, "TavrinERP")
args = [program, "--host", host, "--port", port, "--database", "tavrin", "--user", "tavrin_admin",
        "--screenshot", os.path.join(state, "main.png"), "--quit"]

def loaded_files():
    # The shared objects the program maps (as the dynamic linker resolves them).
    out = subprocess.run(["ldd", program], capture_output=True, text=True, env=os.environ).stdout
    files = [program]
    for line in out.splitlines():
        if "=>" in line and "/" in line.split("=>")[1]:
            files.append(line.split("=>")[1].split()[0])
    return files

def evict(files):
    for f in files:
        fd = os.open(f, os.O_RDONLY)
        try:
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)

def start_once():
    began = time.perf_counter()
    with subprocess.Popen(args, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True) as p:
        shown = None
        for line in p.stderr:
            if "screenshot saved" in line and shown is None:
                shown = time.perf_counter() - began
        if p.wait() != 0 or shown is None:
            raise SystemExit("TavrinERP failed (exit %s)" % p.returncode)
    return shown

files = loaded_files()
start_once()  # first start: writes the stored login settings, not counted
cold = []
for _ in range(runs):
    evict(files)
    cold.append(start_once())
warm = [start_once() for _ in range(runs)]
print("libraries: %d files; cold median %.1f ms, warm median %.1f ms (%d starts each)"
      % (len(files), 1000 * statistics.median(cold), 1000 * statistics.median(warm), runs))
PY
