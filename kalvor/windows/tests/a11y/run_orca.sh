#!/usr/bin/env bash
# Runs Kalvor with the screen reader Orca, as a Debian user meets it, and drives it by the keys
# alone: a private X server with a window manager, a private D-Bus session, the accessibility bus
# of at-spi2-core, speech-dispatcher whose only output module writes each utterance to a file
# (audio, which the server opens anyway, goes to ALSA's null device), Orca in a Russian locale
# with preferences of its own, and the program. orca_walk.py presses the keys with xdotool and
# checks what Orca said at each step.
# Usage: run_orca.sh <kalvor program> [copy of what Orca said; Orca's debug log goes beside it]
# Every process started here runs in a process group of its own and is stopped on the way out
# (private_desktop.sh).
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
source "$here/private_desktop.sh"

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

start_watchdog

# Orca's and speech-dispatcher's settings, caches and sockets stay in the private home.
use_private_home
unset SPEECHD_ADDRESS

# The Russian locale, built into the work directory when the system has none: Orca takes its
# language, and speech-dispatcher's client its encoding, from it.
if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
    mkdir -p "$work/locale"
    localedef -i ru_RU -f UTF-8 "$work/locale/ru_RU.UTF-8" >/dev/null 2>&1 || true
    export LOCPATH="$work/locale"
fi
export LANG=ru_RU.UTF-8 LANGUAGE=ru LC_ALL=

start_desktop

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

status=0
run_client 420 /usr/bin/python3 "$here/orca_walk.py" "$speech" || status=$?
if [ -n "$speech_copy" ]; then cp "$speech" "$speech_copy"; fi

check_program_ended "$program_pid" "$status" || status=1
exit "$status"
