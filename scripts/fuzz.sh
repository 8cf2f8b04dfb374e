#!/usr/bin/env bash
# fuzz.sh SECONDS [TARGET...]: runs the fuzz targets (all by default) side by side for
# SECONDS each, one process per target, over a corpus kept in build-fuzz/corpus/<target>
# that starts from the committed corpus. An input that breaks a property is saved as
# build-fuzz/found/<target>/crash-*; add it to fuzz/corpus/<target>/ as a regression case.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: scripts/fuzz.sh SECONDS [TARGET...]}
shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(exports_fuzz integrators_differential_fuzz number_text_fuzz design_file_fuzz
    design_open_fuzz)

source scripts/test-fuzz.sh
configure_fuzz_tree >/dev/null
cmake --build build-fuzz -j "$(nproc)" >/dev/null

pids=()
for target in "${targets[@]}"; do
    mkdir -p "build-fuzz/corpus/$target" "build-fuzz/found/$target"
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ASAN_OPTIONS=quarantine_size_mb=64 \
        "build-fuzz/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="build-fuzz/found/$target/" \
        "build-fuzz/corpus/$target" "fuzz/corpus/$target" >"build-fuzz/$target.log" 2>&1 &
    pids+=($!)
    echo "$target: running for $seconds s, log in build-fuzz/$target.log"
done
status=0
for k in "${!pids[@]}"; do
    if wait "${pids[$k]}"; then
        echo "${targets[$k]}: $(grep -E '^stat::number_of_executed_units' "build-fuzz/${targets[$k]}.log")"
    else
        echo "${targets[$k]}: FOUND A FAULT, see build-fuzz/${targets[$k]}.log and build-fuzz/found/${targets[$k]}/"
        status=1
    fi
done
exit $status
