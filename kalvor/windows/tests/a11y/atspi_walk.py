#!/usr/bin/python3
"""Drives Kalvor through the AT-SPI accessibility bus as a screen reader user would, and walks
the trees of its four windows.

The client presses buttons through their actions and types into edit boxes through their
editable text: the rank test (twice), the synthesis, and each of the three tasks chosen in the
combo box and opened with "Решить", the two simulations computed with "Рассчитать". On the way
it checks that the program announces what changes: the result boxes send text changes (also a
result equal to the one shown), and each picture sends a description change when a computation
draws it. Then it prints the tree of every window (role, name, value, description) and fails on
any control without a name and any picture without a description or still described as empty.
Then it opens the context menu of a picture, finds its items «Копировать рисунок», «Сохранить
рисунок…», «Сохранить данные…» and «Печать…», and chooses «Копировать рисунок» with the keyboard;
it presses F1 in the active window and reads the help window's text, then closes it with Escape.
Then it gives the keyboard focus to the main window through the window manager, opens the menu
of the window's background with Shift+F10, checks its three design items and closes it with
Escape; opens the save dialog with Ctrl+Shift+S, walks its tree, closes it with Escape (no file
written, no text changed), and last saves a design through the same dialog, chosen in the menu
with the keys and named by typing, and reads the file back as JSON.
The summary window (Ctrl+I) must hold its figures in a named text and its four named buttons,
and Escape closes it. Last it closes the optimal control window, whose picture must say again that it is empty.
Exit status 0 when everything holds, 1 otherwise.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pyatspi  # noqa: E402
from atspi_client import (EventLog, children, descendants, find, fresh, press,  # noqa: E402
                          pump, text_of, wait_until)
from atspi_client import application as named_application  # noqa: E402

TASKS = [
    "Расчет оптимально-управляющего сигнала и оптимального переходного процесса",
    "Расчет кривой D-разбиения в плоскости параметра m квазиоптимального регулятора",
    "Моделирование оптимального процесса настройки коэффициента усиления регулятора "
    "квазиоптимальной системы",
]
WINDOWS = {
    "main": "Kalvor",
    "calcopt": TASKS[0],
    "dcurve": "Кривая D-разбиения в плоскости параметра m квазиоптимального регулятора",
    "model": "Моделирование оптимального процесса настройки коэффициента усиления регулятора",
    "summary": "Сводка проекта",
}
EMPTY_DESCRIPTIONS = {
    "Рисунок пуст: график строится кнопкой «Рассчитать» или клавишей F5.",
    "Рисунок пуст.",
}
# Roles that only group other objects; every other object is something a user meets and needs
# a name for. A grouping object without children is not grouping anything and needs one too.
CONTAINER_ROLES = {pyatspi.ROLE_FILLER, pyatspi.ROLE_PANEL, pyatspi.ROLE_APPLICATION}

failures = []
# Every event of these kinds from the start of the walk on; registered, and proven live, before
# the first action.
log = EventLog("object:text-changed", "object:property-change:accessible-description",
               "object:state-changed:focused")


def fail(message):
    failures.append(message)
    print("FAIL: " + message, flush=True)


def application():
    return named_application("Kalvor")


def window(app, key):
    """The window with the key's title; found also when it does not say it is a window, which
    the walk then reports."""
    for node in children(fresh(app)):
        if node is None:
            continue
        # Once a design file is in use the main window's title names it: "NAME — Kalvor".
        if node.name == WINDOWS[key] or (key == "main" and node.name.endswith(" — Kalvor")):
            return node
    return None


def events_from(node, kind, since):
    return log.since(since, kind, node)


def choose_task(main, index):
    # The only combo box; the walk checks its name.
    combo = next((n for n in descendants(main) if n.getRole() == pyatspi.ROLE_COMBO_BOX), None)
    if combo is None:
        raise SystemExit("FAIL: no combo box")
    field = next(n for n in children(combo) if n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY))
    field.queryEditableText().setTextContents(TASKS[index])
    wait_until(lambda: text_of(field) == TASKS[index], "the combo box to take the task")
    press(main, "Решить")


def check_results(main, names, since, what):
    for name in names:
        box = find(main, pyatspi.ROLE_TEXT, name)
        if box is None:
            fail("no edit box named " + name)
            continue
        wait_until(lambda: events_from(box, "object:text-changed:insert", since),
                   "the text change of «%s» after %s" % (name, what))
        print("announced after %s: «%s» = %s" % (what, name, text_of(box)), flush=True)


def picture(root):
    return next((n for n in descendants(root) if n.getRole() == pyatspi.ROLE_IMAGE), None)


def compute_picture(app, main_window, index, key, press_button):
    since = log.mark()
    choose_task(main_window, index)
    frame = wait_until(lambda: window(app, key), "the window " + WINDOWS[key])
    box = picture(frame)
    if box is None:
        fail("no picture in " + WINDOWS[key])
        return
    if press_button:
        since = log.mark()
        before = fresh(box).description
        if before not in EMPTY_DESCRIPTIONS:
            fail("the picture of %s is not described as empty before computing: %s"
                 % (WINDOWS[key], before))
        press(frame, "Рассчитать")
        wait_until(lambda: find(frame, pyatspi.ROLE_PUSH_BUTTON, "Выход").getState().contains(
            pyatspi.STATE_SHOWING), "the computation of " + WINDOWS[key], timeout=40.0)
    # A sanitizer's build on a busy machine can take many seconds to draw and describe.
    wait_until(lambda: fresh(box).description not in EMPTY_DESCRIPTIONS,
               "the picture of %s to be described" % WINDOWS[key], timeout=40.0)
    # The listener is live since before the first action, so the change's event must come.
    try:
        wait_until(lambda: events_from(box, "object:property-change:accessible-description",
                                       since),
                   "the description change of the picture of " + WINDOWS[key], timeout=10.0)
    except SystemExit as missing:
        fail(str(missing).removeprefix("FAIL: "))


KEY_DOWN = 0xFF54
KEY_RETURN = 0xFF0D
KEY_F1 = 0xFFBE
KEY_ESCAPE = 0xFF1B
HELP_WINDOW = "Kalvor — справка"
HELP_TEXT = "Руководство пользователя"
# The headings of the windows' sections in the Russian guide, by window title.
HELP_SECTIONS = {WINDOWS[key]: heading for key, heading in (
    ("main", "Главное окно"), ("calcopt", "Окно оптимального управления"),
    ("dcurve", "Окно кривой D-разбиения"), ("model", "Окно настройки коэффициента усиления"))}


def open_menu_and_copy(app, key):
    """Opens the context menu of a window's picture through the picture's action, as a screen
    reader user does (the picture takes no keyboard focus, so no key opens it), moves to the
    first item with the Down key, hears it through its focus event, and chooses it with Return.
    A popup menu is no child of the application's tree: it is met through the focus of its
    items, as a screen reader meets it."""
    box = picture(window(app, key))
    action = box.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "ShowMenu" not in names:
        fail("the picture «%s» offers no action to open its menu (%s)" % (box.name, names))
        return
    since = log.mark()
    action.doAction(names.index("ShowMenu"))
    pump(0.3)

    def focused_item():
        pyatspi.Registry.generateKeyboardEvent(KEY_DOWN, None, pyatspi.KEY_SYM)
        pump(0.2)
        for event in log.events[since:]:
            if event.type.startswith("object:state-changed:focused") and event.detail1 == 1 \
                    and event.source.getRole() == pyatspi.ROLE_MENU_ITEM:
                return event.source
        return None

    item = wait_until(focused_item, "a focused item of the context menu of «%s»" % box.name)
    menu = item.parent
    lines = []
    walk(menu, 0, lines, top_level=False)
    print("\n".join(lines), flush=True)
    if item.name != "Копировать рисунок":
        fail("the first item of the picture's menu is «%s», not «Копировать рисунок»" % item.name)
    items = [fresh(kid).name for kid in children(menu) if kid is not None]
    for expected in ("Копировать рисунок", "Сохранить рисунок…", "Сохранить данные…", "Печать…"):
        if expected not in items:
            fail("the picture's menu has no item «%s» (%s)" % (expected, items))
    pyatspi.Registry.generateKeyboardEvent(KEY_RETURN, None, pyatspi.KEY_SYM)
    wait_until(lambda: not fresh(item).getState().contains(pyatspi.STATE_SHOWING),
               "the context menu to close")
    print("chosen with Return: «%s» in the menu of «%s»" % (item.name, box.name), flush=True)


def help_window(app):
    for node in children(fresh(app)):
        if node is not None and node.name == HELP_WINDOW and \
                node.getState().contains(pyatspi.STATE_SHOWING):
            return node
    return None


DESIGN_ITEMS = ("Открыть проект…", "Сохранить проект", "Сохранить проект как…",
                "Недавние проекты", "Сводка проекта")
SAVE_DIALOG = "Сохранить проект"
DESIGN_SECTIONS = ("MainForm", "CalcOptForm", "ModelForm")


def x_keys(*keys):
    """Presses keys through the X server, where they reach the window with the focus."""
    for key in keys:
        subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True, timeout=10)
        pump(0.05)


def focus_main_window(main_window):
    """Activates the main window through the window manager, as a click on its title would, and
    puts the keyboard focus on a button of its own, whose Shift+F10 goes to the background."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Kalvor$"],
                           capture_output=True, text=True, timeout=10).stdout.split()
    if not found:
        raise SystemExit("FAIL: the main window is not on the X server")
    subprocess.run(["xdotool", "windowactivate", "--sync", found[0]], check=True, timeout=10)
    wait_until(lambda: fresh(main_window).getState().contains(pyatspi.STATE_ACTIVE),
               "the main window to be active")
    button = find(main_window, pyatspi.ROLE_PUSH_BUTTON, "Вычислить ранг")
    button.queryComponent().grabFocus()
    wait_until(lambda: fresh(button).getState().contains(pyatspi.STATE_FOCUSED),
               "the focus on «Вычислить ранг»")


