#!/usr/bin/env python3
"""Times programs under wine64 from launch to their window being mapped and painted, and
measures the idle CPU of a running program. Run by run_startup_bench.sh on its display
(DISPLAY, WINEPREFIX and the Wine variables come from scripts/wine-gui.sh).

  startup_probe.py times ROUNDS NAME=EXE|TITLE|DX,DY|RRGGBB[|LOADER] ...
  startup_probe.py idle SECONDS NAME=EXE|TITLE|DX,DY|RRGGBB[|LOADER] ...

DX,DY is a point inside the window (from its top-left corner; negative counts from the
right or bottom edge) whose colour RRGGBB only the painted window has there. LOADER is the
Wine loader to launch with (default wine64). Every wait is bounded.

With MV_STARTUP_TRACE_DIR set, every measured launch writes its start-up trace
(MEMVAULT_STARTUP_TRACE) to NAME-ROUND.txt there, and the summary adds the phases' medians
against the first program's."""
import ctypes
import os
import statistics
import subprocess
import sys
import time

LOADER = "/usr/lib/wine/wine64"
MAP_LIMIT_S = 60.0
PAINT_LIMIT_S = 30.0
GONE_LIMIT_S = 15.0
TOLERANCE = 6  # per channel: the X server may dither nothing, but a skin may be scaled


class Screen:
    """Reads single pixels of the root window through Xlib (a few ms each)."""

    def __init__(self):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.c_void_p
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XGetPixel.restype = ctypes.c_ulong
        self.x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self.x.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(None)
        if not self.display:
            raise SystemExit("cannot open the display " + os.environ.get("DISPLAY", "(none)"))
        self.root = self.x.XDefaultRootWindow(self.display)

    def pixel(self, px, py):
        image = self.x.XGetImage(self.display, self.root, px, py, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return None
        value = self.x.XGetPixel(image, 0, 0)
        self.x.XDestroyImage(image)
        return (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF


class Program:
    def __init__(self, argument):
        name, rest = argument.split("=", 1)
        fields = rest.split("|")
        exe, title, point, colour = fields[:4]
        self.loader = fields[4] if len(fields) > 4 and fields[4] else LOADER
        self.name, self.exe, self.title = name, exe, title
        self.dx, self.dy = (int(v) for v in point.split(","))
        self.colour = tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4))
        # A window shown before the measured one (Memvault.exe's splash): when it appears
        # and goes, to split the start-up time.
        self.splash_title = os.environ.get("MV_STARTUP_SPLASH_TITLE", "") if name != "plain" else ""
        self.splash = [None, None]


def find_window(title):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title],
                         capture_output=True, text=True, timeout=20).stdout.split()
    return out[0] if out else None


def geometry(window):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                         capture_output=True, text=True, timeout=20).stdout
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def close_enough(a, b):
    return a is not None and all(abs(x - y) <= TOLERANCE for x, y in zip(a, b))


def trace_file(program, label):
    folder = os.environ.get("MV_STARTUP_TRACE_DIR", "")
    return os.path.join(folder, "%s-%s.txt" % (program.name, label)) if folder else None


def launch_until_painted(screen, program, trace=None):
    """Returns (process, seconds to mapped, seconds to painted); raises on a time-out."""
    environment = dict(os.environ)
    environment.pop("MEMVAULT_STARTUP_TRACE", None)
    if trace:
        if os.path.exists(trace):
            os.remove(trace)
        environment["MEMVAULT_STARTUP_TRACE"] = "Z:" + trace.replace("/", "\\")
    start = time.perf_counter()
    process = subprocess.Popen([program.loader, program.exe], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               cwd=os.path.dirname(program.exe), env=environment)
    window = None
    program.splash = [None, None]  # first seen, first seen gone
    while window is None:
        if time.perf_counter() - start > MAP_LIMIT_S or process.poll() is not None:
            stop(process, program)
            raise RuntimeError("%s: no visible window '%s'" % (program.name, program.title))
        if program.splash_title and program.splash[1] is None:
            seen = find_window(program.splash_title) is not None
            now = time.perf_counter() - start
            if seen and program.splash[0] is None:
                program.splash[0] = now
            elif not seen and program.splash[0] is not None:
                program.splash[1] = now
        window = find_window(program.title)
    mapped = time.perf_counter() - start
    wx, wy, width, height = geometry(window)
    px = wx + (program.dx if program.dx >= 0 else width + program.dx)
    py = wy + (program.dy if program.dy >= 0 else height + program.dy)
    while not close_enough(screen.pixel(px, py), program.colour):
        if time.perf_counter() - start > MAP_LIMIT_S + PAINT_LIMIT_S:
            got = screen.pixel(px, py)
            stop(process, program)
            raise RuntimeError("%s: pixel (%d,%d) is %s, not %s" % (program.name, px, py, got, program.colour))
        time.sleep(0.002)
    return process, mapped, time.perf_counter() - start


