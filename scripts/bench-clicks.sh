#!/usr/bin/env bash
# bench-clicks.sh [RUNS] (CPU=K to choose the processor): the two clicks at N = 10^6 (the
# optimal control, the gain tuning) beside their floors, the same work on the plain twins
# built at -O2 and at -O3 (bench/windows_bench.cpp), in the default build (RelWithDebInfo)
# and in Release, as scripts/run.sh builds the program. Prints for each click and build the
# ratio of its median to the faster floor's median over RUNS (default 3) runs of 15
# interleaved repetitions, with the range over the runs and the floors' milliseconds.
# Goal: every ratio at most 1.05.
# Everything runs on one processor, CPU (the first this shell may use unless given): a click
# computes on a thread of its own, which the scheduler may put on another processor than the
# floors' (the benchmark's main thread), and that measures the processor, not the code;
# virtual processors have been seen up to 1.7 times apart. The click's handler only waits
# meanwhile, so it takes nothing from its thread.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/bench-runs.sh
install_missing_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" python3
runs=${1:-3}
jobs=4

builds=(relwithdebinfo release)
out=build-bench/clicks
mkdir -p "$out"
for build in "${builds[@]}"; do
    type=$([ "$build" = release ] && echo Release || echo RelWithDebInfo)
    cmake -S . -B "$out/$build" -DCMAKE_BUILD_TYPE="$type" -DKALVOR_BUILD_TESTS=OFF \
        -DKALVOR_BUILD_BENCHMARKS=ON >"$out/$build.configure.log"
    cmake --build "$out/$build" -j "$jobs" --target windows_bench >"$out/$build.build.log"
done

export QT_QPA_PLATFORM=offscreen
run_benchmarks "$out" "$runs" windows_bench '^BM_(CalcOpt|Model)Click/.*1000000' 15 \
    "${builds[@]}"

python3 - "$out" "$runs" "${builds[@]}" <<'PYTHON'
import json, statistics, sys

out, runs, builds = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
titles = {"relwithdebinfo": "RelWithDebInfo (-O2 -g)", "release": "Release (-O3)"}
clicks = {"CalcOpt": "optimal control", "Model": "gain tuning"}


def medians(path):
    times = {}
    for bench in json.load(open(path))["benchmarks"]:
        if bench.get("run_type") == "iteration":
            name = bench["run_name"].removesuffix("/real_time")
            times.setdefault(name, []).append(bench["real_time"])
    return {name: statistics.median(values) for name, values in times.items()}


print("| Build | Click | ratio to the faster floor (median, range) | floor -O2, -O3 ms | click ms |")
print("|---|---|---|---|---|")
for build in builds:
    per_run = [medians(f"{out}/{build}.run{run}.json") for run in range(1, runs + 1)]
    for key, title in clicks.items():
        click = f"BM_{key}Click/1000000"
        o2 = f"BM_{key}Click/floor-O2/1000000"
        o3 = f"BM_{key}Click/floor-O3/1000000"
        ratios = [m[click] / min(m[o2], m[o3]) for m in per_run]
        print(f"| {titles[build]} | {title} | {statistics.median(ratios):.3f} "
              f"({min(ratios):.3f}-{max(ratios):.3f}) | "
              f"{statistics.median(m[o2] for m in per_run):.0f}, "
              f"{statistics.median(m[o3] for m in per_run):.0f} | "
              f"{statistics.median(m[click] for m in per_run):.0f} |")
PYTHON
