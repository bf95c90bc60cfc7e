#!/bin/bash
# Builds the fuzz targets with clang and runs them, several at once, each
# from its kept inputs (fuzz/<target>/corpus and regressions), then prints
# per target the inputs run, the speed, the coverage and the findings.
#
#   scripts/fuzz.sh [-t SECONDS] [-n RUNS] [-j JOBS] [-B BUILD] [--no-build] [--merge] [TARGET...]
#
#   -t SECONDS  how long each target runs (default 60)
#   -n RUNS     stop a target after this many inputs (default: no limit)
#   -j JOBS     targets run at once (default 3)
#   -B BUILD    build folder (default build-fuzz)
#   --no-build  run what is built
#   --merge     afterwards cut each target's corpus that ran down to the
#               inputs that keep its coverage and put it back into
#               fuzz/<target>/corpus
#   TARGET      devmode, ini, ... (default: every target)
#
# Inputs a target finds go into BUILD/fuzz-run/<target>/corpus, which the next
# run goes on from; a crash, sanitizer report, hang or leak leaves its input
# in BUILD/fuzz-run/<target>/findings (with, for the page-file target, the
# inputs its kept jobs had before: history-*, to be run in order before the
# finding) and the run's log beside it. The exit status is 1 when a target
# found anything.
set -e
cd "$(dirname "$0")/.."
ROOT=$(pwd)

SECONDS_EACH=60
RUNS=-1
JOBS=3
BUILD=build-fuzz
DO_BUILD=1
MERGE=0
TARGETS=()
while [ $# -gt 0 ]; do
    case "$1" in
    -t) SECONDS_EACH=$2; shift 2 ;;
    -n) RUNS=$2; shift 2 ;;
    -j) JOBS=$2; shift 2 ;;
    -B) BUILD=$2; shift 2 ;;
    --no-build) DO_BUILD=0; shift ;;
    --merge) MERGE=1; shift ;;
    -h|--help) sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) TARGETS+=("$1"); shift ;;
    esac
