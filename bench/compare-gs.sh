#!/bin/sh
# Side by side with Ghostscript: the drawing sample printed through tqprint
# (an emulated machine with the package installed by tqsetup) and a
# PostScript document of comparable content rendered by Ghostscript to its
# CMYK device bitcmyk at 600 dpi, 1 bit a colour (gs) and 2 bits a colour
# (gs2, -dGrayValues=4), each as a job of 1 and of 50 Letter pages, repeated
# and interleaved (gs, gs2, then every render mode of tqprint).
# The PostScript job is written as a multi-page document is: a prolog of
# procedures and the images' data, then every page on its own between save
# and restore, so that what one page makes in memory (its patterns, its
# names) is gone before the next; without them Ghostscript's memory grows
# from page to page and each page costs about twice as much.
# Every run is timed by /usr/bin/time (CPU = user + system); the report gives
# min and median over the repeats:
#   job1   wall and CPU of a one-page job, start to end of the process;
#   page   CPU of each extra page: (CPU of 50 pages - CPU of 1 page) / 49;
#   rss    peak resident size of the 50-page job;
#   peer/x Ghostscript's CPU a page over this one's (above 1: faster than
#          Ghostscript), against Ghostscript's output of the same depth:
#          gs2 for the 2-bit host pages (host2), gs for the 1-bit ones
#          (host1) and for the pages the printer renders (printer).
# The printer stream goes through the spooler to the port LPT1:, bound to
# NUL, the null device, which takes every byte and keeps none (as in
# page_bench); Ghostscript writes to /dev/null. (A port file linked to
# /dev/null does not do: the spooler puts each finished job in place of the
# port's file, link and all, so the jobs after the first were written to disk.)
#
#   bench/compare-gs.sh [BUILD] [REPEATS]     (defaults: build, 5)
#
# Builds nothing: BUILD is an optimised build folder (make demo makes one).
# Installs Ghostscript and GNU time with apt-get when they are missing.
set -e
BUILD=${1:-build}
REPEATS=${2:-5}
BIN=$(cd "$BUILD/bin" 2>/dev/null && pwd) || { echo "compare-gs: no $BUILD/bin; build first (make demo)" >&2; exit 1; }
[ -x "$BIN/tqprint" ] && [ -x "$BIN/tqsetup" ] || { echo "compare-gs: $BIN lacks tqprint or tqsetup" >&2; exit 1; }

install_missing() {
    missing=""
    command -v gs >/dev/null 2>&1 || missing="$missing ghostscript"
    [ -x /usr/bin/time ] || missing="$missing time"
    [ -z "$missing" ] && return 0
    echo "compare-gs: installing$missing"
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO=sudo
    $SUDO apt-get update -qq >/dev/null
    # shellcheck disable=SC2086
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
}
install_missing

T=$(mktemp -d "${TMPDIR:-/tmp}/compare-gs-XXXXXX")
trap 'rm -rf "$T"' EXIT INT TERM

# ---- the machine for tqprint ----
WINEMU_ROOT=$T/machine
export WINEMU_ROOT
mkdir -p "$WINEMU_ROOT"
"$BIN/tqsetup" --bin "$BIN" --printer QR-T5072 --port LPT1: >/dev/null
# The port's file column (the fifth) of the spooler's ports list: NUL.
awk 'BEGIN { FS = OFS = "\t" } $1 == "LPT1:" { $5 = "NUL" } { print }' "$WINEMU_ROOT/spooler/ports.txt" \
    > "$T/ports.txt" && cp "$T/ports.txt" "$WINEMU_ROOT/spooler/ports.txt"
grep -q "^LPT1:	.*	NUL\$" "$WINEMU_ROOT/spooler/ports.txt" ||
    { echo "compare-gs: could not bind LPT1: to NUL" >&2; exit 1; }

