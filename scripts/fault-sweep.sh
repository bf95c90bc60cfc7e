#!/bin/sh
# The full fault sweep: every small job of the sweep (drawing, host 2-bit
# with collated copies, over an overlay, recording an overlay, test pages,
# pagesend) run once for every call of every kind of platform fault, in the
# sanitizer build. `make test` runs the same sweep with one fault at each
# place a kind of call comes from; this one fails every call (about a
# quarter of an hour with 3 jobs on an idle machine).
#
#   scripts/fault-sweep.sh [BUILD] [JOBS] [FILTER]
#
# BUILD is the test build folder (default build-test; it is configured and
# built as `make test` does), JOBS the parallel sweeps (default 3), FILTER a
# ctest regular expression over the sweep's cases, e.g. "Drawing_Reads".
set -e
BUILD=${1:-build-test}
JOBS=${2:-3}
FILTER=${3:-}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DTAVREN_SANITIZE=ON -DTAVREN_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j"$JOBS" --target faultsweep_tests
cd "$BUILD"
FAULT_SWEEP=full ctest --output-on-failure -j"$JOBS" --timeout 3600 -R "FaultSweep.*${FILTER}"
