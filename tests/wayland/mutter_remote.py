#!/usr/bin/python3
"""Drives a headless mutter for tests through its own D-Bus interfaces: pictures of the monitor
from mutter's ScreenCast (read by GStreamer's pipewiresrc), pointer and keys through its
RemoteDesktop. Commands, one a line on stdin, each answered by one line "ok" or "error: ...":
  shot PATH      the monitor now, as a PNG file
  move X Y       the pointer to X, Y of the monitor
  press / release  the left button
  key KEYSYM...  keys pressed in order, then released the other way round (X keysym numbers),
                 as "key 0xffe9 0x73" types Alt+S
"""
import subprocess
import sys

import dbus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

DBusGMainLoop(set_as_default=True)
BUS = dbus.SessionBus()
RD_NAME = "org.gnome.Mutter.RemoteDesktop"
SC_NAME = "org.gnome.Mutter.ScreenCast"
LEFT_BUTTON = 0x110


def interface(name, path, iface):
    return dbus.Interface(BUS.get_object(name, path), iface)


def start():
    rd = interface(RD_NAME, "/org/gnome/Mutter/RemoteDesktop", RD_NAME)
    rd_path = rd.CreateSession()
    rd_session = interface(RD_NAME, rd_path, RD_NAME + ".Session")
    session_id = BUS.get_object(RD_NAME, rd_path).Get(
        RD_NAME + ".Session", "SessionId", dbus_interface="org.freedesktop.DBus.Properties")
    sc = interface(SC_NAME, "/org/gnome/Mutter/ScreenCast", SC_NAME)
    sc_path = sc.CreateSession({"remote-desktop-session-id": session_id})
    sc_session = interface(SC_NAME, sc_path, SC_NAME + ".Session")
    stream_path = sc_session.RecordMonitor("", {"cursor-mode": dbus.UInt32(0)})
    nodes = []
    BUS.add_signal_receiver(lambda node: nodes.append(int(node)), "PipeWireStreamAdded",
                            SC_NAME + ".Stream", SC_NAME, stream_path)
    rd_session.Start()
    # The node id comes as a signal once the session runs.
    context = GLib.MainContext.default()
    deadline = GLib.get_monotonic_time() + 30_000_000
    while not nodes and GLib.get_monotonic_time() < deadline:
        context.iteration(True)
    if not nodes:
        raise RuntimeError("mutter gave no stream")
    return rd_session, stream_path, nodes[0]


def shot(node, path):
    subprocess.run(["gst-launch-1.0", "-q", "pipewiresrc", "path=%d" % node, "num-buffers=1",
                    "!", "videoconvert", "!", "pngenc", "!", "filesink", "location=" + path],
                   check=True, timeout=60, stdout=subprocess.DEVNULL)


def main():
    rd_session, stream_path, node = start()
    print("ready", flush=True)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        try:
            if words[0] == "shot":
                shot(node, words[1])
            elif words[0] == "move":
                rd_session.NotifyPointerMotionAbsolute(stream_path, float(words[1]),
                                                       float(words[2]))
            elif words[0] in ("press", "release"):
                rd_session.NotifyPointerButton(LEFT_BUTTON, words[0] == "press")
            elif words[0] == "key":
                keys = [dbus.UInt32(int(word, 0)) for word in words[1:]]
                for key in keys:
                    rd_session.NotifyKeyboardKeysym(key, True)
                for key in reversed(keys):
                    rd_session.NotifyKeyboardKeysym(key, False)
            else:
                raise ValueError("unknown command " + words[0])
            print("ok", flush=True)
        except Exception as failure:  # the test reads the reason
            print("error: %s" % failure, flush=True)


if __name__ == "__main__":
    main()