def focused_menu_item(since, name=None, presses=8):
    """The item of the open menu that has the focus since the menu opened (the one named, when
    given, reached with the Down key)."""
    for press in range(presses + 1):
        if press:
            since = log.mark()
            x_keys("Down")
        end = time.monotonic() + 2.0
        item = None
        while item is None and time.monotonic() < end:
            pump(0.05)
            item = next((e.source for e in log.events[since:]
                         if e.type.startswith("object:state-changed:focused") and e.detail1 == 1
                         and e.source.getRole() == pyatspi.ROLE_MENU_ITEM), None)
        if item is not None and (name is None or item.name == name):
            return item
    raise SystemExit("FAIL: no focused item %s in the menu of the main window"
                     % ("«%s»" % name if name else "at all"))


def open_design_menu(main_window):
    """Shift+F10 on a button of the main window, which has no menu of its own: the window's."""
    focus_main_window(main_window)
    since = log.mark()
    x_keys("shift+F10")
    return since


def check_design_menu(main_window):
    """The menu of the main window's background: opened by Shift+F10, its items named and
    presented as menu items, closed by Escape."""
    item = focused_menu_item(open_design_menu(main_window))
    if item.name != DESIGN_ITEMS[0]:
        fail("Shift+F10 opened the main window's menu at «%s», not at «%s»"
             % (item.name, DESIGN_ITEMS[0]))
    menu = item.parent
    lines = []
    walk(menu, 0, lines, top_level=False)
    print("\n".join(lines), flush=True)
    items = [(fresh(kid).name, kid.getRole()) for kid in children(menu) if kid is not None]
    if [name for name, _ in items] != list(DESIGN_ITEMS):
        fail("the main window's menu holds %s, not %s" % ([n for n, _ in items], DESIGN_ITEMS))
    for name, role in items:
        # The recent designs are a menu of their own within it.
        expected = ((pyatspi.ROLE_MENU, pyatspi.ROLE_MENU_ITEM) if name == DESIGN_ITEMS[3]
                    else (pyatspi.ROLE_MENU_ITEM,))
        if role not in expected:
            fail("«%s» in the main window's menu is no menu item (%s)" % (name, role))
    x_keys("Escape")
    wait_until(lambda: not fresh(item).getState().contains(pyatspi.STATE_SHOWING),
               "Escape to close the main window's menu")
    print("closed with Escape: the menu of the main window", flush=True)


