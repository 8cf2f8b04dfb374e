#!/usr/bin/env bash
# Runs Kalvor as a screen reader meets it: a private D-Bus session, the accessibility bus of
# at-spi2-core with its registry, the program under Xvfb with accessibility switched on, and
# the AT-SPI client atspi_walk.py, which drives the windows and walks their trees.
# Usage: run_atspi_walk.sh <kalvor program> [output file of the walk]
# Every process started here runs in a process group of its own and is stopped on the way out.
set -euo pipefail

for tool in Xvfb dbus-daemon dbus-send /usr/libexec/at-spi-bus-launcher setsid timeout; do
    if ! command -v "$tool" >/dev/null; then
        echo "FAIL: $tool is missing (the test command installs xvfb, dbus, at-spi2-core)" >&2
        exit 1
    fi
done
if ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
    echo "FAIL: the AT-SPI client pyatspi is missing (python3-pyatspi)" >&2
    exit 1
fi

program=$(realpath "$1")
walk_output=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
groups=()

stop_groups() {
    local group i
    # The last started first: the program before its display and its buses.
    for ((i = ${#groups[@]} - 1; i >= 0; i--)); do
        group=${groups[i]}
        kill -TERM -- "-$group" 2>/dev/null || true
    done
    for group in "${groups[@]}"; do
        for _ in $(seq 50); do
            kill -0 -- "-$group" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL -- "-$group" 2>/dev/null || true
    done
}
cleanup() {
    local status=$?
    stop_groups
    kill -- "-$watchdog" 2>/dev/null || true
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# Killed without a chance to clean up (SIGKILL from a test driver's timeout), the script leaves
# its process groups to a watchdog in a session of its own, which stops them when the script is
# gone.
setsid bash -c 'while kill -0 "$1" 2>/dev/null; do sleep 1; done
    while read -r group; do kill -KILL -- "-$group" 2>/dev/null; done <"$2/groups"
    rm -rf "$2"' watchdog "$$" "$work" </dev/null >/dev/null 2>&1 &
watchdog=$!
: >"$work/groups"

# Starts a command in a new session (its own process group) in the background.
start() {
    setsid "$@" &
    groups+=("$!")
    echo "$!" >>"$work/groups"
}

# Waits until a file holds a line, for at most ten seconds.
wait_for_line() {
    for _ in $(seq 100); do
        [ -s "$1" ] && grep -q . "$1" && return 0
        sleep 0.1
    done
    echo "timed out waiting for $2" >&2
    return 1
}

export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS WAYLAND_DISPLAY QT_QPA_PLATFORM

# Xvfb picks a free display and writes its number.
start Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display"
wait_for_line "$work/display" "Xvfb"
export DISPLAY=":$(head -n1 "$work/display")"

start dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus"
wait_for_line "$work/bus" "the session bus"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS

# The accessibility bus; its dbus-daemon starts the registry when the first client asks.
start /usr/libexec/at-spi-bus-launcher --launch-immediately
for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null |
        grep -q 'boolean true' && break
    sleep 0.1
done

start env LANG=ru_RU.UTF-8 LC_ALL= QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    "$program"
program_pid=${groups[-1]}

# timeout makes itself a process group of its own: it is stopped as the others are.
timeout 60 /usr/bin/python3 "$here/atspi_walk.py" >"$work/walk.txt" 2>&1 &
walker=$!
groups+=("$walker")
echo "$walker" >>"$work/groups"
status=0
wait "$walker" || status=$?
cat "$work/walk.txt"
if [ -n "$walk_output" ]; then cp "$work/walk.txt" "$walk_output"; fi

# The walk ends with "Выход": the program ends by itself.
for _ in $(seq 50); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$program_pid" 2>/dev/null; then
    echo "FAIL: the program is still running after «Выход»" >&2
    status=1
else
    program_status=0
    wait "$program_pid" || program_status=$?
    if [ "$status" -eq 0 ] && [ "$program_status" -ne 0 ]; then
        echo "FAIL: the program ended with status $program_status" >&2
        status=1
    fi
fi
exit "$status"
