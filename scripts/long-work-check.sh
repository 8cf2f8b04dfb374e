#!/usr/bin/env bash
# Checks by hand how a long computation of the real program is stopped, on a private X server
# with openbox in a Russian locale: gain tuning at N = 2·10^8 stopped by "Отменить" and by
# Escape (the window compared with its picture before the click), then the main window closed
# by Alt+F4 during the work, timed until the program has ended.
# Usage: bash scripts/long-work-check.sh PROGRAM OUTPUT-FOLDER
# Output: screenshots of the progress panel and of the window before and after each stop in
# OUTPUT-FOLDER, and the figures on standard output.
set -euo pipefail
program=$(realpath "$1")
out=$(realpath -m "$2")
mkdir -p "$out"
locale=ru_RU.UTF-8
N=200000000

# The private desktop of the tests (Xvfb on a free display, openbox) and its waits.
work=$(mktemp -d)
source "$(dirname "$0")/../kalvor/windows/tests/a11y/private_desktop.sh"
enter_desktop
start_x_server 1024x768x24
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
start_window_manager

window() { shown_window "$1"; }
click() {
    xdotool mousemove --window "$1" "$2" "$3" click 1
    window_idle "$1"
}
# The window's client area, the pointer parked outside it.
grab() {
    xdotool mousemove 1023 767
    window_idle "$1"
    import -window "$1" "$2"
}
now() { date +%s.%N; }

start_program() {
    start env LANG=$locale LC_ALL=$locale "$program" >"$work/kalvor.log" 2>&1
    kalvor=${groups[-1]}
    main=$(window '^Kalvor$')
    click "$main" 60 242 # "Вычислить"
    click "$main" 300 306
    xdotool key Down Down Down
    window_idle "$main"
    click "$main" 100 346 # "Решить"
    model=$(window '^Моделирование')
    # N: the box at (448, 32), 49 x 21.
    click "$model" 472 42
    xdotool key ctrl+a
    xdotool type "$N"
    xdotool key shift+Tab # the focus on "Рассчитать", where the click leaves it
}

# panel_shown <picture before>: returns once the progress panel covers the middle of the picture
# box (16, 72, 593 x 377) that the picture before shows.
panel_shown() {
    local middle=200x100+212+210
    convert "$1" -crop "$middle" +repage "$work/middle-before.png"
    for _ in $(seq 300); do
        import -window "$model" png:- | convert - -crop "$middle" +repage "$work/middle.png"
        [ "$(compare -metric AE "$work/middle-before.png" "$work/middle.png" null: 2>&1)" != 0 ] &&
            return 0
        sleep 0.1
    done
    echo "the progress panel did not show" >&2
    return 1
}

# stop_once <how> <name>: a click of "Рассчитать", the panel once it shows, then the stop.
stop_once() {
    grab "$model" "$out/$2-before.png"
    xdotool mousemove --window "$model" 557 42 click 1 # "Рассчитать"
    panel_shown "$out/$2-before.png"
    import -window "$model" "$out/$2-panel.png"
    local t0
    t0=$(now)
    if [[ $1 == button ]]; then
        # "Отменить": the panel is centred over the picture box (16, 72, 593 x 377).
        xdotool mousemove --window "$model" 480 278 click 1
    else
        xdotool key Escape
    fi
    grab "$model" "$out/$2-after.png"
    echo "$2: window after the stop differs from before in $(compare -metric AE \
        "$out/$2-before.png" "$out/$2-after.png" /dev/null 2>&1) pixels"
}

start_program
stop_once button cancel-button
stop_once escape cancel-escape

# The main window closed during the work.
grab "$model" "$work/before.png"
xdotool mousemove --window "$model" 557 42 click 1
panel_shown "$work/before.png"
import -window root "$out/closing-main-during-work.png"
xdotool windowactivate --sync "$main"
t0=$(now)
xdotool key --clearmodifiers alt+F4
while kill -0 "$kalvor" 2>/dev/null; do
    if ! ps -o stat= -p "$kalvor" | grep -qv Z; then break; fi
    sleep 0.005
done
wait "$kalvor" || true
t1=$(now)
echo "main window closed during the work: the program ended after $(echo "$t1 - $t0" | bc) s"
