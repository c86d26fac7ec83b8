#!/usr/bin/env python3
"""The console as a screen reader meets it, over the real AT-SPI bus.

usage: console_reader.py CONSOLE SIM WORK

Starts the console in WORK/run with no terminal on its port, then:
- walks the whole tree: the window's role and name, every focusable control named, the
  notebook a page-tab list of four named tabs with the shown one selected, and each page's
  controls as the table below names them; the pages' accelerators, Ctrl+Tab and
  Ctrl+Shift+Tab (xdotool) move the focus to the new page's tab;
- opens the port with no terminal there: the error box is an alert with its text, and after
  it the status line announces the error; a command on the closed link announces its
  failure; then, with the simulator serving the port, the opening and a command announce
  their success; a card at the simulator, read online, is announced on the event labels; the
  framework's error report is an alert with its text.
Buttons are pressed through their accessible actions, as a screen reader does.
"""
import os
import subprocess
import sys

from atspi_helpers import (Atspi, EventLog, application_of, children, fail, find, has_state,
                           name, press, pump, role, spoken, text_of, wait_for, walk)

console_path, sim_path, work = map(os.path.abspath, sys.argv[1:4])

# The kinds of control an operator reaches with the keyboard.
CONTROLS = {"push button", "spin button", "text", "combo box", "check box"}

TITLE = "Telvar, S.L. Ejemplo de Aplicación Online (Usando DLL de 32bits)"

# (role, name, description or None) of the controls outside the notebook.
AROUND_PAGES = [
    ("push button", "Inicializar pto. Serie", None),
    ("push button", "Cerrar pto. Serie", None),
    ("push button", "Activa Lectura", None),
    ("push button", "Salir", None),
    ("push button", "Configurar Puerto", None),
    ("status bar", "Estado:", None),
    ("panel", "Dato Recibido: De:", None),
]

# Each page's controls: (role, name, description or None). Names are the labels the
# sighted operator reads beside each control.
PAGES = {
    "Configuración": [
        ("panel", "Configuración General - será enviado por el comando 100", None),
        ("spin button", "Byte 0 - modo de operación: 0 - Off line 1 - On line", None),
        ("spin button", "Byte 4 - tiempo de accionamiento: Tiempo (1 a 30 segundos)", None),
        ("spin button", "Byte 6 - tipo de lector: 0 - código de barras 1 - proximidad o magnético",
         "2- magnetico 3- Wiegand"),
        ("spin button", "Byte 14 - número de dígitos 4 a 14 dígitos", "para código de barras"),
        ("push button", "Enviar Configuración General", None),
        ("panel", "Configuración del Puerto", None),
        ("spin button", "Puerto Serie (1 a 10)", None),
        ("combo box", "Velocidaddel Puerto", None),
        ("spin button", "Nº Kavro (1-34)", None),
        ("push button", "Aceptar", None),
        ("push button", "Cancelar", None),
    ],
    "Mensajes": [
        ("panel", "Mensaje - enviado por comando 104", None),
        ("text", "Mensaje Patrón, Linea 1", "(máx. 16)"),
        ("text", "Mensaje Patrón, Linea 2", "(máx. 16)"),
        ("text", "Mensaje Patrón, Tiempo", "(fijo)"),
        ("text", "Mensaje Temporizado, Linea 1", "(máx. 16)"),
        ("text", "Mensaje Temporizado, Linea 2", "(máx. 16)"),
        ("text", "Mensaje Temporizado, Tiempo", "(1 a 30)"),
        ("check box", "Linea 1 Fecha y Hora", None),
        ("push button", "Envia Mensaje Patrón", None),
        ("push button", "Envia Mensaje Temporizado", None),
    ],
    "Entradas": [
        ("panel", "Configuración de Entradas - enviado por el comando 107", None),
        ("spin button", "Byte 0 - número de dígitos para el teclado (0 a 20):", None),
        ("spin button", "Byte 1 - eco en display (0 - no, 1 - sin, 2 - eco asteriscos):", None),
        ("spin button", "Byte 2 - Habilita Entradas:",
         "0 - no acepta entrada, 1 - solo teclado, 2 - solo lector 1, 3 - solo lector 2, "
         "4 - teclado y lector 1, 5 - teclado e lector 2, 6 - lector 1 e lector 2, "
         "7 - teclado, lector 1 e lector 2, 8 - sensor da torniquete"),
        ("spin button",
         "Byte 3 - Tempo máximo para entrada via teclado (segundos, 1 a 30):", None),
        ("spin button", "Byte 4 - Posición del cursor para entrada via teclado (1 a 32):", None),
        ("push button", "Envia Configuración de las Entradas", None),
    ],
    "Otros": [
        ("push button", "Bip Corto - Comando 8", None),
        ("push button", "Acciona Relé 1 - Comando 1", None),
        ("push button", "Acciona Relé 2 - Comando 2", None),
    ],
}