done
if [ ${#TARGETS[@]} -eq 0 ]; then
    for d in fuzz/*/; do
        t=$(basename "$d")
        grep -qs "^tavren_fuzz(" "fuzz/$t/CMakeLists.txt" && TARGETS+=("$t")
    done
fi

# clang with its libFuzzer and sanitizer runtimes.
compiler_ok() {
    command -v clang++ >/dev/null 2>&1 || return 1
    local tmp
    tmp=$(mktemp -d)
    printf '#include <cstdint>\n#include <cstddef>\nextern "C" int LLVMFuzzerTestOneInput(const uint8_t *, size_t) { return 0; }\n' \
        > "$tmp/t.cpp"
    clang++ -fsanitize=fuzzer,address,undefined "$tmp/t.cpp" -o "$tmp/t" >/dev/null 2>&1
    local rc=$?
    rm -rf "$tmp"
    return $rc
}
if [ $DO_BUILD = 1 ]; then
    ./scripts/install-deps.sh
    if ! compiler_ok; then
        echo "fuzz.sh: installing clang and its runtime libraries"
        SUDO=""
        [ "$(id -u)" != 0 ] && SUDO=sudo
        export DEBIAN_FRONTEND=noninteractive
        $SUDO apt-get update -qq
        $SUDO apt-get install -y -qq --no-install-recommends clang
        ver=$(clang --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -1)
        compiler_ok || $SUDO apt-get install -y -qq --no-install-recommends "libclang-rt-$ver-dev" || true
        compiler_ok || { echo "fuzz.sh: clang cannot build libFuzzer targets" >&2; exit 1; }
    fi
    CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVREN_FUZZ=ON \
        -DTAVREN_SANITIZE=ON -DTAVREN_WERROR=OFF -DTAVREN_TESTS=OFF -DTAVREN_BENCH=OFF >/dev/null
    cmake --build "$BUILD" -j"$JOBS" --target $(printf 'fuzz_%s ' "${TARGETS[@]}") >/dev/null
fi

RUN=$ROOT/$BUILD/fuzz-run
# The targets' machines live under one folder in memory, removed at the end
# with whatever a target that stopped on a finding left there.
MACHINES=$(mktemp -d "$([ -d /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")/tavren-fuzz.XXXXXX")
trap 'rm -rf "$MACHINES"' EXIT
export TMPDIR=$MACHINES
# Leaks count as findings; a report names its input and stops the run.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

run_target() {
    local t=$1
    local dir=$RUN/$t
    mkdir -p "$dir/corpus" "$dir/findings"
    for kept in "$ROOT/fuzz/$t/corpus" "$ROOT/fuzz/$t/regressions"; do
        [ -d "$kept" ] && cp -np "$kept"/* "$dir/corpus/" 2>/dev/null || true
    done
    # Inputs that run fast are tried more often (a page of a large image
    # costs as much as hundreds of small ones). No target shares its corpus
    # with another process, so the corpus is not read again every second.
    local args=(-max_total_time="$SECONDS_EACH" -print_final_stats=1 -timeout=10 -rss_limit_mb=3072
                -entropic_scale_per_exec_time=1 -reload=0 -artifact_prefix="$dir/findings/")
    [ "$RUNS" != -1 ] && args+=(-runs="$RUNS")
    FUZZ_HISTORY_DIR="$dir/findings" "$ROOT/$BUILD/bin/fuzz_$t" "${args[@]}" "$dir/corpus" > "$dir/log" 2>&1 || true
}
export -f run_target
export ROOT BUILD RUN SECONDS_EACH RUNS

echo "fuzz.sh: ${#TARGETS[@]} target(s), ${SECONDS_EACH}s each$([ "$RUNS" != -1 ] && echo " or $RUNS inputs"), $JOBS at once; load: $(uptime | sed 's/.*load average: //')"
for t in "${TARGETS[@]}"; do
    [ -x "$BUILD/bin/fuzz_$t" ] || { echo "fuzz.sh: $BUILD/bin/fuzz_$t is not built" >&2; exit 1; }
    rm -f "$RUN/$t/findings/"* 2>/dev/null || true
done
printf '%s\n' "${TARGETS[@]}" | xargs -P "$JOBS" -I{} bash -c 'run_target {}'

found=0
printf '\n%-12s %12s %9s %8s %8s %8s  %s\n' target inputs exec/s cov ft corpus findings
for t in "${TARGETS[@]}"; do
    log=$RUN/$t/log
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    last=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1)
    cov=$(echo "$last" | sed -n 's/.*cov: \([0-9]*\).*/\1/p')
    ft=$(echo "$last" | sed -n 's/.*ft: \([0-9]*\).*/\1/p')
    corp=$(echo "$last" | sed -n 's/.*corp: \([0-9]*\/[0-9a-zA-Z]*\).*/\1/p')
    findings=$(find "$RUN/$t/findings" -type f | wc -l)
    what=""
    if [ "$findings" != 0 ] || grep -qE '^==[0-9]+==ERROR|runtime error:|SUMMARY: |ALARM: working on the last Unit' "$log"; then
        found=1
        what="$(grep -m1 -oE 'ERROR: [A-Za-z]+: [^ ]*( [^ ]*)?|runtime error: .*|ALARM: .*|fuzz_[a-z]+: .*' "$log" | head -1) (see $RUN/$t/)"
    fi
    printf '%-12s %12s %9s %8s %8s %8s  %s\n' "$t" "${runs:-?}" "${speed:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" \
        "${what:-none}"
done
echo "load afterwards: $(uptime | sed 's/.*load average: //')"

if [ $MERGE = 1 ]; then
    for t in "${TARGETS[@]}"; do
        tmp=$RUN/$t/merged
        rm -rf "$tmp"
        mkdir -p "$tmp"
        "$ROOT/$BUILD/bin/fuzz_$t" -merge=1 "$tmp" "$RUN/$t/corpus" > "$RUN/$t/merge.log" 2>&1
        rm -rf "$ROOT/fuzz/$t/corpus"
        mkdir -p "$ROOT/fuzz/$t/corpus"
        cp "$tmp"/* "$ROOT/fuzz/$t/corpus/"
        echo "fuzz.sh: fuzz/$t/corpus: $(ls "$tmp" | wc -l) inputs, $(du -sk "$tmp" | cut -f1) KB"
    done
fi
exit $found