# ---- the PostScript document ----
# The sample's seven parts in the same boxes (two a row, four rows): stars
# and a ring of spikes filled by both rules; overlapping squares, a
# triangle and an ellipse; six hatches and two pattern fills; a hatch and a
# star clipped to an octagon with a window; thin solid, dashed, dotted and
# dash-dotted lines, wide lines and a spiral clipped to a diamond; text in
# several fonts, sizes and colours, turned and clipped; a photo-like 96 x 64
# picture and a 160 x 160 paletted one stretched, the paletted one and a
# 640 x 320 1-bit bitmap unscaled.
cat > "$T/prolog.ps" <<'EOF'
%%BeginProlog
/W 612 def /H 792 def /px 72 600 div def
/max { 2 copy lt { exch } if pop } def /min { 2 copy gt { exch } if pop } def
/rgb { 3 { 255 div 3 1 roll } repeat setrgbcolor } def
/box { /i exch def
  /bl i 2 mod W mul 2 div W 40 div add def
  /bt i 2 idiv H mul 4 div H 40 div add def
  /br i 2 mod 1 add W mul 2 div W 40 div sub def
  /bb i 2 idiv 1 add H mul 4 div H 40 div sub def
  /bw br bl sub def /bh bb bt sub def } def
/at { bh mul bt add exch bw mul bl add exch } def
/asp { bw bh div } def
/polar { % cx cy r angle -> x y (fractions)
  /a exch def /r exch def /cy exch def /cx exch def
  cx r a cos mul add cy r a sin mul asp mul add } def
/star { /sr exch def /sy exch def /sx exch def
  0 1 4 { /k exch def sx sy sr -90 2 k mul 5 mod 72 mul add polar at k 0 eq { moveto } { lineto } ifelse } for
  closepath } def
/hatchtile { % style r g b -> pattern
  /hb exch def /hg exch def /hr exch def /hs exch def
  << /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 8 8] /XStep 8 /YStep 8
     /PaintProc { pop hr hg hb rgb 1 setlinewidth
       hs 0 eq hs 4 eq or { 0 4 moveto 8 4 lineto stroke } if
       hs 1 eq hs 4 eq or { 4 0 moveto 4 8 lineto stroke } if
       hs 2 eq hs 5 eq or { 0 0 moveto 8 8 lineto stroke } if
       hs 3 eq hs 5 eq or { 0 8 moveto 8 0 lineto stroke } if } >>
  [px 0 0 px 0 0] makepattern } def
/fillpat { gsave setpattern fill grestore newpath } def
/rectpath { % x0 y0 x1 y1 (fractions)
  at /y1 exch def /x1 exch def at /y0 exch def /x0 exch def
  x0 y0 moveto x1 y0 lineto x1 y1 lineto x0 y1 lineto closepath } def

% Images, made once: the photo (96 x 64 RGB), the rings (160 x 160 grey
% levels through a hue palette) and the checkerboard bitmap (640 x 320).
/photo 96 64 mul 3 mul string def
0 1 63 { /y exch def 0 1 95 { /x exch def
  /dx x 96 0.62 mul sub def /dy y 64 0.4 mul sub def
  /sun 2.718 dx dx mul dy dy mul add neg 90 div exp def
  /o y 96 mul x add 3 mul def
  y 42 lt { photo o 80 175 sun mul add cvi put photo o 1 add 150 y add 100 y sub sun mul add cvi 255 min put
            photo o 2 add 230 y sub put }
          { photo o 40 y add put photo o 1 add 120 50 x 7 div 57.3 mul sin mul add cvi put
            photo o 2 add 60 40 x 5 div 57.3 mul sin mul add cvi put } ifelse } for } for
/rings 160 160 mul string def
0 1 159 { /y exch def 0 1 159 { /x exch def
  rings y 160 mul x add x 79.5 sub dup mul y 79.5 sub dup mul add sqrt 2.4 mul cvi 256 mod put } for } for
/hues 768 string def
0 1 255 { /n exch def /h n 256 div 6 mul def
  [0 2 4] { h add dup 6 div floor 6 mul sub 3 sub abs 1 sub 0 max 1 min 255 mul cvi } forall
  hues n 3 mul 2 add 3 -1 roll put hues n 3 mul 1 add 3 -1 roll put hues n 3 mul 3 -1 roll put } for
