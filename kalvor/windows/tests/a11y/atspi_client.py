"""What the AT-SPI clients of the tests share: the main loop's pump, waits for a condition, the
tree of an application, its buttons and texts, and the event listener that is proven live
before the client acts.

A client imports it with this folder on its path (sys.path); it needs python3-pyatspi.
"""

import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

import pyatspi  # noqa: E402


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
    """The predicate's first true result, the events pumped meanwhile; the timeout guards
    against a program that waits for ever and is no measure of its speed."""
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
    """The node with its cached properties dropped, so that they are read from the program."""
    Atspi.Accessible.clear_cache(node)
    return node


def children(node, refresh=False):
    if refresh:
        fresh(node)
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def descendants(node, refresh=False):
    for child in children(node, refresh):
        if child is None:
            continue
        yield child
        yield from descendants(child, refresh)


def application(name="Kalvor"):
    """The application of that name on the bus, or None."""
    for app in children(pyatspi.Registry.getDesktop(0), refresh=True):
        if app is not None and app.name == name:
            return app
    return None


def find(root, role, name, refresh=False):
    for node in descendants(root, refresh):
        if node.getRole() == role and node.name == name:
            return node
    return None


def text_of(node):
    text = fresh(node).queryText()
    return text.getText(0, text.characterCount)


def press(root, name, refresh=False):
    """Presses the button of that name through its action."""
    button = find(root, pyatspi.ROLE_PUSH_BUTTON, name, refresh)
    if button is None:
        raise SystemExit("FAIL: no button " + name)
    action = button.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("Press") if "Press" in names else 0)


FOCUS_EVENT = "object:state-changed:focused"


class EventLog:
    """The events of the given kinds, in the order they arrive.

    A program learns of a new listener from the registry's signal and only then sends those
    events; a client that acts before that can miss what its action causes. The listener is
    therefore registered for the focus change last, and listen() returns only once a focus
    change that the client itself causes has come back: by then the program has read the whole
    list of registered events, the earlier kinds included, and the bus routes all of them here.
    """

    def __init__(self, *kinds):
        self.events = []
        self.kinds = [kind for kind in kinds if kind != FOCUS_EVENT] + [FOCUS_EVENT]
        self.keeps_focus = FOCUS_EVENT in kinds

    def _on_event(self, event):
        self.events.append(event)

    def listen(self, app, timeout=15.0):
        """Registers the listener and waits until it is live in the program: focuses the
        program's focusable controls in turn until the focus change of one is seen. Returns
        the number of focus changes made."""
        for kind in self.kinds:
            pyatspi.Registry.registerEventListener(self._on_event, kind)

        def controls():
            return [node for node in descendants(app, refresh=True)
                    if node.getRole() == pyatspi.ROLE_PUSH_BUTTON
                    and node.getState().contains(pyatspi.STATE_FOCUSABLE)
                    and node.getState().contains(pyatspi.STATE_SHOWING)]

        buttons = wait_until(controls, "a focusable button of the program")
        turns = [0]

        def focus_seen():
            since = len(self.events)
            # Two buttons in turn: one of them is not focused yet, so each grab changes focus.
            button = buttons[turns[0] % len(buttons)]
            turns[0] += 1
            button.queryComponent().grabFocus()
            pump(0.1)
            return any(e.type.startswith(FOCUS_EVENT) and e.detail1 == 1
                       for e in self.events[since:])

        wait_until(focus_seen, "the event listener to be live in the program", timeout)
        if not self.keeps_focus:
            self.events = [e for e in self.events if not e.type.startswith(FOCUS_EVENT)]
        return turns[0]

    def mark(self):
        """A position in the log: the events after it are those of what follows."""
        return len(self.events)

    def since(self, position, kind, source=None):
        return [e for e in self.events[position:] if e.type.startswith(kind)
                and (source is None or e.source == source)]
