#!/usr/bin/python3
"""Drives a headless mutter for tests through its own D-Bus interfaces: pictures of the monitor
from mutter's ScreenCast (one stream kept open and read by GStreamer's pipewiresrc), pointer and
keys through its RemoteDesktop. Commands, one a line on stdin, each answered by one line "ok" or
"error: ...":
  shot PATH      the monitor now, as a binary PPM file
  move X Y       the pointer to X, Y of the monitor
  press / release  the left button
  key KEYSYM...  keys pressed in order, then released the other way round (X keysym numbers),
                 as "key 0xffe9 0x73" types Alt+S
"""
import sys
import time

import dbus
import gi
from dbus.mainloop.glib import DBusGMainLoop

gi.require_version("Gst", "1.0")
from gi.repository import GLib, Gst  # noqa: E402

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


class Frames:
    """The monitor's stream, open for the whole run: mutter sends a frame whenever the screen
    changes, so the last one is the screen now. A shot costs no new stream, no new process."""

    def __init__(self, node):
        Gst.init(None)
        self.pipeline = Gst.parse_launch(
            "pipewiresrc path=%d always-copy=true ! videoconvert ! video/x-raw,format=RGB ! "
            "fakesink name=sink sync=false enable-last-sample=true" % node)
        self.sink = self.pipeline.get_by_name("sink")
        self.pipeline.set_state(Gst.State.PLAYING)

    def save(self, path):
        deadline = time.monotonic() + 60
        sample = self.sink.get_property("last-sample")
        while sample is None and time.monotonic() < deadline:
            time.sleep(0.02)
            sample = self.sink.get_property("last-sample")
        if sample is None:
            raise RuntimeError("mutter sent no frame")
        shape = sample.get_caps().get_structure(0)
        width, height = shape.get_value("width"), shape.get_value("height")
        stride = (width * 3 + 3) & ~3  # GStreamer's rows of packed RGB start on 4 bytes
        buffer = sample.get_buffer()
        ok, mapped = buffer.map(Gst.MapFlags.READ)
        if not ok:
            raise RuntimeError("the frame cannot be read")
        try:
            data = mapped.data
            rows = b"".join(data[y * stride:y * stride + width * 3] for y in range(height))
        finally:
            buffer.unmap(mapped)
        with open(path, "wb") as file:
            file.write(b"P6\n%d %d\n255\n" % (width, height) + rows)


def main():
    rd_session, stream_path, node = start()
    frames = Frames(node)
    print("ready", flush=True)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        try:
            if words[0] == "shot":
                frames.save(words[1])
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
