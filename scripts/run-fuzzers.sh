#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build over its seed inputs, several at a time, and fails when one of
# them finds a crash, a sanitizer report, a leak or a time-out.
#
#   scripts/run-fuzzers.sh BUILD_DIR [SECONDS_EACH] [AT_ONCE] [FUZZER...]
#
# BUILD_DIR is a build made with -DBUILD_FUZZ=ON (`make fuzz` makes build/fuzz). Each target starts from
# its seed folders (read only) and a fresh corpus folder of its own, BUILD_DIR/fuzz-corpus/<name>, where
# it keeps the inputs it found; what a target stops on goes to BUILD_DIR/fuzz-artifacts/<name>/, and its
# whole output to BUILD_DIR/fuzz-logs/<name>.log.
set -uo pipefail
build=${1:?usage: run-fuzzers.sh BUILD_DIR [SECONDS_EACH] [AT_ONCE] [FUZZER...]}
seconds=${2:-20}
at_once=${3:-$(nproc)}
shift $(($# < 3 ? $# : 3))
only=("$@")
list="$build/fuzzers.txt"
[ -f "$list" ] || { echo "run-fuzzers: $list is missing (configure with -DBUILD_FUZZ=ON)" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
logs="$build/fuzz-logs"
mkdir -p "$logs"

# One target: fresh corpus, seeds after it (libFuzzer writes new inputs into the first folder only).
run_one() {
    local name=$1
    shift
    local corpus="$build/fuzz-corpus/$name" artifacts="$build/fuzz-artifacts/$name/"
    rm -rf "$corpus" "$artifacts"
    mkdir -p "$corpus" "$artifacts"
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
        UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
        LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/cmake/lsan.supp} \
        QT_QPA_PLATFORM=offscreen \
        "$build/bin/$name" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$artifacts" "$corpus" "$@" >"$logs/$name.log" 2>&1
    echo $? >"$logs/$name.rc"
}

names=()
while IFS=$'\t' read -r name seeds; do
    [ -n "$name" ] || continue
    if [ ${#only[@]} -gt 0 ] && [[ ! " ${only[*]} " == *" $name "* ]]; then
        continue
    fi
    names+=("$name")
    IFS=$'\t' read -r -a folders <<<"$seeds"
    while [ "$(jobs -rp | wc -l)" -ge "$at_once" ]; do
        wait -n
    done
    rm -f "$logs/$name.rc"
    run_one "$name" "${folders[@]}" &
done <"$list"
wait

failed=0
printf '%-22s %10s %8s %8s  %s\n' fuzzer runs seconds corpus result
for name in "${names[@]}"; do
    log="$logs/$name.log"
    rc=$(cat "$logs/$name.rc" 2>/dev/null || echo "?")
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
    size=$(find "$build/fuzz-corpus/$name" -type f | wc -l)
    if [ "$rc" = 0 ]; then
        result=ok
    else
        result="FAILED (exit $rc): $(ls "$build/fuzz-artifacts/$name/" 2>/dev/null | tr '\n' ' ')"
        failed=1
    fi
    printf '%-22s %10s %8s %8s  %s\n' "$name" "${runs:-?}" "${took:-?}" "$size" "$result"
done
if [ "$failed" -ne 0 ]; then
    for name in "${names[@]}"; do
        if [ "$(cat "$logs/$name.rc" 2>/dev/null)" != 0 ]; then
            echo "---- $name: the end of $logs/$name.log"
            tail -n 60 "$logs/$name.log"
        fi
    done
    echo "A fuzzer stopped: the input is in its artifact folder; replay it with BUILD_DIR/bin/<fuzzer> <input>."
fi
exit "$failed"
