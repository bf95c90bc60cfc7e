#!/bin/sh
# The main job: set up a fresh emulated machine under the build folder,
# install the printer into it and show the device the driver describes.
# Builds nothing: pass the build folder (default: build).
set -e
BUILD=${1:-build}
if [ ! -x "$BUILD/bin/tqprint" ]; then
    echo "demo: $BUILD/bin/tqprint not found; build first (make demo)" >&2
    exit 1
fi
BUILD=$(cd "$BUILD" && pwd)
BIN=$BUILD/bin
MACHINE=$BUILD/demo/machine

rm -rf "$MACHINE"
mkdir -p "$MACHINE"
WINEMU_ROOT=$MACHINE
export WINEMU_ROOT

echo "== Installing the printer"
"$BIN/tqprint" prepare --bin "$BIN"
echo
echo "== The default device"
"$BIN/tqprint" describe
echo
echo "== A4 landscape, 2 pages per sheet, monochrome"
"$BIN/tqprint" describe --paper a4 --orientation landscape --nup 2 --mono
echo
echo "== Where things are"
echo "Emulated machine:   $MACHINE"
echo "Driver directory:   $MACHINE/c/WINNT/system32/spool/drivers/w32x86/3"
echo "Spooler state:      $MACHINE/spooler"
echo "Printer output:     $MACHINE/c/OUTPUT/QR-T5072.PRN (written when a job ends)"