/bits 80 320 mul string def
0 1 319 { /y exch def 0 1 639 { /x exch def
  x 32 idiv y 32 idiv add 2 mod 0 eq x 2 y mul sub abs 40 lt xor {
    bits y 80 mul x 8 idiv add 2 copy get 128 x 8 mod neg bitshift or put } if } for } for

/part0 {
  0 0 0 rgb 0.27 0.3 0.22 star eofill
  30 60 200 rgb 0.73 0.3 0.22 star fill
  0 1 1 { /side exch def
    side 1 eq { 200 30 30 } { 0 130 60 } ifelse rgb
    0 1 59 { /k exch def side 1 eq { 0.73 } { 0.27 } ifelse 0.75 k 2 mod 1 eq { 0.2 } { 0.06 } ifelse
      k 174 mul polar at k 0 eq { moveto } { lineto } ifelse } for closepath
    side 1 eq { fill } { eofill } ifelse } for } def
/part1 {
  0 1 1 { /side exch def /sx side 1 eq { 0.55 } { 0.08 } ifelse def
    side 1 eq { 0 150 0 } { 210 0 0 } ifelse rgb
    sx 0.1 sx 0.25 add 0.35 rectpath sx 0.12 add 0.22 sx 0.37 add 0.47 rectpath
    side 1 eq { fill } { eofill } ifelse } for
  240 180 0 rgb 0.1 0.9 at moveto 0.3 0.55 at lineto 0.45 0.9 at lineto closepath fill
  120 0 160 rgb gsave 0.725 0.74 at translate bw 0.175 mul bh 0.16 mul scale 0 0 1 0 360 arc fill grestore } def
/part2 {
  0 1 5 { /n exch def
    0.05 0.31 n 3 mod mul add 0.05 0.3 n 3 idiv mul add 2 copy 0.25 add exch 0.27 add exch rectpath
    n [[0 0 0] [200 0 0] [0 120 0] [0 0 200] [150 0 150] [0 0 0]] n get aload pop hatchtile fillpat } for
  0.05 0.65 0.45 0.95 rectpath
  << /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 8 8] /XStep 8 /YStep 8
     /PaintProc { pop 1 1 1 setrgbcolor 0 0 8 8 rectfill 160 40 20 rgb
       8 8 true [1 0 0 1 0 0] <ff80808000080808> imagemask } >> [px 0 0 px 0 0] makepattern fillpat
  0.55 0.65 0.95 0.95 rectpath
  << /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 16 16] /XStep 16 /YStep 16
     /PaintProc { pop 200 230 250 rgb 0 0 16 16 rectfill 220 40 40 rgb 7.5 7.5 5 0 360 arc fill } >>
  [px 0 0 px 0 0] makepattern fillpat } def
/part3 {
  gsave
  0 1 7 { /k exch def 0.5 0.5 0.42 k 0.5 add 45 mul polar at k 0 eq { moveto } { lineto } ifelse } for closepath
  0.4 0.4 0.6 0.6 rectpath eoclip newpath
  0 0 1 1 rectpath 5 0 90 200 hatchtile fillpat
  220 120 0 rgb 0.5 0.5 0.5 star fill
  grestore } def
/part4 {
  px setlinewidth 0 0 0 rgb
  0 1 12 { /k exch def 0.05 0.4 k mul 12 div add k 2 mod 1 eq { 0.05 } { 0.2 } ifelse at
    k 0 eq { moveto } { lineto } ifelse } for stroke
  0 1 3 { /n exch def [[0 0 0] [200 0 0] [0 120 0] [0 0 200]] n get aload pop rgb
    [[] [18 6] [3 3] [9 6 3 6]] n get [ exch { px mul } forall ] 0 setdash
    0.05 0.28 0.05 n mul add at moveto 0.45 0.28 0.05 n mul add at lineto stroke } for
  [18 px mul 6 px mul] 0 setdash 0 0 0 rgb 0.05 0.5 0.45 0.62 rectpath stroke [] 0 setdash
  bw 60 div 2 px mul add setlinewidth 30 60 200 rgb 1 setlinecap
  0.08 0.72 at moveto 0.42 0.95 at lineto stroke
  200 30 30 rgb 2 setlinecap 0 setlinejoin
  0.1 0.95 at moveto 0.25 0.75 at lineto 0.4 0.95 at lineto stroke
  0 setlinecap px setlinewidth
  gsave
  0.75 0.05 at moveto 0.97 0.5 at lineto 0.75 0.95 at lineto 0.53 0.5 at lineto closepath
  0.7 0.42 0.8 0.58 rectpath eoclip newpath
  120 0 160 rgb
  0 1 399 { /k exch def 0.75 0.5 0.45 k mul 400 div k 9 mul polar at k 0 eq { moveto } { lineto } ifelse } for
  stroke grestore } def
