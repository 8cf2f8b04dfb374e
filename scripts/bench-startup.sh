#!/usr/bin/env bash
# Times the program's start-up against a bare Qt window with one Cyrillic label
# (bench/startup/bare_window.cpp): from the launch to the first window mapped with its first
# frame drawn on a private X server (bench/startup/map_watch.c), in a Russian locale, both
# built as scripts/run.sh builds the program. Each run takes ROUNDS alternations of the two (15 unless given) and
# prints both medians and their ratio; RUNS runs (3 unless given). Alternated with them, the main
# window's controls in plain Qt (bench/startup/widgets_window.cpp): its ratio to the bare
# window is what Qt itself takes to draw that window, and the program's ratio to it is what
# the program adds. With COUNT=1 it counts instead, under callgrind, the instructions of the
# program and of its controls in plain Qt from the launch to the end of the first frame's paint,
# a measure that the load of the machine does not change.
# Usage: bash scripts/bench-startup.sh  (or COUNT=1 bash scripts/bench-startup.sh)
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
cmake --build "$build" -j 4 --target kalvor bare_window widgets_window map_watch >/dev/null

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

# Instructions to the end of the first frame's paint: callgrind writes its count when the
# window's first paint and flush return, and the program is ended then.
first_frame_instructions() {
    local out=$work/callgrind.out
    rm -f "$out" "$out".*
    valgrind --tool=callgrind --callgrind-out-file="$out" --dump-after='*paintAndFlush*' \
        "$@" >/dev/null 2>&1 &
    local pid=$! waited=0
    until [[ -s $out.1 ]] || ((waited >= 600)); do
        sleep 0.5
        waited=$((waited + 1))
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    sed -n 's/^totals: //p' "$out.1"
}
if [[ ${COUNT:-0} == 1 ]]; then
    program=$(first_frame_instructions "$build/kalvor/kalvor")
    widgets=$(first_frame_instructions "$build/bench/widgets_window")
    LC_ALL=C awk -v a="$program" -v b="$widgets" 'BEGIN {
        printf "instructions to the first frame: Kalvor %.2f M, its controls in plain Qt %.2f M, ratio %.3f\n",
            a / 1e6, b / 1e6, a / b }'
    exit 0
fi

# Both once, unmeasured: the files they read are in the page cache from here on.
watch "$build/kalvor/kalvor" >/dev/null
watch "$build/bench/bare_window" >/dev/null
watch "$build/bench/widgets_window" >/dev/null
ratio() { LC_ALL=C awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
for run in $(seq 1 "$runs"); do
    : >"$work/kalvor" && : >"$work/bare" && : >"$work/widgets"
    for round in $(seq 1 "$rounds"); do
        if ((round % 2)); then
            watch "$build/kalvor/kalvor" >>"$work/kalvor"
            watch "$build/bench/bare_window" >>"$work/bare"
            watch "$build/bench/widgets_window" >>"$work/widgets"
        else
            watch "$build/bench/widgets_window" >>"$work/widgets"
            watch "$build/bench/bare_window" >>"$work/bare"
            watch "$build/kalvor/kalvor" >>"$work/kalvor"
        fi
    done
    program=$(median <"$work/kalvor")
    bare=$(median <"$work/bare")
    widgets=$(median <"$work/widgets")
    echo "run $run: Kalvor $program ms, bare window $bare ms, ratio $(ratio "$program" "$bare");" \
        "its controls in plain Qt $widgets ms, ratio $(ratio "$widgets" "$bare")," \
        "Kalvor to them $(ratio "$program" "$widgets")"
done