def save_dialog(app):
    for node in children(fresh(app)):
        if node is not None and node.name == SAVE_DIALOG and node.getRole() == pyatspi.ROLE_DIALOG:
            return node
    return None


def read_help(app):
    """Presses F1 in the window that has the keyboard, as a user does, finds the help window
    and its guide on the bus, reads the guide's text there and closes the help with Escape."""
    active = next((n for n in children(fresh(app)) if n is not None and
                   n.getState().contains(pyatspi.STATE_ACTIVE)), None)
    if active is None:
        fail("no window of the program is active for F1")
        return
    pyatspi.Registry.generateKeyboardEvent(KEY_F1, None, pyatspi.KEY_SYM)
    frame = wait_until(lambda: help_window(app), "the help window after F1 in «%s»" % active.name)
    # A read-only text is presented as a label with a text interface.
    guide = wait_until(lambda: find(frame, pyatspi.ROLE_LABEL, HELP_TEXT),
                       "the guide's text «%s» in the help window" % HELP_TEXT)
    text = text_of(guide)
    heading = HELP_SECTIONS.get(active.name)
    print("help after F1 in «%s»: «%s», %d characters" % (active.name, guide.name, len(text)),
          flush=True)
    if "Kalvor: руководство пользователя" not in text or heading not in text:
        fail("the help's text lacks the guide's title or the section «%s»" % heading)
    if not guide.getState().contains(pyatspi.STATE_FOCUSED):
        fail("the guide's text does not have the keyboard focus")
    lines = []
    walk(frame, 0, lines)
    print("\n".join(lines), flush=True)
    pyatspi.Registry.generateKeyboardEvent(KEY_ESCAPE, None, pyatspi.KEY_SYM)
    wait_until(lambda: help_window(app) is None, "Escape to close the help window")
    print("Escape closed the help window", flush=True)


