#!/usr/bin/env bash
# The accessibility pictures, taken from the real program on a private X server (Xvfb, openbox):
# 1. At QT_SCALE_FACTOR=2 on a 1600x1000 screen, each window in turn (main, the three task
#    windows, the summary by Ctrl+I, the help window by F1 with KALVOR_HELP=window): its frame
#    must lie inside the screen, else the script fails naming the window.
# 2. At scale 1, the main window with "Вычислить ранг" focused in the normal, a dark and a
#    high-contrast palette. The dark and high-contrast colours come the way a KDE desktop hands
#    them to Qt: the platform theme "kde" reading a colour scheme from kdeglobals (a private
#    XDG_CONFIG_HOME, nothing of the caller's is read or changed). scripts/contrast.py measures
#    the contrast figures from the pixels and fails when one is below its threshold.
# Output in DIR (docs/screenshots unless --out): main-scale2, calcopt-scale2, help-scale2,
# main-dark, main-high-contrast (.png), and the figures as a Markdown table on stdout.
# Options: --program PATH (build/kalvor/kalvor unless given), --out DIR, --all (every window's
# picture at scale 2, also dcurve-scale2, model-scale2, summary-scale2).
set -euo pipefail
cd "$(dirname "$0")/.."
program=build/kalvor/kalvor
out=docs/screenshots
every=0
while [ $# -gt 0 ]; do
    case $1 in
    --program) program=$(realpath "$2") && shift ;;
    --out) out=$2 && shift ;;
    --all) every=1 ;;
    *)
        echo "usage: $0 [--program PATH] [--out DIR] [--all]" >&2
        exit 2
        ;;
    esac
    shift
done
[ -x "$program" ] || { echo "FAIL: no program at $program (build it first)" >&2; exit 1; }
source scripts/packages.sh
install_missing_packages "${SCREENSHOT_PACKAGES[@]}"
locale=ru_RU.UTF-8
if ! locale -a | grep -qix 'ru_RU.utf8'; then
    $([ "$(id -u)" -ne 0 ] && echo sudo) localedef -i ru_RU -f UTF-8 "$locale"
fi
mkdir -p "$out"

work=$(mktemp -d)
source kalvor/windows/tests/a11y/private_desktop.sh
enter_desktop
screen_width=1600 screen_height=1000
start_x_server "${screen_width}x${screen_height}x24"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
start_window_manager
export KALVOR_HELP=window

failures=0
# launch ENV...: the program in a Russian locale with the given environment; sets $program_group.
launch() {
    start env LANG=$locale LC_ALL=$locale "$@" "$program" >>"$work/kalvor.log" 2>&1
    program_group=${groups[-1]}
}
# quit: stops the program started last and waits until its main window is gone.
quit() {
    kill -TERM -- "-$program_group" 2>/dev/null || true
    wait_closed "$main"
}

# inside_screen <window>: the window's frame (the client area and the frame extents that the
# window manager gives it) lies inside the screen; a failure is counted and told.
inside_screen() {
    local info x y width height left right top bottom
    info=$(xwininfo -id "$1")
    x=$(awk '/Absolute upper-left X/ { print $4 }' <<<"$info")
    y=$(awk '/Absolute upper-left Y/ { print $4 }' <<<"$info")
    width=$(awk '/Width:/ { print $2 }' <<<"$info")
    height=$(awk '/Height:/ { print $2 }' <<<"$info")
    read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS |
        sed -n 's/.*= //; s/,/ /gp')
    local frame="$((x - ${left:-0})),$((y - ${top:-0})) $((width + ${left:-0} + ${right:-0}))x$((height + ${top:-0} + ${bottom:-0}))"
    if [ $((x - ${left:-0})) -lt 0 ] || [ $((y - ${top:-0})) -lt 0 ] ||
        [ $((x + width + ${right:-0})) -gt $screen_width ] ||
        [ $((y + height + ${bottom:-0})) -gt $screen_height ]; then
        echo "FAIL: $(xdotool getwindowname "$1"): frame $frame runs past the ${screen_width}x${screen_height} screen" >&2
        failures=$((failures + 1))
    else
        echo "inside the screen: $(xdotool getwindowname "$1"): frame $frame"
    fi
}
# shot <window> <name> [client]: the window with its frame (with "client", its client area
# only) into $work/<name>.png, after it has painted everything.
shot() {
    xdotool windowactivate --sync "$1" mousemove $((screen_width - 1)) $((screen_height - 1))
    window_idle "$1"
    if [ "${3:-}" = client ]; then
        import -window "$1" "$work/$2.png"
    else
        import -frame -window "$1" "$work/$2.png"
    fi
}
# keep <name>: the picture of $work goes to the output folder.
keep() {
    cp "$work/$1.png" "$out/$1.png"
    echo "$out/$1.png: $(identify -format '%wx%h' "$out/$1.png")"
}
# click <window> <x> <y>: a left click at the designed client coordinates times the scale.
click() {
    xdotool mousemove --window "$1" $(($2 * scale)) $(($3 * scale)) click 1
    window_idle "$1"
}
close() {
    xdotool windowactivate --sync "$1" key --clearmodifiers alt+F4
    wait_closed "$1"
}
next_task() {
    click "$main" 300 306
    xdotool key Down
    window_idle "$main"
}
# task <title pattern> <name>: the next task's window opened by "Решить", checked, taken, closed.
task() {
    next_task
    click "$main" 100 346
    local task_window
    task_window=$(shown_window "$1")
    window_idle "$task_window"
    inside_screen "$task_window"
    shot "$task_window" "$2-scale2"
    close "$task_window"
}

