#!/usr/bin/env bash
# The built program started as a user starts it with names and limits that once stopped it,
# met through the AT-SPI bus on a private desktop (hostile_start_client.py):
#   - a FIFO without a writer named on the command line (also by a name that is no UTF-8), and
#     /dev/stdin behind a pipe whose writer never ends: the box names what it is, the program
#     goes on and ends with «Выход»; a loop of symbolic links: the box gives the system's reason;
#   - "ulimit -f 0" and Ctrl+S of the design opened at start, with SIGXFSZ at its default
#     disposition when the program is executed (env --default-signal): the box names the
#     system's reason, the old file stays whole, nothing else is left, the program goes on.
# A process under the same start that does not ignore the signal is first seen to be ended by it.
# Usage: run_hostile_start.sh <kalvor program>
set -euo pipefail


program=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
desktop=$(realpath "$here/../../windows/tests/a11y")
work=$(mktemp -d)
source "$desktop/private_desktop.sh"

enter_desktop
need_tools "xvfb, openbox, xdotool, x11-utils, dbus, at-spi2-core" Xvfb openbox xdotool xprop \
    dbus-daemon dbus-send /usr/libexec/at-spi-bus-launcher setsid timeout
use_private_home
start_desktop

files="$work/files"
mkdir -p "$files"
status=0
reason() { LC_ALL=ru_RU.UTF-8 /usr/bin/python3 -c \
    'import locale, os, sys; locale.setlocale(locale.LC_ALL, ""); print(os.strerror(int(sys.argv[1])))' "$1"; }

# Runs one case: the program started through the given launcher, the client, the program's end.
#   run_case NAME EXPECTED_TEXT CLIENT_MODE LAUNCHER...
run_case() {
    local name=$1 expected=$2 mode=$3 case_status=0
    shift 3
    echo "== $name"
    start env LANG=ru_RU.UTF-8 LC_ALL= QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$@"
    local pid=${groups[-1]}
    run_client 90 /usr/bin/python3 "$here/hostile_start_client.py" "$expected" $mode ||
        case_status=$?
    check_program_ended "$pid" "$case_status" || case_status=1
    [ "$case_status" -eq 0 ] || { echo "FAIL: $name"; status=1; }
}

# A FIFO that no one writes.
mkfifo "$files/fifo.kalvor"
run_case "a FIFO" "Не удалось открыть проект «$files/fifo.kalvor»: это канал (FIFO), а не файл." "" \
    "$program" "$files/fifo.kalvor"

# A FIFO named in Latin-1, no UTF-8: its byte written out in the box.
latin1="$files/caf"$'\xe9'".kalvor"
mkfifo "$latin1"
run_case "a FIFO named in Latin-1" \
    "Не удалось открыть проект «$files/caf\\xE9.kalvor»: это канал (FIFO), а не файл." "" \
    "$program" "$latin1"

# A loop of symbolic links: the system's reason.
ln -s loop-b.kalvor "$files/loop-a.kalvor"
ln -s loop-a.kalvor "$files/loop-b.kalvor"
run_case "a loop of symbolic links" \
    "Не удалось открыть проект «$files/loop-a.kalvor»: файл не читается: $(reason 40)." "" \
    "$program" "$files/loop-a.kalvor"

# /dev/stdin behind a pipe whose writer stays (sleep 25 | kalvor /dev/stdin, longer).
run_case "a pipe on /dev/stdin" "Не удалось открыть проект «/dev/stdin»: это канал (FIFO), а не файл." "" \
    bash -c 'exec "$0" /dev/stdin < <(sleep 1000)' "$program"

# The limit's signal at its default disposition kills a process that does not ignore it: the
# start below is one in which the program could die by it.
probe=0
{ bash -c 'ulimit -f 0; exec env --default-signal=XFSZ sh -c "printf x > \"\$0\""' \
    "$files/probe"; } 2>/dev/null || probe=$?
if [ "$probe" -ne $((128 + 25)) ]; then
    echo "FAIL: a write beyond ulimit -f 0 ended with status $probe, not by SIGXFSZ" >&2
    status=1
fi
rm -f "$files/probe"

# Ctrl+S of the design opened at start, under ulimit -f 0.
mkdir "$files/limit"
old="$files/limit/old.kalvor"
cat >"$old" <<'DESIGN'
{"format": "Kalvor design", "version": 1,
 "MainForm": {"kx11Edit": "0", "kx12Edit": "1", "kx21Edit": "-2", "kx22Edit": "-5",
  "ku1Edit": "0", "ku2Edit": "1", "ky1Edit": "1", "ky2Edit": "2", "qEdit": "0,2",
  "a1Edit": "3", "a2Edit": "2,5", "b0Edit": "6", "b1Edit": "0,1", "ComboBox1": ""},
 "CalcOptForm": {"y0Edit": "10", "y1Edit": "3", "t1Edit": "5", "NEdit": "50"},
 "ModelForm": {"y0Edit": "10", "y1Edit": "3", "t1Edit": "5", "NEdit": "50"}}
DESIGN
cp "$old" "$work/old.copy"
run_case "Ctrl+S under ulimit -f 0" \
    "Не удалось сохранить файл «$old»: $(reason 27)." save \
    bash -c 'ulimit -f 0; exec env --default-signal=XFSZ "$0" "$1"' "$program" "$old"
if ! cmp -s "$old" "$work/old.copy"; then
    echo "FAIL: the old design changed" >&2
    status=1
fi
left=$(ls -A "$files/limit")
if [ "$left" != "old.kalvor" ]; then
    echo "FAIL: the folder holds more than the old design: $left" >&2
    status=1
fi
[ "$status" -eq 0 ] && echo "PASS: every start ended with its box and «Выход»"
exit "$status"
