#!/usr/bin/python3
"""Meets the running Kalvor through the AT-SPI bus: optionally presses Ctrl+S in its main window
(through the X server), waits for its message box, checks the box's text, closes it with its
button and ends the program with «Выход». Exit status 0 when the box said exactly what it must.

Usage: hostile_start_client.py EXPECTED_TEXT [save]
"""

import os
import subprocess
import sys

# The AT-SPI helpers that the walks of the windows' tests use too.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "windows", "tests", "a11y"))
import pyatspi  # noqa: E402
from atspi_client import application, children, descendants, pump  # noqa: E402
from atspi_client import press as press_button  # noqa: E402
from atspi_client import wait_until as wait_for  # noqa: E402


def wait_until(predicate, what, timeout=40.0):
    """A guard against a program that waits for ever, not a measure of its speed."""
    return wait_for(predicate, what, timeout)


def top_level(app, role, name):
    """The window of that role and title; the main window of an opened design is titled
    "FILE — Kalvor"."""
    for node in children(app, refresh=True):
        if node is not None and node.getRole() == role and (
                node.name == name or node.name.endswith(" — " + name)):
            return node
    return None


def press(root, name):
    press_button(root, name, refresh=True)


def box_text(alert):
    """The texts of the box's labels (its icon has none)."""
    return [n.name for n in descendants(alert, refresh=True)
            if n.getRole() == pyatspi.ROLE_LABEL and n.name]


def main():
    expected = sys.argv[1]
    save = len(sys.argv) > 2 and sys.argv[2] == "save"
    app = wait_until(application, "Kalvor on the accessibility bus")
    main_window = wait_until(lambda: top_level(app, pyatspi.ROLE_FRAME, "Kalvor"),
                             "the main window")
    if save:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "(^| — )Kalvor$"],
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
    buttons = [n for n in descendants(alert, refresh=True)
               if n.getRole() == pyatspi.ROLE_PUSH_BUTTON]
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
