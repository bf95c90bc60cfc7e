#!/bin/sh
# The main job: set up a fresh emulated machine under the build folder,
# install the package into it with the setup program, show the device the driver describes, print
# a sample document through it, send a prepared print file with the direct-print tool and read the
# printer streams back.
# Builds nothing: pass the build folder (default: build).
set -e
BUILD=${1:-build}
if [ ! -x "$BUILD/bin/tqprint" ]; then
    echo "demo: $BUILD/bin/tqprint not found; build first (make demo)" >&2
    exit 1
fi
BUILD=$(cd "$BUILD" && pwd)
BIN=$BUILD/bin
DEMO=$BUILD/demo
MACHINE=$DEMO/machine
STREAM=$MACHINE/ports/LPT1.prn

rm -rf "$DEMO"
mkdir -p "$MACHINE"
WINEMU_ROOT=$MACHINE
export WINEMU_ROOT

echo "== Installing the package with the setup program (copies the files, calls the installer)"
"$BIN/tqsetup" --bin "$BIN" --printer QR-T5072 --port LPT1:
# A folder for overlay files: the README's overlay examples record into C:\FORMS.
mkdir -p "$MACHINE/c/FORMS"
echo
echo "== The default device"
"$BIN/tqprint" describe
echo
echo "== A4 landscape, 2 pages per sheet, monochrome"
"$BIN/tqprint" describe --paper a4 --orientation landscape --nup 2 --mono
echo
echo "== Printing a sample document of 4 blank pages"
"$BIN/tqprint" print --pages 4 --doc "Sample document"
echo
echo "== The printer stream, read back (full listing in $DEMO/stream.txt)"
"$BIN/vezadump" --png "$DEMO/page" "$STREAM" > "$DEMO/stream.txt"
head -n 16 "$DEMO/stream.txt"
echo "..."
grep -E '^(job|page) [0-9]' "$DEMO/stream.txt" || true
echo
echo "== Printing the drawing sample: one page, the same parts on framed 4-up sheets, the page rendered on the host (1 and 2 bits), and two pages in one job"
"$BIN/tqprint" print --sample drawing --doc "Drawing sample"
cp "$STREAM" "$DEMO/drawing.prn"
"$BIN/tqprint" print --sample drawing --nup 4 --pages 8 --frame --doc "Drawing sample, 4-up"
cp "$STREAM" "$DEMO/drawing-4up.prn"
"$BIN/tqprint" print --sample drawing --render host1 --doc "Drawing sample, host-rendered"
cp "$STREAM" "$DEMO/drawing-host.prn"
"$BIN/tqprint" print --sample drawing --render host2 --doc "Drawing sample, host-rendered in 2 bits"
cp "$STREAM" "$DEMO/drawing-host2.prn"
"$BIN/tqprint" print --sample drawing --pages 2 --doc "Drawing sample, two pages"
cp "$STREAM" "$DEMO/drawing-2pages.prn"
"$BIN/vezadump" --png "$DEMO/drawing" "$DEMO/drawing.prn" > "$DEMO/drawing.txt"
"$BIN/vezadump" --png "$DEMO/drawing-4up" "$DEMO/drawing-4up.prn" > "$DEMO/drawing-4up.txt"
"$BIN/vezadump" --png "$DEMO/drawing-host" "$DEMO/drawing-host.prn" > "$DEMO/drawing-host.txt"
"$BIN/vezadump" --png "$DEMO/drawing-host2" "$DEMO/drawing-host2.prn" > "$DEMO/drawing-host2.txt"
"$BIN/vezadump" --png "$DEMO/drawing-2pages" "$DEMO/drawing-2pages.prn" > "$DEMO/drawing-2pages.txt"
grep -E '^(job|page) [0-9]' "$DEMO/drawing.txt" "$DEMO/drawing-4up.txt" "$DEMO/drawing-host.txt" \
    "$DEMO/drawing-host2.txt" "$DEMO/drawing-2pages.txt" || true
# The second page of the two-page job starts with what the first left set
# on the device context, and prints as the first.
if cmp -s "$DEMO/drawing-2pages-001.png" "$DEMO/drawing-2pages-002.png"; then
    echo "The two pages of the two-page drawing sample are the same."
else
    echo "demo: page 2 of the two-page drawing sample differs from page 1" >&2
    exit 1
fi
echo
echo "== The direct-print tool: the prepared print file for plain paper, Letter, sent to the printer"
"$BIN/pagesend" --select QR-T5072 --media 0 --letter --show --print --exit
cp "$STREAM" "$DEMO/pagesend.prn"
"$BIN/vezadump" --png "$DEMO/pagesend" "$DEMO/pagesend.prn" > "$DEMO/pagesend.txt"
grep -E '^(job|page) [0-9]' "$DEMO/pagesend.txt" || true
echo
echo "== Where things are"
echo "Emulated machine:   $MACHINE"
echo "Driver directory:   $MACHINE/c/WINNT/system32/spool/drivers/w32x86/3"
echo "Spooler state:      $MACHINE/spooler"
echo "Printer output:     $STREAM (written when a job ends)"
echo "Stream listing:     $DEMO/stream.txt"
echo "Page pictures:      $DEMO/page-001.png ..."
echo "Drawing sample:     $DEMO/drawing.prn, $DEMO/drawing-001.png (listing $DEMO/drawing.txt)"
echo "Drawing, 4-up:      $DEMO/drawing-4up.prn, $DEMO/drawing-4up-001.png, -002.png (listing $DEMO/drawing-4up.txt)"
echo "Drawing, host:      $DEMO/drawing-host.prn, $DEMO/drawing-host-001.png (listing $DEMO/drawing-host.txt)"
echo "Drawing, 2 bits:    $DEMO/drawing-host2.prn, $DEMO/drawing-host2-001.png (listing $DEMO/drawing-host2.txt)"
echo "Drawing, 2 pages:   $DEMO/drawing-2pages.prn, $DEMO/drawing-2pages-001.png, -002.png (listing $DEMO/drawing-2pages.txt)"
echo "Direct print:       $DEMO/pagesend.prn, $DEMO/pagesend-001.png (listing $DEMO/pagesend.txt)"
echo "pagesend's folder:  $MACHINE/c/Program Files/Quorvalen/pagesend"