# 1. Every window at scale 2.
scale=2
launch QT_SCALE_FACTOR=2
main=$(shown_window '^Kalvor$')
window_idle "$main"
inside_screen "$main"
shot "$main" main-scale2
click "$main" 60 242 # "Вычислить": "Решить" opens the task windows after it
task '^Расчет оптимально' calcopt
task '^Кривая D-разбиения' dcurve
task '^Моделирование' model
xdotool windowactivate --sync "$main" key --clearmodifiers ctrl+i
summary=$(shown_window '^Сводка проекта$')
window_idle "$summary"
inside_screen "$summary"
shot "$summary" summary-scale2
close "$summary"
xdotool windowactivate --sync "$main" key F1
help=$(shown_window '^Kalvor — справка$')
window_idle "$help"
inside_screen "$help"
shot "$help" help-scale2
xdotool windowactivate --sync "$help" key Escape
wait_closed "$help"
quit
for name in main calcopt help; do keep "$name-scale2"; done
[ "$every" -eq 0 ] || for name in dcurve model summary; do keep "$name-scale2"; done

# 2. The palettes at scale 1: a KDE colour scheme (window, view = boxes, button, selection),
# each colour as red,green,blue.
scale=1
colour_scheme() { # <folder> <window> <window text> <view> <view text> <selection> <selection text>
    mkdir -p "$1"
    cat >"$1/kdeglobals" <<SCHEME
[Colors:Window]
BackgroundNormal=$2
ForegroundNormal=$3
[Colors:View]
BackgroundNormal=$4
ForegroundNormal=$5
[Colors:Button]
BackgroundNormal=$2
ForegroundNormal=$3
[Colors:Selection]
BackgroundNormal=$6
ForegroundNormal=$7
[Colors:Tooltip]
BackgroundNormal=$2
ForegroundNormal=$3
SCHEME
}
# The dark scheme of KDE's Breeze Dark, and a high-contrast one of black, white and yellow.
colour_scheme "$work/dark" 49,54,59 239,240,241 35,38,41 239,240,241 61,174,233 239,240,241
colour_scheme "$work/high-contrast" 0,0,0 255,255,255 0,0,0 255,255,255 255,255,0 0,0,0

echo "| Palette | Focus ring / window | Focus ring / button face | Heading / window | Box border / window |"
echo "|---|---|---|---|---|"
for palette in normal dark high-contrast; do
    if [ "$palette" = normal ]; then
        launch
    else
        launch QT_QPA_PLATFORMTHEME=kde KDE_SESSION_VERSION=5 XDG_CONFIG_HOME="$work/$palette"
    fi
    main=$(shown_window '^Kalvor$')
    window_idle "$main"
    # "Вычислить ранг" takes the focus; the rank boxes' left edges stay clear of their text.
    click "$main" 60 132
    shot "$main" "measure-$palette" client
    convert "$work/measure-$palette.png" "ppm:$work/measure-$palette.ppm"
    /usr/bin/python3 scripts/contrast.py "$work/measure-$palette.ppm" 1 "$palette" ||
        failures=$((failures + 1))
    shot "$main" "main-$palette"
    quit
done
keep main-dark
keep main-high-contrast

if [ "$failures" -gt 0 ]; then
    echo "FAIL: $failures check(s) failed" >&2
    exit 1
fi
echo "PASS: every window inside the screen at scale 2, every contrast figure above its threshold"
