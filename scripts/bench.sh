#!/usr/bin/env bash
# The performance figures, each beside its goal, from one run on this machine: the
# Release builds of the bench preset and the Windows build, a network made for the
# run in a temporary directory, a private Xvfb and Wine prefix. Two things compared
# are timed in the same run, alternating. A process figure is the least of
# VL_BENCH_RUNS runs (default 11), which other load on the machine disturbs least;
# native sends are judged by the CPU time of the process (user and system), which
# that load does not stretch, and their wall time is shown beside it. An in-process
# figure is the median CPU time of five repetitions of Google Benchmark.
#
#   scripts/bench.sh
set -u
. "$(dirname "$0")/common.sh"
cd "$VL_ROOT" || exit 1

RUNS=${VL_BENCH_RUNS:-11}
say() { echo "bench: $*" >&2; }

vl_install_packages || { echo "Could not install the packages this project needs" >&2; exit 1; }
for tool in strace xwininfo; do
    command -v "$tool" >/dev/null || { echo "bench: $tool is needed (apt-get install strace x11-utils)" >&2; exit 1; }
done
say "building the bench preset and the Windows build"
vl_build bench && vl_build windows || exit 1
BIN=$VL_ROOT/build/bench/bin
WIN=$VL_ROOT/build/windows/bin

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vl-bench.XXXXXX")
cleanup() {
    [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1
    vl_stop_xvfb
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# ---- helpers -------------------------------------------------------------------

now_ns() { date +%s%N; }
least() { sort -g | head -n 1; }
# Runs two shell functions that each print a time RUNS times, alternating; prints
# the least time of each.
race() {  # function-a function-b
    : >"$WORK/a"
    : >"$WORK/b"
    for _ in $(seq "$RUNS"); do
        "$1" >>"$WORK/a"
        "$2" >>"$WORK/b"
    done
    echo "$(least <"$WORK/a") $(least <"$WORK/b")"
}
# Wall time of a command in milliseconds, its output into $WORK/out.
time_ms() {
    local s e
    s=$(now_ns)
    "$@" >"$WORK/out" 2>&1 </dev/null
    e=$(now_ns)
    awk -v d=$((e - s)) 'BEGIN { printf "%.3f\n", d / 1e6 }'
}
# CPU time (user and system) of a command in milliseconds, its output into $WORK/out.
cpu_ms() {
    local TIMEFORMAT='%3U %3S'
    { time "$@" >"$WORK/out" 2>&1 </dev/null; } 2>"$WORK/time"
    awk '{ printf "%.3f\n", ($1 + $2) * 1000 }' "$WORK/time"
}
# The median CPU time of a Google Benchmark in nanoseconds (real_time as the third
# argument: the median wall time, for a benchmark that runs another program).
gbench() {  # program filter [time]
    "$BIN/$1" --benchmark_filter="$2" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
        --benchmark_format=json 2>/dev/null |
        VL_TIME=${3:-cpu_time} python3 -c 'import json, os, sys
for b in json.load(sys.stdin)["benchmarks"]:
    if b.get("aggregate_name") == "median":
        unit = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
        print(b["run_name"].split("/")[0], b[os.environ["VL_TIME"]] * unit)'
}
ROWS=()
row() {  # figure, measured, goal, met (1, 0, or - for a figure shown beside another)
    local verdict=
    case $4 in 1) verdict=met ;; 0) verdict="NOT MET" ;; esac
    ROWS+=("$1|$2|$3|$verdict")
}
le() { awk -v a="$1" -v b="$2" 'BEGIN { print (a <= b) ? 1 : 0 }'; }
fmt() { awk -v v="$1" -v f="$2" 'BEGIN { printf f, v }'; }

# ---- the network ---------------------------------------------------------------
# Server CORP; ALICE logged in at workstation BENCH-A with an inbox of 1,000,000
# messages; 50 users in group G50.
export NWROOT=$WORK/net NWSTATION=BENCH-A
unset VLSERVER ZRSERVER
say "making the network and a 1,000,000-message inbox"
"$BIN/nw" server add CORP >/dev/null || exit 1
"$BIN/nw" user add CORP/ALICE --full-name "Alice Archer" --no-password >/dev/null || exit 1
members=()
for i in $(seq -w 1 50); do
    "$BIN/nw" user add "CORP/U$i" --no-password >/dev/null || exit 1
    members+=("U$i")
done
"$BIN/nw" group add CORP/G50 "${members[@]}" >/dev/null || exit 1
printf '\n' | "$BIN/nw" login CORP/ALICE --password-stdin >/dev/null || exit 1
alice=$("$BIN/nw" user list CORP | awk '$2 == "ALICE" { print $1 }' | sed 's/^0*//')
INBOX=$NWROOT/servers/CORP/SYS/MAIL/$alice/MAIL.DAT
"$BIN/store_bench" --make-inbox "$INBOX" 1000000 || exit 1

# ---- in process ----------------------------------------------------------------