def stop(process, program):
    process.kill()
    try:
        process.wait(timeout=GONE_LIMIT_S)
    except subprocess.TimeoutExpired:
        pass
    limit = time.perf_counter() + GONE_LIMIT_S
    while find_window(program.title) is not None and time.perf_counter() < limit:
        time.sleep(0.05)
    # Whatever the program started (Memvault.exe starts Revive.exe) goes with the next
    # round's prefix state; give the server a moment to settle.
    time.sleep(0.5)


def times(rounds, programs):
    screen = Screen()
    results = {p.name: {"mapped": [], "painted": [], "splash_on": [], "splash_off": []} for p in programs}
    for p in programs:  # one unmeasured launch each: files into the page cache
        process, _, _ = launch_until_painted(screen, p)
        stop(process, p)
    for r in range(rounds):
        order = programs if r % 2 == 0 else list(reversed(programs))
        for p in order:
            process, mapped, painted = launch_until_painted(screen, p, trace_file(p, r + 1))
            stop(process, p)
            results[p.name]["mapped"].append(mapped)
            results[p.name]["painted"].append(painted)
            splash = ""
            if p.splash[0] is not None and p.splash[1] is not None:
                results[p.name]["splash_on"].append(p.splash[0])
                results[p.name]["splash_off"].append(p.splash[1])
                splash = "  (%s shown %.0f ms, gone %.0f ms)" % (p.splash_title, p.splash[0] * 1000, p.splash[1] * 1000)
            print("round %d %-10s mapped %7.0f ms  painted %7.0f ms%s" % (r + 1, p.name, mapped * 1000, painted * 1000,
                                                                          splash), flush=True)
    return results


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime (fields 14 and 15)


def prefix_server():
    """The wineserver of this prefix (other prefixes may have their own)."""
    prefix = os.environ.get("WINEPREFIX", "").encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                if b"wineserver" not in f.read():
                    continue
            with open("/proc/%s/environ" % entry, "rb") as f:
                if b"WINEPREFIX=" + prefix + b"\0" in f.read() + b"\0":
                    return int(entry)
        except OSError:
            continue
    return None


def idle(seconds, programs):
    screen = Screen()
    hz = os.sysconf("SC_CLK_TCK")
    server = prefix_server()
    for p in programs:
        process, _, painted = launch_until_painted(screen, p)
        time.sleep(3.0)  # let start-up work (timers, the splash's fading) end
        # The launched loader becomes the Windows process (same pid): its start-up CPU
        # shows that the right process is being read.
        before = cpu_ticks(process.pid)
        server_before = cpu_ticks(server) if server else 0
        start = time.perf_counter()
        time.sleep(seconds)
        used = cpu_ticks(process.pid) - before
        server_used = (cpu_ticks(server) - server_before) if server else 0
        wall = time.perf_counter() - start
        stop(process, p)
        print("idle %-10s %6.2f%% of one core (%d ticks in %.1f s; %d ticks until then); wineserver %6.2f%%" %
              (p.name, 100.0 * used / hz / wall, used, wall, before, 100.0 * server_used / hz / wall), flush=True)


def summary(results, programs, splash_ms):
    print()
    print("%-10s %12s %12s %12s %12s" % ("program", "best map ms", "median map", "best paint", "median paint"))
    for p in programs:
        r = results[p.name]
        print("%-10s %12.0f %12.0f %12.0f %12.0f" % (p.name, min(r["mapped"]) * 1000, statistics.median(r["mapped"]) * 1000,
                                                   min(r["painted"]) * 1000, statistics.median(r["painted"]) * 1000))
    for p in programs:
        r = results[p.name]
        if r["splash_on"]:
            on, off = statistics.median(r["splash_on"]), statistics.median(r["splash_off"])
            print("%s, medians: '%s' shown at %.0f ms, gone at %.0f ms (on screen %.0f ms), main window mapped "
                  "%.0f ms after it went" % (p.name, p.splash_title, on * 1000, off * 1000, (off - on) * 1000,
                                             (statistics.median(r["mapped"]) - off) * 1000))
    base = results[programs[0].name]["painted"]
    for p in programs[1:]:
        other = results[p.name]["painted"]
        for label, b, o in (("best", min(base), min(other)), ("median", statistics.median(base), statistics.median(other))):
            line = "%s / %s, %s: %.2fx raw" % (p.name, programs[0].name, label, o / b)
            if splash_ms:
                line += ", %.2fx without the %d ms of splash and delay (%.0f ms left)" % (
                    (o - splash_ms / 1000) / b, splash_ms, (o - splash_ms / 1000) * 1000)
            print(line)
    phases_summary(results, programs)


