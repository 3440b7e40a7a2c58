#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A stand-in for the desktop portal's file chooser on a (private) session bus.

portal_standin.py MODE [URI...]: owns org.freedesktop.portal.Desktop and answers
FileChooser.OpenFile and SaveFile as MODE says: "answer" (the request object, then
its Response 0 with URI... as "uris"), "cancel" (Response 1), "fail" (Response 2),
"error" (the call is refused with an error) or "silent" (the call is never answered).
Each call is printed as one line: METHOD title=... multiple=... folder=... name=...
filters=NAME:GLOB,GLOB;... , then "ready" once the name is owned.
"""
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

MODE = sys.argv[1]
URIS = sys.argv[2:]
CODES = {"answer": 0, "cancel": 1, "fail": 2}


class Request(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, response, results):
        pass


class Chooser(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.bus = bus
        self.requests = []

    def answer(self, method, title, options, sender, ok, err):
        folder = bytes(options.get("current_folder", b"")).rstrip(b"\0").decode()
        filters = ";".join(
            str(name) + ":" + ",".join(str(glob) for _, glob in globs)
            for name, globs in options.get("filters", []))
        print(f"{method} title={title} multiple={bool(options.get('multiple', False))} "
              f"folder={folder} name={options.get('current_name', '')} filters={filters}",
              flush=True)
        if MODE == "silent":
            return
        if MODE == "error":
            err(dbus.exceptions.DBusException("no chooser here",
                                              name="org.freedesktop.DBus.Error.Failed"))
            return
        token = str(options.get("handle_token", "t"))
        path = ("/org/freedesktop/portal/desktop/request/" + sender[1:].replace(".", "_") +
                "/" + token)
        request = Request(self.bus, path)
        self.requests.append(request)
        ok(dbus.ObjectPath(path))

        def respond():
            request.Response(dbus.UInt32(CODES[MODE]),
                             {"uris": dbus.Array(URIS, signature="s")})
            return False
        GLib.timeout_add(30, respond)

    @dbus.service.method("org.freedesktop.portal.FileChooser", in_signature="ssa{sv}",
                         out_signature="o", sender_keyword="sender",
                         async_callbacks=("ok", "err"))
    def OpenFile(self, parent, title, options, sender=None, ok=None, err=None):
        self.answer("OpenFile", title, options, sender, ok, err)

    @dbus.service.method("org.freedesktop.portal.FileChooser", in_signature="ssa{sv}",
                         out_signature="o", sender_keyword="sender",
                         async_callbacks=("ok", "err"))
    def SaveFile(self, parent, title, options, sender=None, ok=None, err=None):
        self.answer("SaveFile", title, options, sender, ok, err)


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
session = dbus.SessionBus()
owned = dbus.service.BusName("org.freedesktop.portal.Desktop", session)
chooser = Chooser(session)
print("ready", flush=True)
GLib.MainLoop().run()
