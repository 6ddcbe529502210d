#!/usr/bin/python3
"""A desktop portal on the session bus for the tests: owns
org.freedesktop.portal.Desktop with the OpenURI interface, writes each
OpenFile / OpenURI call to a file as one JSON line (the file an OpenFile
handle names, the "ask" option) and answers the request with RESPONSE
(0 done, 1 cancelled, 2 failed). Prints "ready" once it owns the name.

    portal_standin.py OUT_FILE [RESPONSE]
"""
import json
import os
import sys

import dbus
import dbus.lowlevel
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
OPEN_URI = "org.freedesktop.portal.OpenURI"


class Portal(dbus.service.Object):
    def __init__(self, bus, out, response):
        super().__init__(bus, PATH)
        self.bus = bus
        self.out = out
        self.response = response

    def _answer(self, sender, options, record):
        with open(self.out, "a") as f:
            f.write(json.dumps(record) + "\n")
        token = str(options.get("handle_token", "t"))
        handle = f"{PATH}/request/{sender[1:].replace('.', '_')}/{token}"

        def respond():
            # Sent to the caller alone, as the real portal does.
            msg = dbus.lowlevel.SignalMessage(handle, "org.freedesktop.portal.Request", "Response")
            msg.append(dbus.UInt32(self.response), dbus.Dictionary({}, signature="sv"), signature="ua{sv}")
            msg.set_destination(sender)
            self.bus.send_message(msg)
            return False

        GLib.timeout_add(100, respond)
        return dbus.ObjectPath(handle)

    @dbus.service.method(OPEN_URI, in_signature="sha{sv}", out_signature="o", sender_keyword="sender")
    def OpenFile(self, parent, fd, options, sender=None):
        n = fd.take()
        try:
            target = os.readlink(f"/proc/self/fd/{n}")
        finally:
            os.close(n)
        return self._answer(sender, options, {"method": "OpenFile", "path": target,
                                              "ask": bool(options.get("ask", False))})

    @dbus.service.method(OPEN_URI, in_signature="ssa{sv}", out_signature="o", sender_keyword="sender")
    def OpenURI(self, parent, uri, options, sender=None):
        return self._answer(sender, options, {"method": "OpenURI", "uri": str(uri),
                                              "ask": bool(options.get("ask", False))})

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        if interface == OPEN_URI and prop == "version":
            return dbus.UInt32(4, variant_level=1)
        raise dbus.exceptions.DBusException("no such property",
                                            name="org.freedesktop.DBus.Error.InvalidArgs")


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)  # noqa: F841 (kept while the loop runs)
    Portal(bus, sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 0)
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