def labels_of(obj):
    """The names of the labels that an object is labelled by."""
    return [name(relation.get_target(i)) for relation in obj.get_relation_set()
            if relation.get_relation_type() == Atspi.RelationType.LABELLED_BY
            for i in range(relation.get_n_targets())]


def check_controls(root, expected, where):
    found = {}
    for obj in walk(root):
        found.setdefault((role(obj), name(obj)), obj)
        # Qt names a combo box on Linux by its value, its label by relation, as Orca reads it.
        if role(obj) == "combo box":
            for label in labels_of(obj):
                found.setdefault((role(obj), label), obj)
    for role_name, object_name, description in expected:
        obj = found.get((role_name, object_name))
        if obj is None:
            fail("%s: no %s named %r; there are %s" % (where, role_name, object_name,
                                                     sorted(k for k in found if k[1])))
        if description is not None and spoken(obj.get_description()) != description:
            fail("%s: %r is described %r, not %r" % (where, object_name,
                                                    obj.get_description(), description))


def check_tree(app):
    windows = [w for w in children(app)]
    frames = [w for w in windows if role(w) == "frame"]
    if len(frames) != 1 or name(frames[0]) != TITLE:
        fail("the window is not one frame named by its title: %s"
             % [(role(w), name(w)) for w in windows])
    window = frames[0]

    unnamed = [role(o) for o in walk(window)
               if has_state(o, Atspi.StateType.FOCUSABLE) and not name(o)]
    if unnamed:
        fail("focusable controls without a name: %s" % unnamed)

    lists = [o for o in walk(window) if role(o) == "page tab list"]
    if len(lists) != 1:
        fail("%d page tab lists" % len(lists))
    tabs = list(children(lists[0]))
    if [role(t) for t in tabs] != ["page tab"] * 4 or [name(t) for t in tabs] != list(PAGES):
        fail("the page tabs are %s" % [(role(t), name(t)) for t in tabs])
    selected = [name(t) for t in tabs if has_state(t, Atspi.StateType.SELECTED)]
    if selected != ["Configuración"] or name(lists[0]) != "Configuración":
        fail("selected %s, list named %r" % (selected, name(lists[0])))

    check_controls(window, AROUND_PAGES, "window")
    for tab in tabs:
        check_controls(tab, PAGES[name(tab)], "page " + name(tab))
        # No two controls of a page share a name: the operator tells them apart by ear.
        names = [name(o) for o in walk(tab) if role(o) in CONTROLS]
        twice = {n for n in names if names.count(n) > 1}
        if twice:
            fail("page %s: names used twice: %s" % (name(tab), twice))
    return window, lists[0], tabs


def announced(events, what, text, panel):
    """The new text of a notification in `panel`: inserted as text, and the notification
    shown (which is what Orca speaks)."""
    def in_panel(obj):
        parent = obj.get_parent()
        return role(obj) == "notification" and parent is not None and panel(parent)

    insert = events.wait(what + " to announce %r" % text,
                         lambda kind, obj, data: kind == "object:text-changed:insert"
                         and spoken(data) == spoken(text) and in_panel(obj))
    after = events.events[events.events.index(insert):]
    if not any(kind == "object:state-changed:showing" and obj == insert[1]
               for kind, obj, _ in after):
        events.wait(what + " to show %r" % text,
                    lambda kind, obj, data: kind == "object:state-changed:showing"
                    and obj == insert[1])


def status_change(events, text):
    announced(events, "the status line", text, lambda parent: role(parent) == "status bar")


os.makedirs(os.path.join(work, "run"), exist_ok=True)
console = subprocess.Popen([console_path], cwd=os.path.join(work, "run"),
                           stdout=open(os.path.join(work, "console.log"), "w"),
                           stderr=subprocess.STDOUT)