def name_field(dialog):
    """The dialog's file name field: the edit box that has the keyboard focus when it opens."""
    for node in descendants(fresh(dialog)):
        if node.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY) \
                and node.getState().contains(pyatspi.STATE_FOCUSED):
            return node
    return None


def check_save_dialog(dialog):
    """Walks the dialog's tree (every part named) and returns its focused file name field."""
    field = wait_until(lambda: name_field(dialog), "the focused file name field of the dialog")
    lines = []
    walk(dialog, 0, lines, top_level=False, inner_frames=True)
    print("\n".join(lines), flush=True)
    if not field.name:
        fail("the dialog's file name field has no name")
    buttons = [n.name for n in descendants(dialog) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON
               and n.getState().contains(pyatspi.STATE_SHOWING)]
    if len(buttons) < 2 or not all(buttons):
        fail("the dialog's buttons are not all named: %s" % buttons)
    return field


def window_texts(app):
    return {key: [text_of(n) for n in descendants(window(app, key))
                  if n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)]
            for key in WINDOWS}


def design_files():
    return sorted(os.path.join(folder, name) for folder, _, names in os.walk(os.environ["HOME"])
                  for name in names if name.endswith(".kalvor"))


def cancel_save_dialog(app, main_window):
    """Ctrl+Shift+S opens the save dialog, named, with its name field focused; Escape closes it
    and saves nothing."""
    texts = window_texts(app)
    focus_main_window(main_window)
    x_keys("ctrl+shift+s")
    dialog = wait_until(lambda: save_dialog(app), "Ctrl+Shift+S to open «%s»" % SAVE_DIALOG)
    check_save_dialog(dialog)
    x_keys("Escape")
    wait_until(lambda: save_dialog(app) is None, "Escape to close «%s»" % SAVE_DIALOG)
    if design_files():
        fail("the cancelled dialog wrote %s" % design_files())
    if window_texts(app) != texts:
        fail("a text changed when the save dialog was cancelled")
    print("closed with Escape: «%s», no file written, no text changed" % SAVE_DIALOG, flush=True)