/say { % font size r g b fx fy string
  /s exch def at /ty exch def /tx exch def rgb exch findfont exch scalefont setfont
  gsave tx ty translate 1 -1 scale currentfont /FontBBox get 3 get currentfont /FontMatrix get 0 get mul
  neg 0 exch moveto s show grestore } def
/part5 {
  /Helvetica bh 28 div 0 0 0 0.04 0.03 (The quick brown fox jumps over the lazy dog.) say
  /Helvetica bh 20 div 200 0 0 0.04 0.09 (Proportional text in red) say
  /Helvetica bh 14 div 0 120 0 0.04 0.17 (Green, larger) say
  /Helvetica bh 9 div 30 60 200 0.04 0.27 (Blue Qgjy) say
  /Courier bh 18 div 0 0 0 0.04 0.42 (Monospaced: for \(i = 0; i < 10; i++\)) say
  /Courier bh 12 div 120 0 160 0.04 0.50 (MONO 0123) say
  /Helvetica-Bold bh 16 div 0 0 0 0.04 0.62 (Bold and repeated: aaaa bbbb) say
  gsave 200 0 0 rgb /Helvetica findfont bh 16 div scalefont setfont
    0.92 0.95 at translate 1 -1 scale 90 rotate 0 0 moveto (Turned) show grestore
  255 240 170 rgb 0.12 0.73 0.62 0.95 rectpath fill
  gsave 0.12 0.73 0.62 0.95 rectpath clip newpath
    /Helvetica bh 7 div 0 0 0 0.04 0.76 (Clipped text) say grestore } def
/part6 {
  gsave 0.04 0.04 at translate 0.52 bw mul 0.44 bh mul scale
    96 64 8 [96 0 0 64 0 0] photo false 3 colorimage grestore
  gsave 0.62 0.04 at translate 0.34 bw mul 0.44 bh mul scale
    [/Indexed /DeviceRGB 255 hues] setcolorspace
    << /ImageType 1 /Width 160 /Height 160 /BitsPerComponent 8 /Decode [0 255]
       /ImageMatrix [160 0 0 160 0 0] /DataSource rings >> image grestore
  gsave 0.62 0.56 at translate 160 px mul dup scale
    [/Indexed /DeviceRGB 255 hues] setcolorspace
    << /ImageType 1 /Width 160 /Height 160 /BitsPerComponent 8 /Decode [0 255]
       /ImageMatrix [160 0 0 160 0 0] /DataSource rings >> image grestore
  gsave 0.04 0.56 at translate 640 px mul 320 px mul scale 0 40 120 rgb
    640 320 false [640 0 0 320 0 0] bits imagemask grestore } def

/samplepage {
  0 H translate 1 -1 scale
  [/part0 /part1 /part2 /part3 /part4 /part5 /part6] 0 1 6 { dup box 1 index exch get load gsave exec grestore } for
  pop } def
%%EndProlog
EOF
for n in 1 50; do
    {
        printf '%%!PS-Adobe-3.0\n%%%%Creator: compare-gs.sh\n%%%%Pages: %d\n%%%%BoundingBox: 0 0 612 792\n' "$n"
        printf '%%%%DocumentMedia: Letter 612 792 0 () ()\n%%%%EndComments\n'
        cat "$T/prolog.ps"
        p=1
        while [ "$p" -le "$n" ]; do
            printf '%%%%Page: %d %d\n/pagesave save def\nsamplepage\npagesave restore\nshowpage\n' "$p" "$p"
            p=$((p + 1))
        done
        printf '%%%%Trailer\n%%%%EOF\n'
    } > "$T/doc-$n.ps"
