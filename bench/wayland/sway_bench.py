#!/usr/bin/env python3
"""grab on headless sway against grim, in one run: a region's release to its file, and the
rate of repeated whole-screen capture. Runs inside tests/wayland/sway_session.sh.
Usage: sway_bench.py GRAB VIRTUAL_POINTER [--tries N] [--seconds S]"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import tempfile
import time


def wait(condition, timeout=10.0):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise RuntimeError("timed out")
        time.sleep(0.001)


def tree_windows():
    tree = json.loads(subprocess.run(["swaymsg", "-r", "-t", "get_tree"], check=True,
                                     capture_output=True, text=True).stdout)
    found = []

    def walk(node):
        if node.get("type") in ("con", "floating_con") and not node.get("nodes"):
            found.append(node)
        for child in node.get("nodes", []) + node.get("floating_nodes", []):
            walk(child)
    walk(tree)
    return found


def window(field, value):
    return next((w for w in tree_windows() if w.get(field) == value), None)


class Grab:
    def __init__(self, binary, home, settings):
        os.makedirs(os.path.join(home, ".config/Vorlik"), exist_ok=True)
        with open(os.path.join(home, ".config/Vorlik/Vorlik_grab.ini"), "w") as f:
            f.write("[Form1]\nP=%s/\nChOp=0\n%s" % (os.path.join(home, "out"), settings))
        os.makedirs(os.path.join(home, "out"), exist_ok=True)
        self.out = os.path.join(home, "out")
        self.process = subprocess.Popen([binary], env=dict(os.environ, HOME=home),
                                        stderr=subprocess.DEVNULL)
        wait(lambda: (w := window("app_id", "grab")) is not None and w["focused"])

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


class Pointer:
    def __init__(self, binary):
        self.process = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, bufsize=1)

    def send(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        if self.process.stdout.readline().strip() != "ok":
            raise RuntimeError("pointer refused " + command)

    def move(self, x, y):
        self.send("move %d %d 1280 720" % (x, y))


def overlay_shown():
    w = window("name", "grab selection")
    return w is not None and w["visible"] and w.get("fullscreen_mode") == 1


def region_release_to_file(grab_binary, pointer, tries):
    home = tempfile.mkdtemp(prefix="grab-bench-")
    grab = Grab(grab_binary, home, "Check1=0\n")
    times = []
    try:
        for n in range(1, tries + 1):
            wait(lambda: (w := window("app_id", "grab")) is not None and w["focused"])
            subprocess.run(["wtype", "-k", "F9"], check=True)
            wait(overlay_shown)
            pointer.move(100, 100)
            pointer.send("down")
            for x, y in ((500, 400), (900, 700)):
                time.sleep(0.03)  # more than the selection's 20 ms between moves it takes
                pointer.move(x, y)
            time.sleep(0.03)
            path = os.path.join(grab.out, "Vorlik_Cap_%d.bmp" % n)
            start = time.monotonic()
            pointer.send("up")
            wait(lambda: os.path.exists(path))
            times.append(time.monotonic() - start)
            wait(lambda: not overlay_shown())
    finally:
        grab.stop()
        shutil.rmtree(home)
    return times


def grim_region_to_file(tries):
    folder = tempfile.mkdtemp(prefix="grim-bench-")
    times = []
    for n in range(tries):
        start = time.monotonic()
        subprocess.run(["grim", "-t", "ppm", "-g", "100,100 800x600",
                        os.path.join(folder, "%d.ppm" % n)], check=True)
        times.append(time.monotonic() - start)
    shutil.rmtree(folder)
    return times


def repeated_rate(grab_binary, seconds):
    home = tempfile.mkdtemp(prefix="grab-bench-")
    grab = Grab(grab_binary, home, "Check1=1\nText1=5\nOp0=true\n")
    try:
        subprocess.run(["wtype", "-M", "alt", "s", "-m", "alt"], check=True)
        wait(lambda: os.path.exists(os.path.join(grab.out, "Vorlik_Cap_1.bmp")))
        first = len(os.listdir(grab.out))
        time.sleep(seconds)
        files = len(os.listdir(grab.out)) - first
    finally:
        grab.stop()
        shutil.rmtree(home)
    return files / seconds


def grim_rate(seconds):
    folder = tempfile.mkdtemp(prefix="grim-bench-")
    count = 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        subprocess.run(["grim", "-t", "ppm", os.path.join(folder, "%d.ppm" % count)], check=True)
        count += 1
    shutil.rmtree(folder)
    return count / seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("grab")
    parser.add_argument("pointer")
    parser.add_argument("--tries", type=int, default=15)
    parser.add_argument("--seconds", type=float, default=5)
    args = parser.parse_args()
    pointer = Pointer(args.pointer)

    grab_times = region_release_to_file(args.grab, pointer, args.tries)
    grim_times = grim_region_to_file(args.tries)
    print("grab tries (ms):", " ".join("%.0f" % (t * 1000) for t in grab_times))
    grab_ms = statistics.median(grab_times) * 1000
    grim_ms = statistics.median(grim_times) * 1000
    print("region 800x600, release to file (median of %d): grab %.1f ms, grim %.1f ms, "
          "ratio %.2f" % (args.tries, grab_ms, grim_ms, grab_ms / grim_ms))

    grab_rate = repeated_rate(args.grab, args.seconds)
    grim_files = grim_rate(args.seconds)
    print("repeated whole screen 1280x720 at 5 ms for %g s: grab %.1f files/s, "
          "grim in a loop %.1f files/s, ratio %.2f"
          % (args.seconds, grab_rate, grim_files, grab_rate / grim_files))


if __name__ == "__main__":
    main()
