#!/bin/sh
# The full kill and write-failure sweeps that the test build runs only a
# sample of: an overlay re-recorded and killed (kill -9, through the
# platform's kill fault) or failing at every one of its writes, and a busy
# print job (over an overlay, collated copies) killed at every page-file
# write, every WritePrinter and every temporary name. After each one the old
# overlay must be whole, the printer must have none of the killed job, and
# the next job must leave nothing behind.
# Builds nothing: pass the test build folder (default: build-test, made by
# make test).
set -e
BUILD=${1:-build-test}
for t in overlay_tests e2e_job_tests; do
    if [ ! -x "$BUILD/bin/$t" ]; then
        echo "kill-sweep: $BUILD/bin/$t not found; build first (make test)" >&2
        exit 1
    fi
done
TAVREN_FULL_SWEEP=1
export TAVREN_FULL_SWEEP
"$BUILD/bin/overlay_tests" --gtest_filter='DurableOverlayTest.*'
"$BUILD/bin/e2e_job_tests" --gtest_filter='KilledJobTest.*'