sim = None
try:
    app = application_of(console.pid)
    window, page_list, tabs = wait_for("the whole window on the bus",
                                       lambda: check_tree(application_of(console.pid)))
    events = EventLog(console.pid, ["object:text-changed:insert", "object:state-changed:showing",
                                    "object:property-change:accessible-name", "focus:"])
    print("tree: frame %r, %d page tabs, every focusable control named" % (TITLE, len(tabs)))

    # Pages turned from the keyboard: the focus goes to the new page's tab, which is read.
    window_id = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(console.pid)],
                               capture_output=True, text=True, check=True).stdout.split()[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", window_id], check=True)
    for key, page in (("alt+m", "Mensajes"), ("ctrl+Tab", "Entradas"),
                      ("ctrl+shift+Tab", "Mensajes"), ("alt+c", "Configuración")):
        events.clear()
        subprocess.run(["xdotool", "key", key], check=True)
        events.wait("%s to focus the tab %s" % (key, page),
                    lambda kind, obj, data, p=page: kind == "focus:" and role(obj) == "page tab"
                    and name(obj) == p)
    print("pages turned from the keyboard: the focus on each new page's tab")

    # Turning to a page through its tab's action: the list says which page is up.
    press(tabs[3])
    wait_for("the page Otros selected",
             lambda: has_state(tabs[3], Atspi.StateType.SELECTED)
             and not has_state(tabs[0], Atspi.StateType.SELECTED))
    events.wait("the list's new name", lambda kind, obj, data: kind.startswith(
        "object:property-change:accessible-name") and role(obj) == "page tab list"
        and name(obj) == "Otros")

    # The port with no terminal there: an alert with its text, then the status line.
    press(find(window, "push button", "Inicializar pto. Serie"))
    alert = wait_for("the error box", lambda: next(
        (w for w in children(application_of(console.pid)) if role(w) == "alert"), None))
    texts = [name(o) for o in walk(alert)]
    if name(alert) != "Error" or "Error inicializando el puerto!" not in texts:
        fail("the error box reads %r: %s" % (name(alert), texts))
    press(find(alert, "push button", "OK"))
    status_change(events, "Error inicializando el puerto!")
    print("error box: alert 'Error' reading 'Error inicializando el puerto!'; status announced")

    beep = find(window, "push button", "Bip Corto - Comando 8")
    press(beep)
    status_change(events, "Bip Corto: Puerto serie no fu\u00e9 inicializado!")
    print("failing command announced")

    sim = subprocess.Popen([sim_path, "--port", "3", "--terminals", "1", "--stay"],
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    if not sim.stdout.readline().startswith("serving COM3"):
        fail("the simulator did not serve COM3")
    press(find(window, "push button", "Inicializar pto. Serie"))
    status_change(events, "Puerto inicializado correctamente.")
    press(beep)
    status_change(events, "Bip Corto:  Envio OK!")
    print("opening and a succeeding command announced")

    press(find(window, "push button", "Activa Lectura"))
    status_change(events, "Timer Activado")
    sim.stdin.write("card 1 reader1 12345678\n")
    sim.stdin.flush()
    for label_text in ("12345678", "Lector 1 Entrada"):
        announced(events, "the event labels", label_text,
                  lambda parent: role(parent) == "panel" and name(parent) == "Dato Recibido: De:")
    print("card announced on the event labels")
    press(find(window, "push button", "Desativa Lectura"))
    status_change(events, "Timer Desactivado")

    # The framework's error report: an alert titled with the application's title.
    timed = find(window, "text", "Mensaje Temporizado, Tiempo")
    timed.get_editable_text_iface().set_text_contents("x")
    press(find(window, "push button", "Envia Mensaje Temporizado"))
    alert = wait_for("the error report", lambda: next(
        (w for w in children(application_of(console.pid)) if role(w) == "alert"), None))
    title, texts = name(alert), [name(o) for o in walk(alert)]
    if title != "Ejemplo de Aplicación Online" or "'x' is not a valid integer value." not in texts:
        fail("the error report reads %r: %s" % (title, texts))
    press(find(alert, "push button", "OK"))
    wait_for("the error report to close", lambda: not any(
        role(w) == "alert" for w in children(application_of(console.pid))))
    print("error report: alert %r reading %r" % (title, "'x' is not a valid integer value."))

    press(find(window, "push button", "Salir"))
    console.wait(timeout=20)
finally:
    if console.poll() is None:
        console.kill()
    if sim is not None:
        sim.kill()
print("ok")
