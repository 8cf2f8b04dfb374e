#!/usr/bin/env bash
# Runs Kalvor as a screen reader meets it: a private D-Bus session, the accessibility bus of
# at-spi2-core with its registry, the program under Xvfb and a window manager with
# accessibility switched on, and the AT-SPI client atspi_walk.py, which drives the windows and
# walks their trees (keys that must reach the focused window go through xdotool).
# Usage: run_atspi_walk.sh <kalvor program> [output file of the walk]
# Every process started here runs in a process group of its own and is stopped on the way out
# (private_desktop.sh).
set -euo pipefail

if ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
    echo "FAIL: the AT-SPI client pyatspi is missing (python3-pyatspi)" >&2
    exit 1
fi

program=$(realpath "$1")
walk_output=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
source "$here/private_desktop.sh"

enter_desktop
need_tools "xvfb, openbox, xdotool, x11-utils, dbus, at-spi2-core" Xvfb openbox xdotool xprop \
    dbus-daemon dbus-send /usr/libexec/at-spi-bus-launcher setsid timeout
# The file dialog's settings and the names it proposes stay in the private home.
use_private_home
start_desktop

# The walk reads the guide in the program's help window, also where a browser is registered.
start env LANG=ru_RU.UTF-8 LC_ALL= QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    KALVOR_HELP=window "$program"
program_pid=${groups[-1]}

status=0
run_client 60 /usr/bin/python3 "$here/atspi_walk.py" >"$work/walk.txt" 2>&1 || status=$?
cat "$work/walk.txt"
if [ -n "$walk_output" ]; then cp "$work/walk.txt" "$walk_output"; fi
check_program_ended "$program_pid" "$status" || status=1
exit "$status"
