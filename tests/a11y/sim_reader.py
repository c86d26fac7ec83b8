#!/usr/bin/env python3
"""The simulator's window as a tester with a screen reader meets it, over the real AT-SPI
bus.

usage: sim_reader.py SIM WORK

Starts `kavro-sim --gui` for terminals 1 and 2 and walks its tree: the window a frame named
by its title, a page tab per terminal address, every focusable control named, each
terminal's inputs, keypad and display named as the table says, the display's two lines
readable as text. The "card at reader 1" button, pressed through its action, queues the
card (the simulator prints it) and the pending count's label announces the new count.
"""
import os
import subprocess
import sys

from atspi_helpers import (Atspi, EventLog, application_of, children, fail, find, has_state,
                           name, press, role, text_of, wait_for, walk)

sim_path, work = map(os.path.abspath, sys.argv[1:3])

# (role, name) in each terminal's page.
TERMINAL = [
    ("label", "Display"),
    ("text", "Card"),
    ("radio button", "Entry"),
    ("radio button", "Exit"),
    ("push button", "Card at reader 1"),
    ("push button", "Card at reader 2"),
    ("push button", "Turnstile entry"),
    ("push button", "Turnstile exit"),
    ("check box", "Silent"),
    ("filler", "Keypad"),
] + [("push button", "Key " + key) for key in "1234567890*#"]

# (role, name) below the terminals.
WINDOW = [("text", "Line traffic"), ("text", "Input line")]

sim = subprocess.Popen([sim_path, "--gui", "--port", "5", "--terminals", "1,2"],
                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
try:
    if not sim.stdout.readline().startswith("serving COM5"):
        fail("the simulator did not serve COM5")
    app = application_of(sim.pid)
    frames = wait_for("the window", lambda: [w for w in children(application_of(sim.pid))
                                             if role(w) == "frame"])
    window = frames[0]
    if not name(window).startswith("kavro-sim — COM5"):
        fail("the window is named %r" % name(window))
    unnamed = [role(o) for o in walk(window)
               if has_state(o, Atspi.StateType.FOCUSABLE) and not name(o)]
    if unnamed:
        fail("focusable controls without a name: %s" % unnamed)

    tabs = [o for o in walk(window) if role(o) == "page tab"]
    if [name(t) for t in tabs] != ["Terminal 1", "Terminal 2"]:
        fail("the terminals' tabs are %s" % [name(t) for t in tabs])
    pages = [o for o in walk(window) if name(o) in ("Terminal 1", "Terminal 2")
             and role(o) != "page tab" and role(o) != "page tab list"]
    if len(pages) != 2:
        fail("the terminals' pages are %s" % [(role(p), name(p)) for p in pages])
    for page in pages:
        found = {(role(o), name(o)) for o in walk(page)}
        missing = [pair for pair in TERMINAL if pair not in found]
        if missing:
            fail("%s lacks %s" % (name(page), missing))
    found = {(role(o), name(o)) for o in walk(window)}
    missing = [pair for pair in WINDOW if pair not in found]
    if missing:
        fail("the window lacks %s" % missing)

    display = find(pages[0], "label", "Display")
    text = text_of(display)
    if text is None or text.split("\n") != [" " * 16, " " * 16]:
        fail("the display reads %r" % text)
    print("tree: frame %r, tabs %s, every focusable control named; the display reads as text"
          % (name(window), [name(t) for t in tabs]))

    events = EventLog(sim.pid, ["object:property-change:accessible-name"])
    press(find(pages[0], "push button", "Card at reader 1"))
    line = sim.stdout.readline().strip()
    if line != "T1 event queued card reader1 entry 12345678":
        fail("the simulator printed %r" % line)
    events.wait("the pending count announced",
                lambda kind, obj, data: role(obj) == "label" and name(obj) == "Pending events: 1")
    print("card at reader 1 queued and announced")
finally:
    sim.terminate()
    sim.wait(timeout=20)
print("ok")