# The start-up phases, each from one trace step to another (the first step's time is counted
# from the process's creation). A step a program does not write leaves its phase out.
PHASES = [
    ("process start to WinMain", None, "entry point"),
    ("single-instance check", "entry point", "single instance checked"),
    ("records, drives, the loader's wait", "single instance checked", "junc.conf read"),
    ("junc.conf", "junc.conf read", "application"),
    ("COM apartment", "application", "COM apartment"),
    ("GDI+ start", "COM apartment", "GDI+ started"),
    ("main form", "GDI+ started", "main form created"),
    ("message box", "main form created", "message box created"),
    ("splash form", "message box created", "splash created"),
    ("to the splash's show", "skin pictures", "main form showing: splash"),
    # The pause of 500 ms also makes the main window's controls' windows.
    ("before the window (splash, 500 ms, size limit)", "main form showing: splash", "main window to show"),
    ("first paint", "main window to show", "main window painted"),
]


def read_trace(path):
    steps = {}
    try:
        with open(path, errors="replace") as f:
            for line in f:
                parts = line.split(" ms  ", 1)
                if len(parts) != 2:
                    continue
                step = parts[1].strip()
                if step.startswith("skin pictures:"):
                    # "skin pictures: N decoded, M copies, T ms"
                    words = step.replace(",", "").split()
                    steps["skin pictures"] = float(parts[0])
                    steps["skin decoded"] = float(words[2])
                    steps["skin copies"] = float(words[4])
                    steps["skin ms"] = float(words[6])
                    continue
                steps.setdefault(step, float(parts[0]))
    except OSError:
        return None
    return steps


def phases_summary(results, programs):
    if not os.environ.get("MV_STARTUP_TRACE_DIR"):
        return
    rounds = len(results[programs[0].name]["painted"])
    medians = {}
    for p in programs:
        traces = [t for t in (read_trace(trace_file(p, r + 1)) for r in range(rounds)) if t]
        values = {}
        for name, start, end in PHASES:
            spans = [t[end] - (t[start] if start else 0.0) for t in traces if end in t and (start is None or start in t)]
            if spans:
                values[name] = statistics.median(spans)
        for key in ("skin decoded", "skin copies", "skin ms"):
            found = [t[key] for t in traces if key in t]
            if found:
                values[key] = statistics.median(found)
        painted = [t["main window painted"] for t in traces if "main window painted" in t]
        if painted:
            values["traced total"] = statistics.median(painted)
        # Without the splash's own 3000 ms and the 500 ms after it: the rest of that phase
        # (the splash's show, the size limit) stays in.
        rest = [t["main window painted"] - (t["main window to show"] - t["main form showing: splash"]) +
                max(0.0, t["main window to show"] - t["main form showing: splash"] - 3500.0)
                for t in traces if "main window painted" in t and "main form showing: splash" in t]
        if rest:
            values["traced total without the splash's 3500 ms"] = statistics.median(rest)
        medians[p.name] = values
    base = medians[programs[0].name]
    base_total = base.get("traced total")
    print()
    print("phases, medians of %d traced launches (ms; ratio: to %s's same phase, else [share of its whole start])"
          % (rounds, programs[0].name))
    header = "%-48s %10s" % ("phase", programs[0].name)
    for p in programs[1:]:
        header += " %12s %8s" % (p.name, "ratio")
    print(header)
    for name, _, _ in PHASES + [("traced total", None, None), ("traced total without the splash's 3500 ms", None, None)]:
        row = "%-48s %10s" % (name, "%.1f" % base[name] if name in base else "-")
        shown = name in base
        for p in programs[1:]:
            value = medians[p.name].get(name)
            if value is None:
                row += " %12s %8s" % ("-", "")
                continue
            shown = True
            if name.startswith("traced total without") and base_total:
                ratio = "%.2fx" % (value / base_total)
            elif name in base and base[name] > 0:
                ratio = "%.2fx" % (value / base[name])
            elif base_total:
                ratio = "[%.2f]" % (value / base_total)
            else:
                ratio = ""
            row += " %12.1f %8s" % (value, ratio)
        if shown:
            print(row)
    for p in programs[1:]:
        m = medians[p.name]
        if "skin ms" in m:
            print("%s: skin pictures %d decoded, %d copies, %.1f ms in all (within the forms)" %
                  (p.name, m["skin decoded"], m["skin copies"], m["skin ms"]))


def main():
    if len(sys.argv) < 4 or sys.argv[1] not in ("times", "idle"):
        raise SystemExit(__doc__)
    programs = [Program(argument) for argument in sys.argv[3:]]
    if sys.argv[1] == "times":
        results = times(int(sys.argv[2]), programs)
        summary(results, programs, int(os.environ.get("MV_STARTUP_SPLASH_MS", "0")))
    else:
        idle(float(sys.argv[2]), programs)


if __name__ == "__main__":
    main()
