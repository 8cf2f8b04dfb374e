#!/usr/bin/env bash
# Makes the README's pictures from the real program: builds it (as scripts/run.sh does),
# starts it on a private X server in a Russian locale and walks through a first design with
# the default values, taking a screenshot of each window; renders the icon at 48 and 256 px.
# Then it types a plant whose U(0) is not the largest real part of its D-partition curve
# (KALVOR_DCURVE_PLANT, the texts of q, a1, a2, b0, b1; "1 2 3 -1 1" unless set) and takes the
# D-partition window again. Last it saves the tuning's picture through its context menu and
# the design through the main window's menu, and opens that design in a second start from the
# command line.
# Output: docs/screenshots/{main,calcopt,dcurve,model,dcurve-whole,picture-menu,save-picture,
# summary,design-menu,dcurve-undamped,chart-reading,chart-comparison,chart-large,icon-48,
# icon-256,report-page1}.png, or in KALVOR_SCREENSHOT_DIR where set; with
# SHOTS=<folder>, also design-from-command-line.png there.
# Options: --program PATH takes that program instead of building one; --out DIR writes the
# pictures there instead; --help-shots DIR also takes the help window that F1 opens in each
# window, as DIR/help-{main,calcopt,dcurve,model,dcurve-whole}.png.
set -euo pipefail
cd "$(dirname "$0")/.."
program=""
out=${KALVOR_SCREENSHOT_DIR:-docs/screenshots}
help_out=""
while [ $# -gt 0 ]; do
    case $1 in
    --program) program=$(realpath "$2") ;;
    --out) out=$2 ;;
    --help-shots) help_out=$2 ;;
    *)
        echo "usage: $0 [--program PATH] [--out DIR] [--help-shots DIR]" >&2
        exit 2
        ;;
    esac
    shift 2
done
source scripts/packages.sh
install_missing_packages "${ICON_PACKAGES[@]}" "${SCREENSHOT_PACKAGES[@]}"
locale=ru_RU.UTF-8
if ! locale -a | grep -qix 'ru_RU.utf8'; then
    $([ "$(id -u)" -ne 0 ] && echo sudo) localedef -i ru_RU -f UTF-8 "$locale"
fi

if [ -z "$program" ]; then
    install_missing_packages "${BUILD_PACKAGES[@]}"
    cmake -S . -B build-run -DCMAKE_BUILD_TYPE=Release -DKALVOR_BUILD_TESTS=OFF \
        -DKALVOR_BUILD_BENCHMARKS=OFF >/dev/null
    cmake --build build-run -j "$(nproc)" >/dev/null
    program=build-run/kalvor/kalvor
fi

mkdir -p "$out"
[ -z "$help_out" ] || mkdir -p "$help_out"
rsvg-convert -w 48 -h 48 -o "$out/icon-48.png" data/kalvor.svg
rsvg-convert -w 256 -h 256 -o "$out/icon-256.png" data/kalvor.svg

# The private desktop of the tests (Xvfb on a free display, openbox) and its waits: every wait
# below is for something the program shows, none for a time.
work=$(mktemp -d)
source kalvor/windows/tests/a11y/private_desktop.sh
enter_desktop
# The screen of the committed pictures; the caller's home and session, as a user's start has.
start_x_server 1024x768x24
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
start_window_manager
# The help window's pictures, also where a browser is registered for the HTML guide.
export KALVOR_HELP=window
start env LANG=$locale LC_ALL=$locale "$program" >"$work/kalvor.log" 2>&1

