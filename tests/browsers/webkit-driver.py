#!/usr/bin/python3
"""A WebKitGTK 4.1 view with default settings, driven over standard input and output: one JSON
command a line in, one JSON answer a line out. Run under an X display (xvfb-run).

  {"open": URL, "width": W, "height": H}   load a page; answers once it has finished loading
  {"call": BODY, "args": {...}}            run BODY as an async function of the args' names and
                                           answer with its value (as JSON) or its error
  {"key": NAME, "shift": false}            press and release a key (a GDK key name: Tab, Right)
  {"quit": true}

Uncaught errors and unhandled rejections of the page are kept in window.__zuErrors, installed
before any page script runs."""
import json
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import Gdk, GLib, Gtk, WebKit2  # noqa: E402

CATCH = """
window.__zuErrors = [];
window.addEventListener('error', function (e) { window.__zuErrors.push(String(e.message)); });
window.addEventListener('unhandledrejection', function (e) {
  window.__zuErrors.push('unhandled rejection: ' + String(e.reason && e.reason.message || e.reason));
});
"""

content = WebKit2.UserContentManager()
content.add_script(WebKit2.UserScript.new(CATCH, WebKit2.UserContentInjectedFrames.TOP_FRAME,
                                          WebKit2.UserScriptInjectionTime.START, None, None))
view = WebKit2.WebView.new_with_user_content_manager(content)
window = Gtk.Window()
window.add(view)
window.connect("delete-event", lambda *a: Gtk.main_quit())
pending = {"load": False}


def answer(value):
    sys.stdout.write(json.dumps(value) + "\n")
    sys.stdout.flush()


def on_load(v, event):
    if event == WebKit2.LoadEvent.FINISHED and pending["load"]:
        pending["load"] = False
        answer({"ok": True})


def on_failed(v, event, uri, error):
    if pending["load"]:
        pending["load"] = False
        answer({"error": "load failed: " + error.message})
    return True


view.connect("load-changed", on_load)
view.connect("load-failed", on_failed)


def variant(args):
    d = GLib.VariantDict.new(None)
    for k, v in args.items():
        d.insert_value(k, GLib.Variant("s", json.dumps(v)))
    return d.end()


def call(body, args):
    # The arguments go over as JSON strings, parsed again inside.
    names = list(args)
    prologue = "".join("%s = JSON.parse(%s);" % (n, n) for n in names)
    script = prologue + "return JSON.stringify(await (async () => {" + body + "})());"

    def done(v, result):
        try:
            value = v.call_async_javascript_function_finish(result)
            text = value.to_string() if value is not None and not value.is_undefined() else "null"
            answer({"value": json.loads(text) if text not in ("undefined", "") else None})
        except GLib.Error as e:
            answer({"error": e.message})

    view.call_async_javascript_function(script, -1, variant(args) if names else None, None, None, None, done)


def key(name, shift):
    keyval = Gdk.keyval_from_name(name)
    display = Gdk.Display.get_default()
    found, keys = Gdk.Keymap.get_for_display(display).get_entries_for_keyval(keyval)
    device = display.get_default_seat().get_keyboard()
    for kind in (Gdk.EventType.KEY_PRESS, Gdk.EventType.KEY_RELEASE):
        ev = Gdk.Event.new(kind)
        ev.key.window = view.get_window()
        ev.key.send_event = 1
        ev.key.time = Gtk.get_current_event_time()
        ev.key.keyval = keyval
        ev.key.state = Gdk.ModifierType.SHIFT_MASK if shift else 0
        if found and keys:
            ev.key.hardware_keycode = keys[0].keycode
        ev.set_device(device)
        Gtk.main_do_event(ev)
    # The key reaches the page through the web process: answer once a round trip has been made.
    call("return true;", {})


def command(line):
    try:
        c = json.loads(line)
    except ValueError as e:
        answer({"error": "bad command: %s" % e})
        return
    if "open" in c:
        window.set_default_size(int(c.get("width", 1000)), int(c.get("height", 700)))
        window.show_all()
        view.grab_focus()
        pending["load"] = True
        view.load_uri(c["open"])
    elif "call" in c:
        call(c["call"], c.get("args") or {})
    elif "key" in c:
        key(c["key"], bool(c.get("shift")))
    elif c.get("quit"):
        Gtk.main_quit()
    else:
        answer({"error": "unknown command"})


def readable(source, condition):
    line = sys.stdin.readline()
    if not line:
        Gtk.main_quit()
        return False
    if line.strip():
        command(line)
    return True


GLib.io_add_watch(sys.stdin, GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, readable)
Gtk.main()
