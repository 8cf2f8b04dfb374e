#!/usr/bin/env bash
# bench-integrators.sh [RUNS] (CPU=K to choose the processor): builds KalvorLib's benchmark
# in the three builds that users get (RelWithDebInfo, the default; the Debian package's
# flags; Release, as scripts/run.sh and the source install build it) and prints, for RK8,
# RK4 and RK2 in each, the ratio of the library to the faster of its plain twins (the same
# scheme built at -O2 and at -O3), the median over RUNS (default 3) interleaved runs with
# their range, and the twins' and the library's nanoseconds per step; then the same for
# GetRoots on the default plant, on random plants and on random plants it solves, in
# nanoseconds per plant. Each run takes the median of 5 interleaved repetitions of every
# benchmark. Goal: every ratio at most 1.05.
# Everything runs on one processor (scripts/bench-runs.sh says why).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/bench-runs.sh
install_missing_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" dpkg-dev python3
runs=${1:-3}
jobs=4

builds=(relwithdebinfo debian release)
configure() { # configure <build> <directory>
    local common=(-DKALVOR_BUILD_PROGRAM=OFF -DKALVOR_BUILD_TESTS=OFF -DKALVOR_BUILD_BENCHMARKS=ON)
    case $1 in
    relwithdebinfo) cmake -S . -B "$2" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${common[@]}" ;;
    release) cmake -S . -B "$2" -DCMAKE_BUILD_TYPE=Release "${common[@]}" ;;
    debian)
        # As debhelper configures a CMake project: no build type, the flags of
        # dpkg-buildflags with the preprocessor's in the compilers' flags.
        flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
        CFLAGS="$(flags CFLAGS) $(flags CPPFLAGS)" CXXFLAGS="$(flags CXXFLAGS) $(flags CPPFLAGS)" \
            LDFLAGS="$(flags LDFLAGS)" cmake -S . -B "$2" -DCMAKE_BUILD_TYPE=None "${common[@]}"
        ;;
    esac
}

out=build-bench
mkdir -p "$out"
for build in "${builds[@]}"; do
    # A fresh tree, so that the flags of the environment are those of this build.
    rm -rf "$out/$build"
    configure "$build" "$out/$build" >"$out/$build.configure.log"
    cmake --build "$out/$build" -j "$jobs" --target kalvorlib_bench >"$out/$build.build.log"
done

run_benchmarks "$out" "$runs" kalvorlib_bench '^(RK[248]|GetRoots/[a-z_]+)/(library|twin-O[23])$' 5 "${builds[@]}"

python3 - "$out" "$runs" "${builds[@]}" <<'EOF'
import json, statistics, sys

out, runs, builds = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
steps = 1_000_000
titles = {"relwithdebinfo": "RelWithDebInfo (-O2 -g)", "debian": "Debian package flags",
          "release": "Release (-O3)"}


def medians(path):
    times = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("run_type") == "iteration":
            # ns per step of an integrator, ns per plant of GetRoots
            ns = b["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
            times.setdefault(b["run_name"], []).append(ns / b.get("plants", steps))
    return {name: statistics.median(t) for name, t in times.items()}


def table(columns, unit):
    global worst
    print("| Build | " + " | ".join(title for title, _ in columns) + " |")
    print("|---|" + "---|" * len(columns))
    for build in builds:
        cells = []
        for _, name in columns:
            ratios, twins, libraries = [], [], []
            for run in range(1, runs + 1):
                m = medians(f"{out}/{build}.run{run}.json")
                twin = min(m[f"{name}/twin-O2"], m[f"{name}/twin-O3"])
                ratios.append(m[f"{name}/library"] / twin)
                twins.append(twin)
                libraries.append(m[f"{name}/library"])
            worst = max(worst, statistics.median(ratios))
            cells.append(f"{statistics.median(ratios):.3f} ({min(ratios):.3f}-{max(ratios):.3f}); "
                         f"twin {statistics.median(twins):.0f} ns, library "
                         f"{statistics.median(libraries):.0f} ns")
        print(f"| {titles[build]} | " + " | ".join(cells) + " |")
    print(f"\nratio: the library's {unit} over the faster twin's (-O2 or -O3), median of "
          f"{runs} interleaved runs (range); each run the median of 5 repetitions.\n")


worst = 0
table([("RK8", "RK8"), ("RK4", "RK4"), ("RK2", "RK2")], "ns per step at N = 10^6")
table([("GetRoots, default plant", "GetRoots/default_plant"), ("random plants", "GetRoots/random"),
       ("random plants solved", "GetRoots/random_solved")], "ns per plant")
print(f"largest median ratio: {worst:.3f} (goal: at most 1.05)")
EOF
