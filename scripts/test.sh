#!/bin/sh
# Builds everything and runs every test (a private PostgreSQL cluster is started and
# stopped by the test run itself). Exit code is non-zero on any failure.
#
#   sh scripts/test.sh                   the normal build in build/, every test
#   sh scripts/test.sh --sanitize        AddressSanitizer + UndefinedBehaviorSanitizer build in
#                                        build-asan/, every test, default sanitizer options
#   sh scripts/test.sh --sanitize=AREAS  the same build (every target, so a link failure fails
#                                        it), but only the tests of the given areas run
#                                        (comma separated test-folder areas, e.g. rtl,db,data)
#
# The sanitized build is made cheaper than the normal one: -O1 and line tables only (reports
# still name file and line), no benchmarks.
# Any sanitizer report fails the test that caused it: undefined behaviour is built not to
# recover, and AddressSanitizer (with its leak check) ends the program with an error.
# Environment: BUILD_DIR, BUILD_TYPE, JOBS override the defaults.
set -eu
cd "$(dirname "$0")/.."

sanitize=
areas=
for option in "$@"; do
  case $option in
    --sanitize) sanitize=1 ;;
    --sanitize=*) sanitize=1; areas=${option#--sanitize=} ;;
    *) echo "unknown option: $option" >&2; exit 2 ;;
  esac
done

sh scripts/deps.sh

JOBS=${JOBS:-$(nproc)}
TIMEOUT=600
if [ -n "$sanitize" ]; then
  TIMEOUT=1800 # instrumented programs run several times slower
  BUILD_DIR=${BUILD_DIR:-build-asan}
  flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -O1 -g1"
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO=-DNDEBUG -DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-DNDEBUG \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DQOR_BUILD_BENCH=OFF
else
  BUILD_DIR=${BUILD_DIR:-build}
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}
fi

cmake --build "$BUILD_DIR" -j "$JOBS"
labels=
if [ -n "$areas" ]; then
  labels="^($(echo "$areas" | sed 's/,/|/g'))\$"
fi

export QT_QPA_PLATFORM=offscreen
cd "$BUILD_DIR"
if [ -n "$labels" ]; then
  # SANITIZE_EXCLUDE: a regular expression of tests left out of the sanitized run (each one
  # named with its reason where it is set).
  if [ -n "${SANITIZE_EXCLUDE:-}" ]; then
    ctest --output-on-failure -j "$JOBS" --timeout "$TIMEOUT" -L "$labels" -E "$SANITIZE_EXCLUDE"
  else
    ctest --output-on-failure -j "$JOBS" --timeout "$TIMEOUT" -L "$labels"
  fi
else
  ctest --output-on-failure -j "$JOBS" --timeout "$TIMEOUT"
fi
