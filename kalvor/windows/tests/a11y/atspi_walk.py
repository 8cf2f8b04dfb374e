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
рисунок…» and «Сохранить данные…», and chooses «Копировать рисунок» with the keyboard;
last it closes the optimal control window, whose picture must say again that it is empty.
Exit status 0 when everything holds, 1 otherwise.
"""

import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

import pyatspi  # noqa: E402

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
}
EMPTY_DESCRIPTIONS = {
    "Рисунок пуст: график строится кнопкой «Рассчитать».",
    "Рисунок пуст.",
}
# Roles that only group other objects; every other object is something a user meets and needs
# a name for. A grouping object without children is not grouping anything and needs one too.
CONTAINER_ROLES = {pyatspi.ROLE_FILLER, pyatspi.ROLE_PANEL, pyatspi.ROLE_APPLICATION}

failures = []
events = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, flush=True)


def pump(seconds):
    """Lets libatspi deliver the events that have arrived, for the given time."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if time.monotonic() >= end:
            return
        time.sleep(0.02)


def wait_until(predicate, what, timeout=15.0):
    end = time.monotonic() + timeout
    while True:
        pump(0.05)
        try:
            result = predicate()
        except Exception:  # an object that is gone or not there yet
            result = None
        if result:
            return result
        if time.monotonic() > end:
            raise SystemExit("FAIL: timed out waiting for " + what)


def fresh(node):
    Atspi.Accessible.clear_cache(node)
    return node


def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def descendants(node):
    for child in children(node):
        if child is None:
            continue
        yield child
        yield from descendants(child)


def find(root, role, name):
    for node in descendants(root):
        if node.getRole() == role and node.name == name:
            return node
    return None


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        if app is not None and app.name == "Kalvor":
            return app
    return None


def window(app, key):
    """The window with the key's title; found also when it does not say it is a window, which
    the walk then reports."""
    for node in children(fresh(app)):
        if node is not None and node.name == WINDOWS[key]:
            return node
    return None


def text_of(node):
    text = fresh(node).queryText()
    return text.getText(0, text.characterCount)


def press(root, name):
    button = find(root, pyatspi.ROLE_PUSH_BUTTON, name)
    if button is None:
        raise SystemExit("FAIL: no button " + name)
    action = button.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("Press") if "Press" in names else 0)


def events_from(node, kind, since):
    return [e for e in events[since:] if e.type.startswith(kind) and e.source == node]


def on_event(event):
    events.append(event)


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
    since = len(events)
    choose_task(main_window, index)
    frame = wait_until(lambda: window(app, key), "the window " + WINDOWS[key])
    box = picture(frame)
    if box is None:
        fail("no picture in " + WINDOWS[key])
        return
    if press_button:
        since = len(events)
        before = fresh(box).description
        if before not in EMPTY_DESCRIPTIONS:
            fail("the picture of %s is not described as empty before computing: %s"
                 % (WINDOWS[key], before))
        press(frame, "Рассчитать")
        wait_until(lambda: find(frame, pyatspi.ROLE_PUSH_BUTTON, "Выход").getState().contains(
            pyatspi.STATE_SHOWING), "the computation of " + WINDOWS[key])
    wait_until(lambda: events_from(box, "object:property-change:accessible-description", since),
               "the description change of the picture of " + WINDOWS[key])
    wait_until(lambda: fresh(box).description not in EMPTY_DESCRIPTIONS,
               "the picture of %s to be described" % WINDOWS[key])


KEY_DOWN = 0xFF54
KEY_RETURN = 0xFF0D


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
    since = len(events)
    action.doAction(names.index("ShowMenu"))
    pump(0.3)

    def focused_item():
        pyatspi.Registry.generateKeyboardEvent(KEY_DOWN, None, pyatspi.KEY_SYM)
        pump(0.2)
        for event in events[since:]:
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
    for expected in ("Копировать рисунок", "Сохранить рисунок…", "Сохранить данные…"):
        if expected not in items:
            fail("the picture's menu has no item «%s» (%s)" % (expected, items))
    pyatspi.Registry.generateKeyboardEvent(KEY_RETURN, None, pyatspi.KEY_SYM)
    wait_until(lambda: not fresh(item).getState().contains(pyatspi.STATE_SHOWING),
               "the context menu to close")
    print("chosen with Return: «%s» in the menu of «%s»" % (item.name, box.name), flush=True)


def walk(node, depth, lines, top_level=True):
    node = fresh(node)
    role = node.getRole()
    name = node.name
    if top_level and depth == 0 and role != pyatspi.ROLE_FRAME:
        fail("window «%s» presented as %s, not as a frame" % (name, node.getRoleName()))
    if depth > 0 and role == pyatspi.ROLE_FRAME:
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
        walk(kid, depth + 1, lines, top_level)


def main():
    pyatspi.Registry.registerEventListener(
        on_event, "object:text-changed", "object:property-change:accessible-description",
        "object:state-changed:focused")
    app = wait_until(application, "Kalvor on the accessibility bus")
    main_window = wait_until(lambda: window(app, "main"), "the main window")

    since = len(events)
    press(main_window, "Вычислить ранг")
    check_results(main_window, ["Ранг управляемости", "Ранг наблюдаемости"], since,
                  "the rank test")
    since = len(events)
    press(main_window, "Вычислить ранг")
    check_results(main_window, ["Ранг управляемости", "Ранг наблюдаемости"], since,
                  "the same rank test again")
    since = len(events)
    press(main_window, "Вычислить")
    check_results(main_window, ["A11", "A12", "A22"], since, "the synthesis")
    wait_until(lambda: find(main_window, pyatspi.ROLE_PUSH_BUTTON, "Решить").getState().contains(
        pyatspi.STATE_ENABLED), "«Решить» to be enabled")

    compute_picture(app, main_window, 0, "calcopt", press_button=True)
    compute_picture(app, main_window, 1, "dcurve", press_button=False)
    compute_picture(app, main_window, 2, "model", press_button=True)

    open_menu_and_copy(app, "calcopt")

    for key in ("main", "calcopt", "dcurve", "model"):
        frame = window(app, key)
        if frame is None:
            fail("window %s not on the bus" % WINDOWS[key])
            continue
        lines = []
        walk(frame, 0, lines)
        print("\n".join(lines), flush=True)
        print(flush=True)

    # "Выход" of a simulation window closes it, and its picture is gone with it.
    frame = window(app, "calcopt")
    box = picture(frame)
    since = len(events)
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