say "one delivery against a raw append"
gbench delivery_bench '^(BM_RawLockedAppend|BM_DeliverToOneRecipient)$' >"$WORK/delivery"
raw=$(awk '$1 == "BM_RawLockedAppend" { print $2 / 1e3 }' "$WORK/delivery")
one=$(awk '$1 == "BM_DeliverToOneRecipient" { print $2 / 1e3 }' "$WORK/delivery")
ratio=$(awk -v a="$one" -v b="$raw" 'BEGIN { print a / b }')
row "one delivery vs a raw locked 1096-byte append, same path (in process)" \
    "$(fmt "$one" %.1f) vs $(fmt "$raw" %.1f) us, $(fmt "$ratio" %.2f)x" "<= 2x" "$(le "$ratio" 2)"

# The same two through nwserver: the shell its client over loopback TCP, the server
# on threads of the benchmark's process (its CPU time is the whole process's).
say "the same through nwserver"
served='^(BM_RawLockedAppendOverTcp|BM_DeliverToOneRecipientOverTcp)/'
gbench delivery_bench "$served" >"$WORK/served"
gbench delivery_bench "$served" real_time >"$WORK/served-wall"
sraw=$(awk '$1 == "BM_RawLockedAppendOverTcp" { print $2 / 1e3 }' "$WORK/served")
sone=$(awk '$1 == "BM_DeliverToOneRecipientOverTcp" { print $2 / 1e3 }' "$WORK/served")
wraw=$(awk '$1 == "BM_RawLockedAppendOverTcp" { print $2 / 1e3 }' "$WORK/served-wall")
wone=$(awk '$1 == "BM_DeliverToOneRecipientOverTcp" { print $2 / 1e3 }' "$WORK/served-wall")
row "  the same through nwserver (loopback TCP, process CPU)" \
    "$(fmt "$sone" %.0f) vs $(fmt "$sraw" %.0f) us, $(awk -v a="$sone" -v b="$one" 'BEGIN { printf "%.0f", a / b }')x the direct delivery" "" -
row "  the same, wall time" "$(fmt "$wone" %.0f) vs $(fmt "$wraw" %.0f) us" "" -

say "Get Bindery Object ID"
oid=$(gbench nwshell_bench '^BM_GetBinderyObjectId$' | awk '{ print $2 / 1e3 }')
row "one Get Bindery Object ID (200 users)" "$(fmt "$oid" %.1f) us" "<= 10 us" "$(le "$oid" 10)"

say "one page of the list"
strace -e trace=read,pread64,readv,lseek,write -o "$WORK/page.trace" "$BIN/store_bench" --one-page "$INBOX" 2>/dev/null
sed -n '/page-start/,/page-end/p' "$WORK/page.trace" >"$WORK/page"
reads=$(grep -cE '^(read|pread64|readv)\(' "$WORK/page")
seeks=$(grep -c '^lseek(' "$WORK/page")
bytes=$(awk -F'= ' '/^read\(/ { n += $NF } END { print n + 0 }' "$WORK/page")
row "one page of the list (30 rows of 1,000,000)" \
    "$reads read ($bytes bytes), $seeks seek" "one read of the range" \
    "$( [ "$reads" = 1 ] && [ "$bytes" = $((30 * 1096)) ] && echo 1 || echo 0)"

# A search of every folder for two words against grep for the first over the same
# files, both wall time: grep is another process.
say "a search of 100,000 messages in 10 folders against grep"
gbench search_bench '^BM_(SearchMailbox|GrepMailbox)/' real_time >"$WORK/search"
found=$(awk '$1 == "BM_SearchMailbox" { print $2 / 1e6 }' "$WORK/search")
grepped=$(awk '$1 == "BM_GrepMailbox" { print $2 / 1e6 }' "$WORK/search")
ratio=$(awk -v a="$found" -v b="$grepped" 'BEGIN { print a / b }')
row "search of 100,000 messages in 10 folders vs LC_ALL=C grep -c -i" \
    "$(fmt "$found" %.1f) vs $(fmt "$grepped" %.1f) ms, $(fmt "$ratio" %.2f)x" "<= 1.5x" "$(le "$ratio" 1.5)"

# ---- processes, native -----------------------------------------------------------

say "vlmail list against cat, $RUNS runs each"
list_run() { time_ms sh -c "'$BIN/vlmail' list | wc -c"; }
cat_run() { time_ms sh -c "cat '$INBOX' | wc -c"; }
read -r list cat < <(race list_run cat_run)
ratio=$(awk -v a="$list" -v b="$cat" 'BEGIN { print a / b }')
row "vlmail list of 1,000,000 messages vs cat (into a pipe)" \
    "$(fmt "$list" %.0f) vs $(fmt "$cat" %.0f) ms, $(fmt "$ratio" %.2f)x" "<= 1.5x" "$(le "$ratio" 1.5)"