def save_design(app, main_window):
    """Chooses «Сохранить проект как…» with the keys, types a file name into the dialog, saves
    with Return, and reads the file back as the documented JSON."""
    folder = tempfile.mkdtemp(prefix="walk-", dir=os.environ["HOME"])
    path = os.path.join(folder, "design.kalvor")
    try:
        texts = window_texts(app)
        item = focused_menu_item(open_design_menu(main_window), name=DESIGN_ITEMS[2])
        x_keys("Return")
        wait_until(lambda: not fresh(item).getState().contains(pyatspi.STATE_SHOWING),
                   "Return to close the menu")
        dialog = wait_until(lambda: save_dialog(app), "«%s» to open from the menu" % DESIGN_ITEMS[2])
        field = wait_until(lambda: name_field(dialog), "the focused file name field of the dialog")
        x_keys("ctrl+a")
        subprocess.run(["xdotool", "type", "--delay", "10", path], check=True, timeout=20)
        wait_until(lambda: text_of(field) == path, "the typed name in the file name field")
        x_keys("Return")
        wait_until(lambda: save_dialog(app) is None, "Return to save and close the dialog")
        wait_until(lambda: os.path.exists(path), "the design file " + path)
        with open(path, encoding="utf-8") as file:
            saved = json.load(file)
        if saved.get("format") != "Kalvor design" or saved.get("version") != 2:
            fail("the design file starts with %s" % {k: saved.get(k) for k in ("format", "version")})
        if sorted(saved) != sorted(("format", "version") + DESIGN_SECTIONS):
            fail("the design file holds the keys %s" % sorted(saved))
        # Numbers are kept with a full stop, other texts as typed in {"text": ...}.
        boxes = [v["text"] if isinstance(v, dict) else v
                 for k, v in saved.get("MainForm", {}).items() if k != "ComboBox1"]
        shown = [t.replace(",", ".") for t in texts["main"]]
        missing = [v for v in boxes if v.replace(",", ".") not in shown]
        if len(boxes) != 13 or missing:
            fail("the main window's texts %s are not those saved %s" % (texts["main"], boxes))
        if window_texts(app) != texts:
            fail("a text changed when the design was saved")
        print("saved through the dialog: %s, %d sections as JSON" % (path, len(DESIGN_SECTIONS)),
              flush=True)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def walk(node, depth, lines, top_level=True, inner_frames=False):
    """Prints the tree under a node and fails on what a user would meet unnamed. A frame inside
    a window is a window misplaced, unless inner_frames allows the plain frames (Qt's borders,
    such as the one around the file dialog's view) that a dialog is built of."""
    node = fresh(node)
    role = node.getRole()
    name = node.name
    if top_level and depth == 0 and role != pyatspi.ROLE_FRAME:
        fail("window «%s» presented as %s, not as a frame" % (name, node.getRoleName()))
    if depth > 0 and role == pyatspi.ROLE_FRAME and not inner_frames:
        fail("«%s» inside a window presented as a frame of its own" % name)
    line = "%s[%s] «%s»" % ("  " * depth, node.getRoleName(), name)
    kids = [k for k in children(node) if k is not None]
    if role in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY):
        line += " = «%s»" % text_of(node)
    if not node.getState().contains(pyatspi.STATE_SHOWING):
        line += " (hidden)"
    if node.description:
        line += " — " + node.description
    lines.append(line)
    if not name and (role not in CONTAINER_ROLES or not kids):
        fail("%s without a name at depth %d" % (node.getRoleName(), depth))
    if role == pyatspi.ROLE_IMAGE:
        if not node.description:
            fail("picture «%s» without a description" % name)
        elif node.description in EMPTY_DESCRIPTIONS:
            fail("picture «%s» still described as empty after its computation" % name)
    for kid in kids:
        walk(kid, depth + 1, lines, top_level, inner_frames)


SUMMARY_BUTTONS = ("Копировать сводку", "Сохранить отчёт…", "Печать…", "Закрыть")


