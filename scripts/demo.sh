#!/bin/sh
# The main job: set up an emulated machine under the build folder and run
# the sample application on it.
set -e
BUILD=${1:-build}
echo "demo: nothing to run yet"
