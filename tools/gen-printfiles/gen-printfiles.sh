#!/bin/sh
# Makes the direct-print tool's folder: pagesend.ini and the prepared print
# files its media buttons name, one for each media type and paper size.
# Each file is the printer stream of the drawing sample as the package's
# driver prints it with that media type, paper size and paper source (the
# multi-purpose tray for the MPT media), named after the file; pagesend sends
# it unchanged.
#
#   gen-printfiles.sh BIN OUT
#
# BIN is the build's bin folder (tqsetup, tqprint and the package's files);
# OUT, the folder to make, is replaced as a whole once every file is made.
set -eu
BIN=$1
OUT=$2
WORK=$(mktemp -d "${TMPDIR:-/tmp}/gen-printfiles.XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM
WINEMU_ROOT=$WORK/machine
export WINEMU_ROOT
mkdir -p "$WORK/out"
"$BIN/tqsetup" --bin "$BIN" --printer QR-T5072 --port LPT1: > "$WORK/setup.log" 2>&1 || {
    cat "$WORK/setup.log" >&2
    exit 1
}

INI=$WORK/out/pagesend.ini
printf '[Default]\nPrinter=Quorvalen QR-T5072\nOnlyMyPrinter=1\nSelectedMedia=0\n[File]\nAutoSelect=1\nFixedFile=\n' > "$INI"
# key            file          settings
while read -r key file settings; do
    # shellcheck disable=SC2086 # the settings are several arguments
    "$BIN/tqprint" print --sample drawing --doc "$file" $settings > "$WORK/print.log" 2>&1 || {
        echo "gen-printfiles: $file ($settings) was not printed:" >&2
        cat "$WORK/print.log" >&2
        exit 1
    }
    cp "$WINEMU_ROOT/ports/LPT1.prn" "$WORK/out/$file"
    printf '%s=%s\n' "$key" "$file" >> "$INI"
done <<'TABLE'
A4               AUTO_A4.PRN   --paper a4
Letter           AUTO_LT.PRN   --paper letter
OHP_A4           OHP_A4.PRN    --paper a4 --media transparency
OHP_Letter       OHP_LT.PRN    --paper letter --media transparency
MP_A4            MP_A4.PRN     --paper a4 --tray mpt
MP_Letter        MP_LT.PRN     --paper letter --tray mpt
MP_OHP_A4        MPOHP_A4.PRN  --paper a4 --media transparency --tray mpt
MP_OHP_Letter    MPOHP_LT.PRN  --paper letter --media transparency --tray mpt
MP_Label_A4      MPLBL_A4.PRN  --paper a4 --media label --tray mpt
MP_Label_Letter  MPLBL_LT.PRN  --paper letter --media label --tray mpt
MP_Coated_A4     MPCOT_A4.PRN  --paper a4 --media coated --tray mpt
MP_Coated_Letter MPCOT_LT.PRN  --paper letter --media coated --tray mpt
MP_Envelope      MPENV.PRN     --paper env10 --tray mpt
MP_Card_A4       MPCRD_A4.PRN  --paper a4 --media card --tray mpt
MP_Card_Letter   MPCRD_LT.PRN  --paper letter --media card --tray mpt
TABLE

rm -rf "$OUT"
mkdir -p "$(dirname "$OUT")"
mv "$WORK/out" "$OUT"