# The window whose title matches, once it is shown (the walk-through stops after 30 s).
window() { shown_window "$1"; }
# click <window> <x> <y>: a left click at client coordinates of the window, once the window
# has taken it and painted what it changed.
click() {
    xdotool mousemove --window "$1" "$2" "$3" click 1
    window_idle "$1"
}
# shot <window> <name>: the window with its frame. The text cursor of a focused box blinks
# (half a second shown, half hidden): pictures are taken, less than half a second apart however
# slow the machine, until two differ (the cursor seen shown and hidden) or for 1.2 s (no cursor
# blinks), and the darkest, the one with the cursor, is kept.
shot() {
    xdotool windowactivate --sync "$1" mousemove 1023 767
    window_idle "$1"
    check_icon "$1"
    local i take darkest="" end=$(($(date +%s%N) + 1200000000))
    rm -f "$work"/take-*.png
    for i in $(seq 20); do
        import -frame -window "$1" "$work/take-$i.png"
        [ "$i" -gt 1 ] &&
            [ "$(compare -metric AE "$work/take-1.png" "$work/take-$i.png" null: 2>&1)" != 0 ] &&
            break
        [ "$(date +%s%N)" -lt "$end" ] || break
        sleep 0.1
    done
    for take in "$work"/take-*.png; do
        echo "$(convert "$take" -format '%[fx:mean]' info:) $take"
    done >"$work/takes"
    darkest=$(sort -g "$work/takes" | head -n 1 | cut -d' ' -f2)
    cp "$darkest" "$out/$2.png"
    echo "$out/$2.png: $(identify -format '%wx%h' "$out/$2.png")"
    case $2 in
    main | calcopt | dcurve | model | dcurve-whole) [ -z "$help_out" ] || help_shot "$1" "$2" ;;
    esac
}
# help_shot <window> <name>: F1 in the window, the help window that it opens, then Escape.
help_shot() {
    xdotool windowactivate --sync "$1" key F1
    local help
    help=$(window '^Kalvor — справка$')
    xdotool windowactivate --sync "$help" mousemove 1023 767
    window_idle "$help"
    import -frame -window "$help" "$help_out/help-$2.png"
    echo "$help_out/help-$2.png: $(identify -format '%wx%h' "$help_out/help-$2.png")"
    xdotool key Escape
    wait_closed "$help"
}
# Every window carries the program's icon at the theme's sizes (up to 128: Qt hands no bigger
# one to X).
check_icon() {
    local sizes
    sizes=$(xprop -id "$1" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
    echo "window $(xdotool getwindowname "$1"): $sizes"
    [[ $sizes == *"Icon (16 x 16)"*"Icon (128 x 128)"* ]]
}
# settle <window>: waits until the window looks the same twice in a row, a blink of the text
# cursor apart (a computation has drawn its chart), for at most 30 s.
settle() {
    local i
    for i in $(seq 30); do
        import -window "$1" "$work/before.png"
        sleep 1
        import -window "$1" "$work/after.png"
        [ "$(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1)" = 0 ] && return
    done
    echo "the window $(xdotool getwindowname "$1") did not settle" >&2
    return 1
}
close() {
    xdotool windowactivate --sync "$1" key --clearmodifiers alt+F4
    wait_closed "$1"
}
# The next task in the combo box: Down steps from no item to the first, then on to the next.
next_task() {
    click "$main" 300 306
    xdotool key Down
    window_idle "$main"
}
# lettering <window> <x> <y>: the dark strokes of the text around client coordinates x, y (a
# button's caption), apart from the shades that hovering, pressing and the focus give.
lettering() {
    import -window "$1" png:- |
        convert png:- -crop "36x10+$(($2 - 18))+$(($3 - 5))" +repage -colorspace Gray \
            -threshold 40% gray:- | md5sum
}
# compute <window> <x> <y>: a click of "Рассчитать" at client coordinates x, y; returns once the
# computation is done, when "Выход" has taken the button's place, and the window has settled.
compute() {
    local before i
    xdotool mousemove --window "$1" "$2" "$3"
    window_idle "$1"
    before=$(lettering "$@")
    click "$@"
    for i in $(seq 300); do
        [ "$(lettering "$@")" != "$before" ] && break
        if [ "$i" -eq 300 ]; then
            echo "the computation in $(xdotool getwindowname "$1") did not end" >&2
            return 1
        fi
        sleep 0.1
    done
    settle "$1"
}

main=$(window '^Kalvor$')
click "$main" 60 242 # "Вычислить" with the default plant and weight
next_task
shot "$main" main

click "$main" 100 346 # "Решить"
calcopt=$(window '^Расчет оптимально')
compute "$calcopt" 549 42 # "Рассчитать"
shot "$calcopt" calcopt
close "$calcopt"

next_task
click "$main" 100 346
dcurve=$(window '^Кривая D-разбиения')
shot "$dcurve" dcurve
close "$dcurve"

next_task
click "$main" 100 346
model=$(window '^Моделирование')
compute "$model" 557 42
shot "$model" model

# screen_shot <window> <name>: the screen over the window, with the menu that it opened.
screen_shot() {
    local info x y width height
    info=$(xwininfo -id "$1")
    x=$(awk '/Absolute upper-left X/ { print $4 }' <<<"$info")
    y=$(awk '/Absolute upper-left Y/ { print $4 }' <<<"$info")
    width=$(awk '/Width:/ { print $2 }' <<<"$info")
    height=$(awk '/Height:/ { print $2 }' <<<"$info")
    window_idle "$1"
    import -window root -crop "${width}x${height}+${x}+${y}" +repage "$out/$2.png"
    echo "$out/$2.png: $(identify -format '%wx%h' "$out/$2.png")"
}
files=$work/files
mkdir -p "$files"
# The picture's context menu; its second item saves the picture.
xdotool mousemove --window "$model" 312 260 click 3
screen_shot "$model" picture-menu
xdotool key Down Down Return
dialog=$(window '^Сохранить рисунок$')
wait_active "$dialog" # the typing goes to it
window_idle "$dialog"
xdotool type --delay 20 "$files/model.svg"
shot "$dialog" save-picture
xdotool key Return
wait_for_file "$files/model.svg" '</svg>'
grep -q '<text' "$files/model.svg"
echo "saved through the menu: $files/model.svg"
close "$model"

# The summary window (Ctrl+I in the main window) after the synthesis and the two clicks.
xdotool windowactivate --sync "$main" key --clearmodifiers ctrl+i
summary=$(window '^Сводка проекта$')
# The keyboard on "Закрыть", so that no text caret blinks in the picture.
wait_active "$summary"
xdotool key --clearmodifiers shift+Tab
window_idle "$summary"
settle "$summary"
shot "$summary" summary
close "$summary"

# type <window> <x> <y> <text>: replaces the text of the edit box at client coordinates.
type_into() {
    click "$1" "$2" "$3"
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 20 -- "$4"
}
read -r -a plant <<<"${KALVOR_DCURVE_PLANT:-1 2 3 -1 1}"
for i in 0 1 2 3 4; do
    type_into "$main" $((78 + 112 * i)) 194 "${plant[$i]}" # qEdit, a1Edit, ... b1Edit
done
click "$main" 60 242 # "Вычислить"
click "$main" 300 306
xdotool key Up # from the third task back to the second
window_idle "$main"
click "$main" 100 346
dcurve=$(window '^Кривая D-разбиения')
shot "$dcurve" dcurve-whole
close "$dcurve"

# The main window's design menu, opened on its background; then Ctrl+S saves the design with
# q = 0,2 typed.
xdotool mousemove --window "$main" 60 242 click 1 # back to the main window
xdotool mousemove --window "$main" 230 100 click 3
screen_shot "$main" design-menu
xdotool key Escape
click "$main" 80 194
xdotool key ctrl+a type "0,2"
xdotool key ctrl+s
dialog=$(window '^Сохранить проект$')
wait_active "$dialog" # the typing goes to it
window_idle "$dialog"
xdotool type --delay 20 "$files/design"
xdotool key Return
wait_for_file "$files/design.kalvor" '"ModelForm"'
grep -q '"qEdit": "0.2"' "$files/design.kalvor" # numbers kept with a full stop
echo "saved with Ctrl+S: $files/design.kalvor"

# Exploring the pictures: the D-partition curve of an undamped plant (a2 = 0), the chart's
# read-out under the mouse, two values of q compared on one chart, and the chart's large view.
undamped=(0,15 4 0 6 0,1)
for i in 0 1 2 3 4; do
    type_into "$main" $((78 + 112 * i)) 194 "${undamped[$i]}"
done
click "$main" 60 242 # "Вычислить"
click "$main" 100 346 # "Решить": the D-partition task is still chosen
dcurve=$(window '^Кривая D-разбиения')
sleep 1
shot "$dcurve" dcurve-undamped
close "$dcurve"
click "$main" 300 306
xdotool key Up # from the second task to the first
sleep 0.3
click "$main" 100 346
calcopt=$(window '^Расчет оптимально')
# F5: the window shown again offers «Выход» in place of «Рассчитать».
xdotool windowactivate --sync "$calcopt" key --clearmodifiers F5
sleep 2
settle "$calcopt"
xdotool windowactivate --sync "$calcopt" mousemove --window "$calcopt" 200 260 # the read-out
sleep 1
import -frame -window "$calcopt" "$out/chart-reading.png" # with the mouse where it is
echo "$out/chart-reading.png: $(identify -format '%wx%h' "$out/chart-reading.png")"
# The picture's menu, its seventh item «Оставить для сравнения»; then q = 1 in the main window,
# «Вычислить», and F5 in the chart's window: the two values of q on one chart.
xdotool mousemove --window "$calcopt" 300 250 click 3
sleep 0.5
xdotool key Down Down Down Down Down Down Down Return
sleep 0.5
xdotool windowactivate --sync "$main"
sleep 0.5
type_into "$main" 78 194 "1"
sleep 0.3
click "$main" 60 242 # "Вычислить"
sleep 1
xdotool windowactivate --sync "$calcopt" key --clearmodifiers F5
sleep 3
settle "$calcopt"
shot "$calcopt" chart-comparison
# «Открыть в отдельном окне», the last item, then the window made larger.
xdotool mousemove --window "$calcopt" 300 250 click 3
sleep 0.5
xdotool key Up Return
sleep 1
large=""
for id in $(xdotool search --onlyvisible --name '^Расчет оптимально'); do
    [ "$id" = "$calcopt" ] || large=$id
done
xdotool windowsize --sync "$large" 960 600
xdotool mousemove 1020 760
sleep 1
settle "$large"
shot "$large" chart-large
close "$large"
close "$calcopt"
# The plant and q typed here saved under a name of their own (Ctrl+Shift+S), so that the main
# window closes below without asking about unsaved changes.
xdotool windowactivate --sync "$main" key --clearmodifiers ctrl+shift+s
sleep 1
dialog=$(window '^Сохранить проект')
xdotool type --delay 20 "$files/pictures"
xdotool key Return
sleep 1
[ -f "$files/pictures.kalvor" ]

# The design opened at start, in a second start of the program.
if [ -n "${SHOTS:-}" ]; then
    mkdir -p "$SHOTS"
    close "$main"
    start env LANG=$locale LC_ALL=$locale "$program" "$files/design.kalvor" \
        >"$work/kalvor2.log" 2>&1
    second=$(window '^design\.kalvor — Kalvor$') # the title names the opened design
    xdotool windowactivate --sync "$second" mousemove 1023 767
    window_idle "$second"
    import -frame -window "$second" "$SHOTS/design-from-command-line.png"
    echo "$SHOTS/design-from-command-line.png"
fi

# The report's first page of the default design, as `kalvor --report` writes it without a
# display, rendered by pdftoppm at 72 dpi.
report_design=$work/report.kalvor
cat >"$report_design" <<'DESIGN'
{"format": "Kalvor design", "version": 1,
 "MainForm": {"qEdit": "0,15", "a1Edit": "3", "a2Edit": "2,5", "b0Edit": "6", "b1Edit": "0,1",
              "kx11Edit": "0", "kx12Edit": "0", "kx21Edit": "0", "kx22Edit": "0",
              "ku1Edit": "0", "ku2Edit": "0", "ky1Edit": "0", "ky2Edit": "0", "ComboBox1": ""},
 "CalcOptForm": {"y0Edit": "10", "y1Edit": "3", "t1Edit": "5", "NEdit": "50"},
 "ModelForm": {"y0Edit": "10", "y1Edit": "3", "t1Edit": "5", "NEdit": "50"}}
DESIGN
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LANG=$locale LC_ALL=$locale \
    "$program" --report "$report_design" -o "$work/report.pdf"
pdftoppm -r 72 -f 1 -l 1 -png -singlefile "$work/report.pdf" "$out/report-page1"
echo "$out/report-page1.png"
