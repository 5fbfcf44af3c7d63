#!/usr/bin/env python3
"""grab on headless sway against grim, in one run: a region's release to its file, and the
rate of repeated whole-screen capture. Runs inside tests/wayland/sway_session.sh.

Both programs write into one folder on a RAM file system (/dev/shm when there is one), so
the figures are the programs' and the display's, not those of a disk that others share;
grab's region file is synced before it is named, which costs nothing there. One more set of
region tries writes to the disk and times the same write and flush alone beside each.

Rounds alternate which program goes first, so a load that comes and goes falls on both; each
figure is the median of all tries with its range and the range of the rounds' ratios.
Usage: sway_bench.py GRAB VIRTUAL_POINTER [--rounds N] [--tries N] [--seconds S]"""
import argparse
import json
import os
import shutil
import statistics
import struct
import subprocess
import tempfile
import time

LAYOUT = (1280, 720)
REGION = (100, 100, 800, 600)  # x, y, width, height
INTERVAL_MS = 5


def wait(condition, timeout=15.0, step=0.0005):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise RuntimeError("timed out")
        time.sleep(step)


def bmp_size(width, height):
    return 54 + ((width * 3 + 3) // 4 * 4) * height


def whole_bmp(path, width, height):
    try:
        with open(path, "rb") as f:
            header = f.read(54)
        if len(header) < 54 or header[:2] != b"BM":
            return False
        w, h = struct.unpack_from("<ii", header, 18)
        return (w, abs(h)) == (width, height) and os.path.getsize(path) == bmp_size(width, height)
    except OSError:
        return False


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


def grab_focused():
    w = window("app_id", "grab")
    return w is not None and w["focused"]


def overlay_shown():
    w = window("name", "grab selection")
    return w is not None and w["visible"] and w.get("fullscreen_mode") == 1


def refresh_hz():
    outputs = json.loads(subprocess.run(["swaymsg", "-r", "-t", "get_outputs"], check=True,
                                        capture_output=True, text=True).stdout)
    return outputs[0]["current_mode"]["refresh"] / 1000.0


def screen_pixel(x, y):
    """The pixel at (x, y) as grim reads it: (r, g, b)."""
    ppm = subprocess.run(["grim", "-t", "ppm", "-g", "%d,%d 1x1" % (x, y), "-"], check=True,
                         capture_output=True).stdout
    return tuple(ppm[-3:])


def fresh_folder(parent, prefix):
    return tempfile.mkdtemp(prefix=prefix, dir=parent)


class Grab:
    def __init__(self, binary, parent, out, settings):
        self.home = fresh_folder(parent, "grab-bench-home-")
        os.makedirs(os.path.join(self.home, ".config/Vorlik"))
        with open(os.path.join(self.home, ".config/Vorlik/Vorlik_grab.ini"), "w") as f:
            f.write("[Form1]\nP=%s/\nChOp=0\n%s" % (out, settings))
        self.process = subprocess.Popen([binary], env=dict(os.environ, HOME=self.home),
                                        stderr=subprocess.DEVNULL)
        wait(grab_focused, 30)

    def stop(self):
        self.process.terminate()
        self.process.wait(10)
        shutil.rmtree(self.home, ignore_errors=True)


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
        self.send("move %d %d %d %d" % (x, y, LAYOUT[0], LAYOUT[1]))


def outlined_to(right, bottom):
    """Whether the red outline's right edge runs one pixel right of the region's."""
    return screen_pixel(right, (REGION[1] + bottom) // 2) == (255, 0, 0)


def drag_region(pointer):
    """Presses at the region's corner and drags until the overlay outlines the region: a move
    that comes within 20 ms of the last one taken is skipped by the selection."""
    x, y, width, height = REGION
    pointer.move(x, y)
    pointer.send("down")
    pointer.move(x + width // 2, y + height // 2)
    deadline = time.monotonic() + 15
    aside = 1
    while True:
        time.sleep(0.025)
        pointer.move(x + width, y + height)
        try:
            wait(lambda: outlined_to(x + width, y + height), 1.0, 0.01)
            return
        except RuntimeError:
            if time.monotonic() > deadline:
                raise RuntimeError("the selection never outlined the region")
            time.sleep(0.025)
            pointer.move(x + width + aside, y + height)


def grab_region_tries(grab, out, pointer, tries, first_number, flush_floor=False):
    """Release-to-file times (s) of whole region files, how many tries failed, and the
    times of writing and flushing the same bytes alone in the same folder."""
    times, floors, failed = [], [], 0
    for n in range(first_number, first_number + tries):
        wait(grab_focused)
        subprocess.run(["wtype", "-k", "F9"], check=True)
        wait(overlay_shown)
        drag_region(pointer)
        path = os.path.join(out, "Vorlik_Cap_%d.bmp" % n)
        start = time.monotonic()
        pointer.send("up")
        try:
            wait(lambda: os.path.exists(path), 10)
        except RuntimeError:
            failed += 1
            continue
        elapsed = time.monotonic() - start
        wait(lambda: not overlay_shown())
        if whole_bmp(path, REGION[2], REGION[3]):
            times.append(elapsed)
        else:
            failed += 1
        os.remove(path)
        if flush_floor:
            floors.append(write_and_flush(out, bmp_size(REGION[2], REGION[3])))
    return times, failed, floors


def write_and_flush(folder, size):
    data = os.urandom(size)
    path = os.path.join(folder, "floor.bin")
    start = time.monotonic()
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
    os.write(fd, data)
    os.fdatasync(fd)
    os.close(fd)
    elapsed = time.monotonic() - start
    os.remove(path)
    return elapsed


def grim_region_tries(out, tries):
    times = []
    x, y, width, height = REGION
    for n in range(tries):
        path = os.path.join(out, "grim-%d.ppm" % n)
        start = time.monotonic()
        subprocess.run(["grim", "-t", "ppm", "-g", "%d,%d %dx%d" % (x, y, width, height), path],
                       check=True)
        times.append(time.monotonic() - start)
        os.remove(path)
    return times


class FileCount:
    """Counts the files that come into a folder, checks each is whole and takes it away, so
    a RAM folder stays small; numbers tells which capture numbers came."""

    def __init__(self, folder, whole):
        self.folder = folder
        self.whole = whole
        self.count = 0
        self.broken = 0
        self.numbers = []

    def take(self):
        for name in os.listdir(self.folder):
            path = os.path.join(self.folder, name)
            if name.startswith("."):
                continue
            self.count += 1
            if not self.whole(path):
                self.broken += 1
            if name.startswith("Vorlik_Cap_"):
                self.numbers.append(int(name[len("Vorlik_Cap_"):-len(".bmp")]))
            os.remove(path)


def grab_repeated_rate(binary, parent, seconds):
    out = fresh_folder(parent, "grab-bench-out-")
    grab = Grab(binary, parent, out, "Check1=1\nText1=%d\nOp0=true\n" % INTERVAL_MS)
    files = FileCount(out, lambda path: whole_bmp(path, *LAYOUT))
    try:
        subprocess.run(["wtype", "-M", "alt", "s", "-m", "alt"], check=True)
        wait(lambda: os.listdir(out), 10, 0.001)
        start = time.monotonic()
        files.take()
        first = files.count
        while time.monotonic() < start + seconds:
            time.sleep(0.02)
            files.take()
        counted = files.count - first
        elapsed = time.monotonic() - start
    finally:
        grab.stop()
    files.take()
    shutil.rmtree(out)
    numbers = sorted(files.numbers)
    gaps = numbers != list(range(1, len(numbers) + 1))
    return counted / elapsed, files.count, files.broken, gaps


def grim_repeated_rate(parent, seconds):
    out = fresh_folder(parent, "grim-bench-out-")
    count = 0
    start = time.monotonic()
    while time.monotonic() < start + seconds:
        subprocess.run(["grim", "-t", "ppm", os.path.join(out, "%d.ppm" % count)], check=True)
        os.remove(os.path.join(out, "%d.ppm" % count))
        count += 1
    rate = count / (time.monotonic() - start)
    shutil.rmtree(out)
    return rate


def spread(values, unit, scale=1.0):
    values = [v * scale for v in values]
    return "median %.1f %s (min %.1f, max %.1f, n=%d)" % (
        statistics.median(values), unit, min(values), max(values), len(values))


def ratio_line(name, round_ratios, overall):
    return "  ratio %s: %.2f (rounds %.2f-%.2f)" % (
        name, overall, min(round_ratios), max(round_ratios))


def ram_folder():
    for candidate in ("/dev/shm", None):
        try:
            return fresh_folder(candidate, "grab-bench-"), candidate or tempfile.gettempdir()
        except OSError:
            continue
    raise RuntimeError("no folder to write into")


def region_rounds(args, parent, pointer):
    out = fresh_folder(parent, "grab-bench-region-")
    grab = Grab(args.grab, parent, out, "Check1=0\n")
    grab_all, grim_all, ratios, failed = [], [], [], 0
    number = 1
    try:
        for round_index in range(args.rounds):
            def grab_round():
                nonlocal number, failed
                times, lost, _ = grab_region_tries(grab, out, pointer, args.tries, number)
                number += args.tries
                failed += lost
                return times
            if round_index % 2 == 0:
                grab_times = grab_round()
                grim_times = grim_region_tries(out, args.tries)
            else:
                grim_times = grim_region_tries(out, args.tries)
                grab_times = grab_round()
            grab_all += grab_times
            grim_all += grim_times
            if grab_times:
                ratios.append(statistics.median(grab_times) / statistics.median(grim_times))
        # The same path with the file on the disk, synced before it is named as always.
        disk = tempfile.mkdtemp(prefix="grab-bench-disk-")
        grab.stop()
        grab = Grab(args.grab, parent, disk, "Check1=0\n")
        disk_times, disk_failed, floors = grab_region_tries(grab, disk, pointer, args.tries, 1,
                                                            flush_floor=True)
        shutil.rmtree(disk)
    finally:
        grab.stop()
        shutil.rmtree(out)
    print("region %dx%d, left-button release to a whole file, %d rounds x %d tries:"
          % (REGION[2], REGION[3], args.rounds, args.tries))
    print("  grab: " + spread(grab_all, "ms", 1000) + (", %d tries failed" % failed))
    print("  grim -g (process start to file): " + spread(grim_all, "ms", 1000))
    if ratios:
        print(ratio_line("grab / grim", ratios,
                         statistics.median(grab_all) / statistics.median(grim_all)))
    if disk_times:
        print("  grab on the disk (%s), synced: %s, %d failed; the same write and flush "
              "alone: %s" % (tempfile.gettempdir(), spread(disk_times, "ms", 1000), disk_failed,
                             spread(floors, "ms", 1000)))


def repeated_rounds(args, parent):
    grab_rates, grim_rates, ratios = [], [], []
    files = broken = 0
    gaps = False
    for round_index in range(args.rounds):
        if round_index % 2 == 0:
            rate, made, bad, gap = grab_repeated_rate(args.grab, parent, args.seconds)
            grim = grim_repeated_rate(parent, args.seconds)
        else:
            grim = grim_repeated_rate(parent, args.seconds)
            rate, made, bad, gap = grab_repeated_rate(args.grab, parent, args.seconds)
        grab_rates.append(rate)
        grim_rates.append(grim)
        ratios.append(rate / grim)
        files += made
        broken += bad
        gaps |= gap
    print("repeated whole screen %dx%d, grab at %d ms against grim in a loop, %d rounds of "
          "%g s (the output refreshes at %.0f Hz):"
          % (LAYOUT[0], LAYOUT[1], INTERVAL_MS, args.rounds, args.seconds, refresh_hz()))
    print("  grab: %s; %d files, %d not whole, numbers %s"
          % (spread(grab_rates, "files/s"), files, broken,
             "with gaps" if gaps else "without gaps"))
    print("  grim: " + spread(grim_rates, "files/s"))
    print(ratio_line("grab / grim", ratios,
                     statistics.median(grab_rates) / statistics.median(grim_rates)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("grab")
    parser.add_argument("pointer")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--tries", type=int, default=9)
    parser.add_argument("--seconds", type=float, default=3)
    args = parser.parse_args()
    parent, where = ram_folder()
    print("files in %s; load average %s" % (where, " ".join(
        open("/proc/loadavg").read().split()[:3])))
    pointer = Pointer(args.pointer)
    try:
        region_rounds(args, parent, pointer)
        repeated_rounds(args, parent)
    finally:
        shutil.rmtree(parent)


if __name__ == "__main__":
    main()