# The sender's send to group G50 and to U01, alternating; the figure is what each
# recipient more costs.
SENDER=()
TIMER=time_ms
one_send() { "$TIMER" "${SENDER[@]}" send --to U01 --subject Bench; }
group_send() {
    "$TIMER" "${SENDER[@]}" send --to "#G50" --subject Bench
    grep -q "Message Sent to 50 User(s)." "$WORK/out" || { echo "bench: the group send failed:" >&2; cat "$WORK/out" >&2; }
}
sends() {  # timer, then the vlmail command: "50 vs 1 ms, extra ms per recipient|extra"
    TIMER=$1
    shift
    SENDER=("$@")
    local m1 m50 extra
    read -r m1 m50 < <(race one_send group_send)
    extra=$(awk -v a="$m50" -v b="$m1" 'BEGIN { print (a - b) / 49 }')
    echo "$(fmt "$m50" %.1f) vs $(fmt "$m1" %.1f) ms, $(fmt "$extra" %.3f) ms per extra|$extra"
}
# System calls of a send, for what each recipient more costs in them.
syscalls() {  # recipients
    strace -f -c -o "$WORK/calls" "$BIN/vlmail" send --to "$1" --subject Bench </dev/null >/dev/null 2>&1
    awk '$NF == "total" { print $4 }' "$WORK/calls"
}
say "group sends, native, $RUNS runs each"
cpu=$(sends cpu_ms "$BIN/vlmail")
wall=$(sends time_ms "$BIN/vlmail")
calls=$(awk -v a="$(syscalls "#G50")" -v b="$(syscalls U01)" 'BEGIN { printf "%.0f", (a - b) / 49 }')
row "send to a group of 50 vs to 1 user, native (CPU)" "${cpu%|*}, $calls syscalls" \
    "<= 0.1 ms per extra" "$(le "${cpu#*|}" 0.1)"
row "  the same, wall time" "${wall%|*}" "" -

# ---- under Wine ------------------------------------------------------------------

vl_wine_prefix "$VL_ROOT/build/bench-wineprefix"
vl_start_xvfb || exit 1
wineserver -p >/dev/null 2>&1
say "group sends under Wine, $RUNS runs each"
wine "$WIN/vlmail.exe" send --to U01 --subject Warm </dev/null >/dev/null 2>&1
r=$(sends time_ms wine "$WIN/vlmail.exe")
row "the same under Wine (vlmail.exe)" "${r%|*}" \
    "<= 0.5 ms per extra" "$(le "${r#*|}" 0.5)"

# From the launch until the program's main window is shown with the caption it has
# once its list is read (the paint follows in the same message), against notepad's
# window shown with its caption; the same launcher, prefix and display.
shown_ms() {  # program, window name
    local s pid e
    s=$(now_ns)
    wine "$1" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 6000); do
        xwininfo -root -tree 2>/dev/null | grep -qF "\"$2\":" && break
        sleep 0.002
    done
    e=$(now_ns)
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    for _ in $(seq 100); do
        xwininfo -root -tree 2>/dev/null | grep -qF "\"$2\":" || break
        sleep 0.02
    done
    awk -v d=$((e - s)) 'BEGIN { printf "%.3f\n", d / 1e6 }'
}
say "the program's start against notepad's, $RUNS runs each"
CLIENT_WINDOW="Velantrix! E-Mail:  NEW-Mail Folder"
shown_ms notepad "Untitled - Notepad" >/dev/null
shown_ms "$WIN/VELANTRW.EXE" "$CLIENT_WINDOW" >/dev/null
client_start() { shown_ms "$WIN/VELANTRW.EXE" "$CLIENT_WINDOW"; }
notepad_start() { shown_ms notepad "Untitled - Notepad"; }
read -r client notepad < <(race client_start notepad_start)
ratio=$(awk -v a="$client" -v b="$notepad" 'BEGIN { print a / b }')
row "main window painted after start vs Wine's notepad" \
    "$(fmt "$client" %.0f) vs $(fmt "$notepad" %.0f) ms, $(fmt "$ratio" %.2f)x" "<= 1.2x" "$(le "$ratio" 1.2)"

# ---- the table -------------------------------------------------------------------

echo
echo "Velantrix! performance: $(date -u +%Y-%m-%d), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), $RUNS runs per process figure"
printf '%s\n' "${ROWS[@]}" | awk -F'|' '
    { fig[NR] = $1; got[NR] = $2; goal[NR] = $3; met[NR] = $4
      if (length($1) > w1) w1 = length($1); if (length($2) > w2) w2 = length($2); if (length($3) > w3) w3 = length($3) }
    END {
      printf "%-" w1 "s  %-" w2 "s  %-" w3 "s  %s\n", "Figure", "Measured", "Goal", ""
      for (i = 1; i <= NR; ++i) printf "%-" w1 "s  %-" w2 "s  %-" w3 "s  %s\n", fig[i], got[i], goal[i], met[i]
    }'
printf '%s\n' "${ROWS[@]}" | grep -q "NOT MET" && exit 1
exit 0
