"""Reading an application over the AT-SPI bus as a screen reader does: its tree, the
objects' roles, names and states, their actions, and the events they send."""
import re
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def fail(message):
    print("FAIL:", message, file=sys.stderr)
    sys.exit(1)


def pump(seconds):
    """Serves the bus (events come in here) for about `seconds`."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.01)


def wait_for(what, test, timeout=20):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        result = test()
        if result:
            return result
        pump(0.05)
    fail("timed out waiting for " + what)


def spoken(text):
    """A name as a screen reader speaks it: runs of spaces are one pause."""
    return re.sub(r"\s+", " ", text or "").strip()


def role(obj):
    return obj.get_role_name()


def name(obj):
    return spoken(obj.get_name())


def has_state(obj, state):
    return obj.get_state_set().contains(state)


def children(obj):
    for i in range(obj.get_child_count()):
        child = obj.get_child_at_index(i)
        if child is not None:
            yield child


def walk(obj):
    yield obj
    for child in children(obj):
        yield from walk(child)


def application_of(pid, timeout=30):
    def find():
        desktop = Atspi.get_desktop(0)
        for app in children(desktop):
            try:
                if app.get_process_id() == pid and app.get_child_count() > 0:
                    return app
            except GLib.Error:
                pass
        return None

    return wait_for("process %d on the accessibility bus" % pid, find, timeout)


def find(root, role_name, object_name):
    for obj in walk(root):
        if role(obj) == role_name and name(obj) == object_name:
            return obj
    return None


def press(obj):
    """Carries out the object's first action (a button's press, a tab's switch)."""
    action = obj.get_action_iface()
    if action is None or action.get_n_actions() == 0:
        fail("%s %r has no action" % (role(obj), name(obj)))
    action.do_action(0)


def text_of(obj):
    text = obj.get_text_iface()
    return text.get_text(0, text.get_character_count()) if text else None


class EventLog:
    """Every event of the given kinds from process `pid`, as (kind, object, text)."""

    def __init__(self, pid, kinds):
        self.pid = pid
        self.events = []
        self.listener = Atspi.EventListener.new(self._on_event)
        for kind in kinds:
            self.listener.register(kind)

    def _on_event(self, event):
        try:
            if event.source.get_process_id() != self.pid:
                return
            data = event.any_data if isinstance(event.any_data, str) else None
            self.events.append((event.type, event.source, data))
        except GLib.Error:
            pass

    def clear(self):
        self.events = []

    def wait(self, what, match, timeout=20):
        return wait_for(what, lambda: next((e for e in self.events if match(*e)), None), timeout)
