# Sourced by every script that meets the program on an X server of its own (run_atspi_walk.sh,
# run_orca.sh, run_hostile_start.sh, scripts/screenshots.sh, scripts/long-work-check.sh): a
# private desktop for a program and its client, and the waits for what the program shows. Every
# process started here runs in a process group of its own and is stopped on the way out
# (stop_groups, from the sourcing script's cleanup). Needs $work, the script's own folder, which
# is removed with it.

desktop_tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

groups=()

# Stops the process groups, the last started first: the program and its client before the
# servers they talk to.
stop_groups() {
    local group i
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

# Killed without a chance to clean up (SIGKILL from a test driver's timeout), the script leaves
# its process groups to a watchdog in a session of its own, which stops them when the script is
# gone. Sets $watchdog, whose group the cleanup stops.
start_watchdog() {
    : >"$work/groups"
    setsid bash -c 'while kill -0 "$1" 2>/dev/null; do sleep 1; done
        while read -r group; do kill -KILL -- "-$group" 2>/dev/null; done <"$2/groups"
        rm -rf "$2"' watchdog "$$" "$work" </dev/null >/dev/null 2>&1 &
    watchdog=$!
}

# The way out of a sourcing script (its EXIT trap): stops the process groups and the watchdog,
# removes $work and keeps the script's status.
leave_desktop() {
    local status=$?
    stop_groups
    kill -- "-$watchdog" 2>/dev/null || true
    rm -rf "$work"
    exit "$status"
}

# What a sourcing script does first: the way out on any end, and the watchdog.
enter_desktop() {
    trap leave_desktop EXIT
    trap 'exit 130' INT TERM HUP
    start_watchdog
}

# Fails, saying which and what brings it, when a tool is missing.
#   need_tools WHAT-BRINGS-THEM TOOL...
need_tools() {
    local brings=$1 tool
    shift
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "FAIL: $tool is missing (the test command installs $brings)" >&2
            return 1
        fi
    done
}

# Keeps a process group for stop_groups and the watchdog.
keep_group() {
    groups+=("$1")
    echo "$1" >>"$work/groups"
}

# Starts a command in a new session (its own process group) in the background.
start() {
    setsid "$@" &
    keep_group "$!"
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

# A home of its own: the settings, caches, sockets and file names that the programs keep stay
# inside the work folder; nothing of the caller's desktop is reached.
use_private_home() {
    export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
    export XDG_CACHE_HOME="$HOME/.cache"
    mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS WAYLAND_DISPLAY QT_QPA_PLATFORM
}

# Xvfb on a display that the server itself finds free (-displayfd), of the given screen
# (1280x1024x24 unless given); sets DISPLAY.
start_x_server() {
    start Xvfb -displayfd 3 -screen 0 "${1:-1280x1024x24}" -nolisten tcp 3>"$work/display" \
        2>"$work/xvfb.log"
    wait_for_line "$work/display" "Xvfb"
    export DISPLAY=":$(head -n1 "$work/display")"
}

# A window manager, which gives the keyboard focus to the window shown or activated, as a
# desktop does, so that keys pressed through the X server reach the program; returns once it
# manages the screen (its check window is on the root window).
start_window_manager() {
    start openbox --sm-disable >"$work/openbox.log" 2>&1
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
    echo "FAIL: timed out waiting for the window manager" >&2
    return 1
}

# Xvfb, a D-Bus session, the accessibility bus of at-spi2-core (its dbus-daemon starts the
# registry when the first client asks), and the window manager.
start_desktop() {
    start_x_server

    start dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus" \
        2>"$work/dbus.log"
    wait_for_line "$work/bus" "the session bus"
    DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
    export DBUS_SESSION_BUS_ADDRESS

    start /usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/at-spi.log" 2>&1
    for _ in $(seq 100); do
        dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null |
            grep -q 'boolean true' && break
        sleep 0.1
    done

    start_window_manager
}

# The waits for what a program shows on the X server. Each gives up after 30 seconds, saying
# what it waited for: a guard against a program that hangs, no measure of its speed.

# The first window shown whose title matches the pattern, once it is mapped.
#   shown_window PATTERN
shown_window() {
    local found
    found=$(timeout 30 xdotool search --sync --onlyvisible --name "$1" | head -n 1) || true
    [ -n "$found" ] || { echo "FAIL: no window titled $1 shown" >&2; return 1; }
    echo "$found"
}

# Returns once the window has taken every key and click sent so far and painted what they
# changed (window_idle.py).
window_idle() {
    /usr/bin/python3 "$desktop_tools/window_idle.py" "$1" 30
}

# Returns once the window manager names the window as the active one.
wait_active() {
    for _ in $(seq 300); do
        [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] && return 0
        sleep 0.1
    done
    echo "FAIL: timed out waiting for the window $1 to be active" >&2
    return 1
}

# Returns once the window is no longer shown (closed or hidden).
wait_closed() {
    for _ in $(seq 300); do
        xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable' || return 0
        sleep 0.1
    done
    echo "FAIL: timed out waiting for the window $1 to close" >&2
    return 1
}

# Returns once the file exists and holds a line that matches the pattern (the program renames
# a file into place once it is whole).
#   wait_for_file PATH PATTERN
wait_for_file() {
    for _ in $(seq 300); do
        [ -f "$1" ] && grep -q -- "$2" "$1" && return 0
        sleep 0.1
    done
    echo "FAIL: timed out waiting for $1 to hold $2" >&2
    return 1
}

# Runs the client for at most SECONDS (timeout makes itself a process group of its own: it is
# stopped as the others are) and returns its status.
#   run_client SECONDS COMMAND...
run_client() {
    local seconds=$1 status=0
    shift
    timeout "$seconds" "$@" &
    keep_group "$!"
    wait "$!" || status=$?
    return "$status"
}

# The walks end with «Выход»: the program, of process PID, ends by itself, with status 0 when
# the walk passed (WALK_STATUS 0). Returns 1, saying why, when it does not.
#   check_program_ended PID WALK_STATUS
check_program_ended() {
    local pid=$1 walk_status=$2 program_status=0
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "FAIL: the program is still running after «Выход»" >&2
        return 1
    fi
    wait "$pid" || program_status=$?
    if [ "$walk_status" -eq 0 ] && [ "$program_status" -ne 0 ]; then
        echo "FAIL: the program ended with status $program_status" >&2
        return 1
    fi
}