done
GS="gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=bitcmyk -r600 -sPAPERSIZE=letter -sOutputFile=/dev/null"
GS2="$GS -dGrayValues=4"
# The document must render without errors, at both depths.
for g in "$GS" "$GS2"; do
    $g "$T/doc-50.ps" > "$T/gs-check.txt" 2>&1 || { cat "$T/gs-check.txt" >&2; exit 1; }
    [ -s "$T/gs-check.txt" ] && { cat "$T/gs-check.txt" >&2; exit 1; }
done

# ---- timing ----
RESULTS=$T/results.txt
: > "$RESULTS"
run() { # name pages command...
    name=$1; pages=$2; shift 2
    /usr/bin/time -f "%e %U %S %M" -o "$T/time.txt" "$@" >/dev/null 2>"$T/err.txt" ||
        { echo "compare-gs: $name failed:" >&2; cat "$T/err.txt" >&2; exit 1; }
    echo "$name $pages $(tail -n 1 "$T/time.txt")" >> "$RESULTS"
}
MODES="host1 host2 printer"
echo "load before: $(uptime)"
i=1
while [ "$i" -le "$REPEATS" ]; do
    for n in 1 50; do
        run gs "$n" $GS "$T/doc-$n.ps"
        run gs2 "$n" $GS2 "$T/doc-$n.ps"
        for m in $MODES; do
            run "$m" "$n" "$BIN/tqprint" print --sample drawing --render "$m" --pages "$n"
        done
    done
    i=$((i + 1))
done
echo "load after:  $(uptime)"

# ---- report ----
awk -v repeats="$REPEATS" '
function sortv(a, n,   i, j, t) { for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t } }
function minv(a, n) { sortv(a, n); return a[1] }
function medv(a, n) { sortv(a, n); return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
{
    k = $1 SUBSEP $2; c[k]++; i = c[k]
    wall[k, i] = $3; cpu[k, i] = $4 + $5; rss[k, i] = $6
    if (!($1 in seen)) { seen[$1] = 1; order[++names] = $1 }
}
END {
    printf "%d repeats; ms and MiB; min / median\n", repeats
    printf "%-8s %17s %17s %17s %17s %9s %20s\n", "", "job1 wall", "job1 CPU", "job50 CPU", "page CPU", "rss50", "peer/x page"
    for (t = 1; t <= names; t++) {
        name = order[t]
        k1 = name SUBSEP 1; k50 = name SUBSEP 50; n = c[k1] < c[k50] ? c[k1] : c[k50]
        for (i = 1; i <= n; i++) {
            w1[i] = wall[k1, i] * 1000; c1[i] = cpu[k1, i] * 1000; c50[i] = cpu[k50, i] * 1000
            pp[i] = (cpu[k50, i] - cpu[k1, i]) * 1000 / 49; r50[i] = rss[k50, i] / 1024
        }
        pmin[name] = minv(pp, n); pmed[name] = medv(pp, n)
        line[name] = sprintf("%-8s %8.0f /%7.0f %8.0f /%7.0f %8.0f /%7.0f %8.1f /%7.1f %9.0f", name,
            minv(w1, n), medv(w1, n), minv(c1, n), medv(c1, n), minv(c50, n), medv(c50, n), pmin[name], pmed[name],
            medv(r50, n))
    }
    for (t = 1; t <= names; t++) {
        name = order[t]
        if (name ~ /^gs/) { printf "%s %20s\n", line[name], "1"; continue }
        peer = name == "host2" ? "gs2" : "gs"
        printf "%s %5s %5.2f /%6.2f\n", line[name], peer, pmin[peer] / pmin[name], pmed[peer] / pmed[name]
    }
}' "$RESULTS"
