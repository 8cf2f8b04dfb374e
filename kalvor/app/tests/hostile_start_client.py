#!/usr/bin/python3
"""Meets the running Kalvor through the AT-SPI bus: optionally presses Ctrl+S in its main window
(through the X server), waits for its message box, checks the box's text, closes it with its
button and ends the program with «Выход». Exit status 0 when the box said exactly what it must.

Usage: hostile_start_client.py EXPECTED_TEXT [save]
"""

import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

import pyatspi  # noqa: E402


def pump(seconds):
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if time.monotonic() >= end:
            return
        time.sleep(0.02)


def wait_until(predicate, what, timeout=40.0):
    """A guard against a program that waits for ever, not a measure of its speed."""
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


def children(node):
    Atspi.Accessible.clear_cache(node)
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def descendants(node):
    for child in children(node):
        if child is None:
            continue
        yield child
        yield from descendants(child)


def application():
    for app in children(pyatspi.Registry.getDesktop(0)):
        if app is not None and app.name == "Kalvor":
            return app
    return None


def top_level(app, role, name):
    for node in children(app):
        if node is not None and node.getRole() == role and node.name == name:
            return node
    return None


def press(root, name):
    button = next((n for n in descendants(root)
                   if n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == name), None)
    if button is None:
        raise SystemExit("FAIL: no button " + name)
    action = button.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("Press") if "Press" in names else 0)


def box_text(alert):
    """The texts of the box's labels (its icon has none)."""
    return [n.name for n in descendants(alert) if n.getRole() == pyatspi.ROLE_LABEL and n.name]


def main():
    expected = sys.argv[1]
    save = len(sys.argv) > 2 and sys.argv[2] == "save"
    app = wait_until(application, "Kalvor on the accessibility bus")
    main_window = wait_until(lambda: top_level(app, pyatspi.ROLE_FRAME, "Kalvor"),
                             "the main window")
    if save:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Kalvor$"],
                               capture_output=True, text=True, timeout=10).stdout.split()
        if not found:
            raise SystemExit("FAIL: the main window is not on the X server")
        subprocess.run(["xdotool", "windowactivate", "--sync", found[0]], check=True, timeout=10)
        wait_until(lambda: main_window.getState().contains(pyatspi.STATE_ACTIVE),
                   "the main window to be active")
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+s"], check=True, timeout=10)
    alert = wait_until(lambda: top_level(app, pyatspi.ROLE_ALERT, "Kalvor"), "the message box")
    texts = wait_until(lambda: box_text(alert), "the text of the message box")
    print("the box says: %s" % texts, flush=True)
    status = 0
    if texts != [expected]:
        print("FAIL: the box's text is not\n  %s" % expected, flush=True)
        status = 1
    buttons = [n for n in descendants(alert) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON]
    if len(buttons) != 1:
        raise SystemExit("FAIL: the box has %d buttons, not its one «OK»" % len(buttons))
    buttons[0].queryAction().doAction(0)
    wait_until(lambda: top_level(app, pyatspi.ROLE_ALERT, "Kalvor") is None,
               "the message box to close")
    press(main_window, "Выход")
    pump(0.3)
    return status


if __name__ == "__main__":
    sys.exit(main())
