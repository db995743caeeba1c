#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target (or those named) at once for
# SECONDS each (default 60), then prints one line per target: executions, crashes
# (crashes, leaks, undefined behaviour, memory limits) and hangs. Exits 0 when no
# target found anything.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# The corpus each target builds up is kept in build/fuzz/corpus/TARGET and grows
# from run to run; the checked-in seeds (tests/fuzz/corpus/TARGET) are read, never
# written. Inputs that failed are in build/fuzz/artifacts/TARGET, the logs in
# build/fuzz/logs/TARGET. A failure is replayed with build/fuzz/bin/TARGET FILE.
#
# Environment:
#   VL_FUZZ_JOBS=N     N fuzzing processes per target (default 1)
#   VL_FUZZ_FRESH=1    start from the seeds alone, in a corpus thrown away afterwards
#   VL_FUZZ_SEED=N     libFuzzer's random seed (default: a new one every run)
#   VL_FUZZ_TIMEOUT=S  an input that runs longer than S seconds is a hang (default 20)
set -u
. "$(dirname "$0")/common.sh"
cd "$VL_ROOT" || exit 1

SECONDS_EACH=60
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then SECONDS_EACH=$1; shift; fi
JOBS=${VL_FUZZ_JOBS:-1}
TIMEOUT=${VL_FUZZ_TIMEOUT:-20}
BIN=$VL_ROOT/build/fuzz/bin
SEEDS=$VL_ROOT/tests/fuzz/corpus

vl_install_packages || { echo "Could not install the packages this project needs" >&2; exit 1; }
vl_build fuzz || exit 1

TARGETS=("$@")
if [ ${#TARGETS[@]} -eq 0 ]; then
    for src in "$VL_ROOT"/tests/fuzz/fuzz_*.cpp; do
        t=$(basename "$src" .cpp)
        TARGETS+=("${t#fuzz_}")
    done
fi

# Every scratch directory of the targets lies in here and goes at the end, also
# after a crash (which leaves no chance to clean up).
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/vlfuzz-run-XXXXXX")
[ -d /dev/shm ] && SCRATCH_FILES=$(mktemp -d /dev/shm/vlfuzz-XXXXXX) || SCRATCH_FILES=$SCRATCH/files
mkdir -p "$SCRATCH_FILES"
PIDS=()
cleanup() {
    local p
    for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
    rm -rf "$SCRATCH" "$SCRATCH_FILES"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

run_target() {
    local t=$1 corpus logs artifacts dict=() seeds=()
    if [ -n "${VL_FUZZ_FRESH:-}" ]; then corpus=$SCRATCH/corpus/$t; else corpus=$VL_ROOT/build/fuzz/corpus/$t; fi
    logs=$VL_ROOT/build/fuzz/logs/$t
    artifacts=$VL_ROOT/build/fuzz/artifacts/$t
    rm -rf "$logs" "$artifacts"
    mkdir -p "$corpus" "$logs" "$artifacts"
    [ -d "$SEEDS/$t" ] && seeds=("$SEEDS/$t")
    [ -f "$VL_ROOT/tests/fuzz/$t.dict" ] && dict=(-dict="$VL_ROOT/tests/fuzz/$t.dict")
    local args=(-max_total_time="$SECONDS_EACH" -timeout="$TIMEOUT" -rss_limit_mb=2048 -print_final_stats=1
                -artifact_prefix="$artifacts/" "${dict[@]}")
    [ -n "${VL_FUZZ_SEED:-}" ] && args+=(-seed="$VL_FUZZ_SEED")
    if [ "$JOBS" -gt 1 ]; then
        # Each job logs to fuzz-N.log in the working directory.
        (cd "$logs" && VL_FUZZ_SCRATCH=$SCRATCH_FILES "$BIN/$t" "${args[@]}" -jobs="$JOBS" -workers="$JOBS" \
            "$corpus" "${seeds[@]}" >"$logs/main.log" 2>&1)
    else
        VL_FUZZ_SCRATCH=$SCRATCH_FILES "$BIN/$t" "${args[@]}" "$corpus" "${seeds[@]}" >"$logs/fuzz-0.log" 2>&1
    fi
}

# Executions of one run: the final count of each process, or the last progress line
# of one that stopped before it could print its count.
executions() {
    local log total=0 n
    for log in "$1"/fuzz-*.log; do
        [ -e "$log" ] || continue
        n=$(sed -n 's/^stat::number_of_executed_units: \([0-9]*\)/\1/p' "$log" | tail -n 1)
        [ -n "$n" ] || n=$(sed -n 's/^#\([0-9]*\)[[:space:]].*/\1/p' "$log" | tail -n 1)
        total=$((total + ${n:-0}))
    done
    echo "$total"
}

for t in "${TARGETS[@]}"; do
    [ -x "$BIN/$t" ] || { echo "no fuzz target $t (in $BIN)" >&2; exit 2; }
    run_target "$t" &
    PIDS+=($!)
done
wait "${PIDS[@]}"
PIDS=()

FAILED=0
for t in "${TARGETS[@]}"; do
    artifacts=$VL_ROOT/build/fuzz/artifacts/$t
    crashes=$(find "$artifacts" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'oom-*' \) | wc -l)
    hangs=$(find "$artifacts" -maxdepth 1 -type f -name 'timeout-*' | wc -l)
    # A process that died before it could write its input still counts.
    if grep -qsE '^==[0-9]+== ?ERROR|^SUMMARY: ' "$VL_ROOT/build/fuzz/logs/$t"/fuzz-*.log &&
        [ "$crashes" -eq 0 ] && [ "$hangs" -eq 0 ]; then
        crashes=1
    fi
    status=ok
    if [ "$crashes" -gt 0 ] || [ "$hangs" -gt 0 ]; then status=FAILED; FAILED=$((FAILED + 1)); fi
    printf 'fuzz %-16s %12s executions  %d crashes  %d hangs  %s\n' "$t" "$(executions "$VL_ROOT/build/fuzz/logs/$t")" \
        "$crashes" "$hangs" "$status"
    if [ "$status" != ok ]; then
        find "$artifacts" -maxdepth 1 -type f | sed 's/^/    input: /'
        grep -hE -m 3 'ERROR|SUMMARY|check failed|runtime error' "$VL_ROOT/build/fuzz/logs/$t"/fuzz-*.log | sed 's/^/    /'
    fi
done
[ "$FAILED" -eq 0 ]
