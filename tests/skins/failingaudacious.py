# SPDX-License-Identifier: GPL-3.0-or-later
"""An Audacious on the session bus that fails where the real one cannot be made to: it takes
a skin (ConfigSet), says its classic GTK interface is on, and then, asked to make that
interface anew (PluginEnable), ends at once as a crash would ("crash") or never answers
("silent"); or, told to quit, its process ends while the bus still lists its name for a moment
("lingering": a child keeps its connection open, as a bus that has not yet seen it go, for
SECONDS, 1.5 unless given). Its environment is the test's player environment, so it counts as
the user's.

    python3 failingaudacious.py crash|silent|lingering [SECONDS]
"""
import os
import sys
import time

from gi.repository import Gio, GLib

NAME = "org.atheme.audacious"
INTERFACE = """
<node><interface name="org.atheme.audacious">
  <method name="Version"><arg type="s" direction="out"/></method>
  <method name="ConfigSet"><arg type="s"/><arg type="s"/><arg type="s"/></method>
  <method name="ConfigGet"><arg type="s"/><arg type="s"/><arg type="s" direction="out"/></method>
  <method name="PluginIsEnabled"><arg type="s"/><arg type="b" direction="out"/></method>
  <method name="PluginEnable"><arg type="s"/><arg type="b"/></method>
  <method name="Status"><arg type="s" direction="out"/></method>
  <method name="Quit"/>
</interface></node>
"""

mode = sys.argv[1]
LINGER_SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 1.5
print("started", flush=True)
config = {}
waiting = []  # calls left unanswered, kept so that they are never answered


def called(connection, sender, path, interface, method, parameters, invocation):
    args = parameters.unpack()
    if method == "Version":
        invocation.return_value(GLib.Variant("(s)", ("4.2",)))
    elif method == "ConfigSet":
        config[(args[0], args[1])] = args[2]
        invocation.return_value(None)
    elif method == "ConfigGet":
        invocation.return_value(GLib.Variant("(s)", (config.get((args[0], args[1]), ""),)))
    elif method == "PluginIsEnabled":
        if args[0] not in ("skins", "gtkui"):
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", "No such plugin")
        else:
            invocation.return_value(GLib.Variant("(b)", (args[0] == "skins",)))
    elif method == "PluginEnable":
        if mode == "crash":
            os._exit(1)
        waiting.append(invocation)
    elif method == "Status":
        invocation.return_value(GLib.Variant("(s)", ("stopped",)))
    elif method == "Quit":
        invocation.return_value(None)
        connection.flush_sync(None)
        if mode == "lingering" and os.fork() == 0:
            time.sleep(LINGER_SECONDS)
        os._exit(0)


bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
bus.register_object("/org/atheme/audacious", node.interfaces[0], called, None, None)
loop = GLib.MainLoop()
Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE, lambda *a: print("owned", flush=True),
                               lambda *a: loop.quit())
loop.run()
