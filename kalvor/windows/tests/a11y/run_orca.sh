#!/usr/bin/env bash
# Runs Kalvor with the screen reader Orca, as a Debian user meets it, and drives it by the keys
# alone: a private X server with a window manager, a private D-Bus session, the accessibility bus
# of at-spi2-core, speech-dispatcher whose only output module writes each utterance to a file
# (audio, which the server opens anyway, goes to ALSA's null device), Orca in a Russian locale
# with preferences of its own, and the program. orca_walk.py presses the keys with xdotool and
# checks what Orca said at each step.
# Usage: run_orca.sh <kalvor program> [copy of what Orca said; Orca's debug log goes beside it]
# Every process started here runs in a process group of its own and is stopped on the way out.
set -euo pipefail

for tool in Xvfb openbox dbus-daemon dbus-send /usr/libexec/at-spi-bus-launcher speech-dispatcher \
    /usr/lib/speech-dispatcher-modules/sd_generic orca xdotool localedef setsid timeout; do
    if ! command -v "$tool" >/dev/null; then
        echo "FAIL: $tool is missing (the test command installs the screen reader's packages)" >&2
        exit 1
    fi
done

program=$(realpath "$1")
speech_copy=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
groups=()

stop_groups() {
    local group i
    # The last started first: the program and Orca before the servers they talk to.
    for ((i = ${#groups[@]} - 1; i >= 0; i--)); do
        kill -TERM -- "-${groups[i]}" 2>/dev/null || true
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
    if [ -n "$speech_copy" ] && [ -s "$work/orca-debug.txt" ]; then
        cp "$work/orca-debug.txt" "$speech_copy.orca-debug.txt" || true
    fi
    if [ "$status" -ne 0 ] && [ -s "$work/orca-debug.txt" ]; then
        echo "--- the events and speech at the end of Orca's debug log:" >&2
        grep -a -e 'SPEECH OUTPUT' -e 'EVENT MANAGER: [a-z]*:[^ ]* for' -e 'DEFAULT:' \
            "$work/orca-debug.txt" | tail -n 40 >&2 || true
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# Killed without a chance to clean up, the script leaves its process groups to a watchdog in a
# session of its own, which stops them when the script is gone.
setsid bash -c 'while kill -0 "$1" 2>/dev/null; do sleep 1; done
    while read -r group; do kill -KILL -- "-$group" 2>/dev/null; done <"$2/groups"
    rm -rf "$2"' watchdog "$$" "$work" </dev/null >/dev/null 2>&1 &
watchdog=$!
: >"$work/groups"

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
    echo "FAIL: timed out waiting for $2" >&2
    return 1
}

# A home of its own: Orca's and speech-dispatcher's settings, caches and sockets stay inside.
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS WAYLAND_DISPLAY QT_QPA_PLATFORM SPEECHD_ADDRESS

# The Russian locale, built into the work directory when the system has none: Orca takes its
# language, and speech-dispatcher's client its encoding, from it.
if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
    mkdir -p "$work/locale"
    localedef -i ru_RU -f UTF-8 "$work/locale/ru_RU.UTF-8" >/dev/null 2>&1 || true
    export LOCPATH="$work/locale"
fi
export LANG=ru_RU.UTF-8 LANGUAGE=ru LC_ALL=

start Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log"
wait_for_line "$work/display" "Xvfb"
export DISPLAY=":$(head -n1 "$work/display")"

start dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus" 2>/dev/null
wait_for_line "$work/bus" "the session bus"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS

start /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null
for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null |
        grep -q 'boolean true' && break
    sleep 0.1
done

# A window manager: it activates the windows that the program shows, as a desktop does.
start openbox --sm-disable >"$work/openbox.log" 2>&1

# speech-dispatcher with one module, the generic one, whose command appends each utterance to
# the speech file as one line.
speech="$work/speech.txt"
: >"$speech"
mkdir -p "$work/speechd/modules" "$work/speechd-log"
cat >"$work/speechd/speechd.conf" <<EOF
LogLevel 3
LogDir "$work/speechd-log"
DefaultLanguage "ru"
AudioOutputMethod "alsa"
AudioALSADevice "null"
AddModule "capture" "sd_generic" "capture.conf"
DefaultModule "capture"
EOF
cat >"$work/speechd/modules/capture.conf" <<EOF
GenericExecuteSynth "printf '%s\\\\n' \'\$DATA\' >> $speech"
GenericMaxChunkLength 100000
GenericDelimiters ""
GenericLanguage "ru" "ru" "utf-8"
AddVoice "ru" "MALE1" "ru"
DefaultVoice "ru"
EOF
start speech-dispatcher --run-single --timeout 0 --config-dir "$work/speechd" \
    --module-dir /usr/lib/speech-dispatcher-modules >"$work/speechd.out" 2>&1
for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/speech-dispatcher/speechd.sock" ] && break
    sleep 0.1
done

# Orca with preferences of its own (its defaults), its debug log kept for a failure; started
# without its command, which would refuse to run beside another Orca or kill it.
mkdir -p "$work/orca"
start /usr/bin/python3 "$here/start_orca.py" "$work/orca" "$work/orca-debug.txt" \
    >"$work/orca.out" 2>&1

# Orca is ready once it has said so.
for _ in $(seq 200); do
    grep -q . "$speech" && break
    sleep 0.1
done
if ! grep -q . "$speech"; then
    echo "FAIL: Orca said nothing at its start" >&2
    exit 1
fi

# While a screen reader listens to the keys, Qt 6.4's bridge hands each key to it and keeps a
# copy until the answer comes; a copy whose answer never came is not freed. Under the leak
# checker that loss of Qt's is let pass here (and here only), beside the suppressions given.
suppressions="$work/lsan.supp"
given=$(sed -n 's/.*suppressions=\([^:]*\).*/\1/p' <<<"${LSAN_OPTIONS:-}")
{ [ -n "$given" ] && [ -r "$given" ] && cat "$given"; echo "leak:libQt6Gui.so"; } >"$suppressions"
lsan_options="${LSAN_OPTIONS:-}"
lsan_options="${lsan_options//suppressions=$given/}"

# The program as a desktop starts it: Qt turns its accessibility on because a screen reader runs.
start env QT_QPA_PLATFORM=xcb LSAN_OPTIONS="${lsan_options:+$lsan_options:}suppressions=$suppressions" \
    "$program"
program_pid=${groups[-1]}

# timeout makes itself a process group of its own: it is stopped as the others are.
timeout 150 /usr/bin/python3 "$here/orca_walk.py" "$speech" &
walker=$!
groups+=("$walker")
echo "$walker" >>"$work/groups"
status=0
wait "$walker" || status=$?
if [ -n "$speech_copy" ]; then cp "$speech" "$speech_copy"; fi

# The walk ends with «Выход»: the program ends by itself.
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