def check_summary(app, main_window):
    """Ctrl+I in the main window shows the summary window; its text, named for a screen reader,
    holds the figures of the synthesis and of the two clicks."""
    focus_main_window(main_window)
    x_keys("ctrl+i")
    frame = wait_until(lambda: window(app, "summary"), "the summary window after Ctrl+I")
    text = wait_until(lambda: find(frame, pyatspi.ROLE_TEXT, "Сводка проекта"),
                      "the summary's text")
    for figure in ("Стабилизирующее: да", "Итоговое m = -8,4375",
                   "Все корни в левой полуплоскости при m: (−∞; 0] ∪ (9,37"):
        try:
            wait_until(lambda: figure in text_of(text), "«%s» in the summary" % figure)
        except SystemExit:
            print("the summary says:\n%s" % text_of(text), flush=True)
            raise
    print("summary: %d lines, «%s»" % (len(text_of(text).splitlines()),
                                       text_of(text).splitlines()[0]), flush=True)
    for name in SUMMARY_BUTTONS:
        if find(frame, pyatspi.ROLE_PUSH_BUTTON, name) is None:
            fail("the summary window has no button named «%s»" % name)


def close_summary_by_escape(app):
    """Escape in the summary window hides it."""
    frame = window(app, "summary")
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                            "^%s$" % WINDOWS["summary"]],
                           capture_output=True, text=True, timeout=10).stdout.split()
    if not found:
        fail("the summary window is not on the X server")
        return
    subprocess.run(["xdotool", "windowactivate", "--sync", found[0]], check=True, timeout=10)
    wait_until(lambda: fresh(frame).getState().contains(pyatspi.STATE_ACTIVE),
               "the summary window to be active")
    x_keys("Escape")
    wait_until(lambda: window(app, "summary") is None or not fresh(
        window(app, "summary")).getState().contains(pyatspi.STATE_SHOWING),
        "Escape to close the summary window")
    print("closed with Escape: the summary window", flush=True)


def main():
    app = wait_until(application, "Kalvor on the accessibility bus")
    main_window = wait_until(lambda: window(app, "main"), "the main window")
    print("events heard after %d focus change(s) of the client's own" % log.listen(app),
          flush=True)

    since = log.mark()
    press(main_window, "Вычислить ранг")
    check_results(main_window, ["Ранг управляемости", "Ранг наблюдаемости"], since,
                  "the rank test")
    since = log.mark()
    press(main_window, "Вычислить ранг")
    check_results(main_window, ["Ранг управляемости", "Ранг наблюдаемости"], since,
                  "the same rank test again")
    since = log.mark()
    press(main_window, "Вычислить")
    check_results(main_window, ["A11", "A12", "A22"], since, "the synthesis")
    wait_until(lambda: find(main_window, pyatspi.ROLE_PUSH_BUTTON, "Решить").getState().contains(
        pyatspi.STATE_ENABLED), "«Решить» to be enabled")

    compute_picture(app, main_window, 0, "calcopt", press_button=True)
    compute_picture(app, main_window, 1, "dcurve", press_button=False)
    compute_picture(app, main_window, 2, "model", press_button=True)

    open_menu_and_copy(app, "calcopt")
    read_help(app)
    check_summary(app, main_window)

    for key in ("main", "calcopt", "dcurve", "model", "summary"):
        frame = window(app, key)
        if frame is None:
            fail("window %s not on the bus" % WINDOWS[key])
            continue
        lines = []
        walk(frame, 0, lines)
        print("\n".join(lines), flush=True)
        print(flush=True)

    close_summary_by_escape(app)
    check_design_menu(main_window)
    cancel_save_dialog(app, main_window)
    save_design(app, main_window)

    # "Выход" of a simulation window closes it, and its picture is gone with it.
    frame = window(app, "calcopt")
    box = picture(frame)
    since = log.mark()
    press(frame, "Выход")
    wait_until(lambda: fresh(box).description in EMPTY_DESCRIPTIONS,
               "the closed window's picture to be described as empty")
    if not events_from(box, "object:property-change:accessible-description", since):
        fail("the emptied picture did not announce its new description")
    print("after «Выход»: «%s» — %s" % (box.name, box.description), flush=True)

    press(main_window, "Выход")
    pump(0.3)
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print("OK: every control named, every picture described, every change announced")
    return 0


if __name__ == "__main__":
    sys.exit(main())
