#!/usr/bin/env bash
# Times the program's start-up against a bare Qt window with one Cyrillic label
# (bench/startup/bare_window.cpp): from the launch to the first window mapped with its first
# frame drawn on a private X server (bench/startup/map_watch.c), in a Russian locale, both
# built as scripts/run.sh builds the program. Each run takes ROUNDS alternations of the two (15 unless given) and
# prints both medians and their ratio; RUNS runs (3 unless given).
# Usage: bash scripts/bench-startup.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${ICON_PACKAGES[@]}" \
    "${STARTUP_PACKAGES[@]}"
locale=ru_RU.UTF-8
if ! locale -a | grep -qix 'ru_RU.utf8'; then
    localedef -i ru_RU -f UTF-8 "$locale"
fi
runs=${RUNS:-3}
rounds=${ROUNDS:-15}

build=build-startup
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKALVOR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 4 --target kalvor bare_window map_watch >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    if [[ -s $work/xvfb.log ]]; then sed 's/^/Xvfb: /' "$work/xvfb.log" >&2; fi
    rm -rf "$work"
}
trap cleanup EXIT

exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 30 -u "$displayfd" number
export DISPLAY=:$number
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
export LANG=$locale LC_ALL=$locale XDG_RUNTIME_DIR=$work

watch() { "$build/bench/map_watch" "$@"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Both once, unmeasured: the files they read are in the page cache from here on.
watch "$build/kalvor/kalvor" >/dev/null
watch "$build/bench/bare_window" >/dev/null
for run in $(seq 1 "$runs"); do
    : >"$work/kalvor" && : >"$work/bare"
    for round in $(seq 1 "$rounds"); do
        if ((round % 2)); then
            watch "$build/kalvor/kalvor" >>"$work/kalvor"
            watch "$build/bench/bare_window" >>"$work/bare"
        else
            watch "$build/bench/bare_window" >>"$work/bare"
            watch "$build/kalvor/kalvor" >>"$work/kalvor"
        fi
    done
    program=$(median <"$work/kalvor")
    bare=$(median <"$work/bare")
    echo "run $run: Kalvor $program ms, bare window $bare ms, ratio" \
        "$(LC_ALL=C awk -v a="$program" -v b="$bare" 'BEGIN { printf "%.3f", a / b }')"
done
