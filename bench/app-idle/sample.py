#!/usr/bin/env python3
"""Samples the idle cost of running programs side by side and prints it against the targets.

Usage: sample.py SECONDS SUBJECTS.tsv
Each line of SUBJECTS.tsv: ID, BUILD|RUN|CREATORS|MODE (BUILD "reference" for the reference
program; MODE "opened", "never" or "offline"), PID, and the program's folder from measure.sh (its HOME: the data
folder, dbus-monitor's log, the local server's pid and request counts). Ratios compare an app with
the reference program of the same run; each figure is given as min / median / max over the runs and
judged by its median, except the counts (files replaced, keyring calls, checks), which every run
must meet. Exits 1 when a target is missed.

Every 0.1 s it reads each thread's context switches (voluntary + nonvoluntary, /proc/PID/task/*/status);
state.json and tracking.json replacements are counted by inotify (renamed over or written in place,
every one, however close together); every 2 s the process's memory (/proc/PID/smaps_rollup: Rss, Pss, and Private_* as
USS); at the start and end its CPU time (/proc/PID/stat, exited threads included). Keyring calls are
the method calls dbus-monitor saw reach the Secret Service during the window; checks are the requests
the local server answered by platform during the window. Offline apps (credentials stored, no server
answering, so every check fails) are shown beside the others and judged only on their files and the
keyring.

Wake-ups outside the 10-s turn: the turn's bursts are found in the switch series (the largest burst of
the first 10.5 s, then one burst about every 10 s after and before it); the TURN_SECONDS after each
turn's start are the turn, every other switch counts as a wake-up outside it. With checks running this
is shown, not judged. APP_IDLE_TRACE=1 prints every active sample of the apps.
"""
import ctypes
import json
import os
import signal
import statistics
import struct
import sys
import time

INTERVAL = 0.1
FILE_EVERY = 5  # samples between reads of the inotify events
MEM_INTERVAL = 2.0
TURN_PERIOD = 10.0
TURN_SECONDS = 2.0  # a turn's heartbeat and refresh offer
TURN_EARLY, TURN_LATE = 0.5, 1.5  # how far from the expected time the next turn may start

# (mode, creators, figure, target): CPU in %, RSS as a ratio to the reference.
TARGETS = [
    ("opened", 200, "cpu", 0.03), ("opened", 1000, "cpu", 0.1),
    ("opened", 50, "rss", 2.0), ("opened", 200, "rss", 2.2),
    ("never", 50, "rss", 1.6), ("never", 200, "cpu", 0.03),
]
TARGET_GROWTH_KB = 25  # RSS per creator from 200 to 1,000, popover opened
GROWTH_FROM, GROWTH_TO = 200, 1000
# The connected platforms and how often each is checked (s): each must be asked during the window
# when the window is longer than that, else at least since launch.
CHECK_INTERVALS = {"twitch": 60, "kick": 60, "facebook": 60, "whatnot": 120, "youtube": 1800}
CHECK_SLACK = 15  # a pass may start this much after its interval
DATA = os.path.join("data", "Mossgate Applications", "Skyvane")

CLK_TCK = os.sysconf("SC_CLK_TCK")
def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return None


def threads(pid):
    """{tid: (name, switches)} of the process's threads now."""
    out = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return out
    for tid in tids:
        text = read(f"/proc/{pid}/task/{tid}/status")
        if not text:
            continue
        name, switches = "?", 0
        for line in text.splitlines():
            if line.startswith("Name:"):
                name = line.split(None, 1)[1] if len(line.split(None, 1)) > 1 else "?"
            elif line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                switches += int(line.split()[1])
        out[int(tid)] = (name, switches)
    return out


def cpu_seconds(pid):
    text = read(f"/proc/{pid}/stat")
    if not text:
        return None
    fields = text[text.rindex(")") + 2:].split()
    return (int(fields[11]) + int(fields[12])) / CLK_TCK  # utime, stime


def memory(pid):
    """(Rss, Pss, USS) in kB."""
    text = read(f"/proc/{pid}/smaps_rollup")
    if not text:
        return None
    values = {}
    for line in text.splitlines():
        parts = line.split()
        if len(parts) >= 2 and parts[0].endswith(":") and parts[1].isdigit():
            values[parts[0][:-1]] = int(parts[1])
    uss = values.get("Private_Clean", 0) + values.get("Private_Dirty", 0)
    return values.get("Rss", 0), values.get("Pss", 0), uss


def bursts(samples):
    """[(start, end, switches)] of runs of active samples, gaps up to 0.3 s joined."""
    out = []
    for t, deltas in samples:
        n = sum(d for _, d in deltas.values())
        if not n:
            continue
        if out and t - out[-1][1] <= 0.3 + 1e-6:
            start, _, total = out[-1]
            out[-1] = (start, t, total + n)
        else:
            out.append((t - INTERVAL, t, n))
    return out


def turn_starts(samples, t0, t1):
    found = bursts(samples)
    if not found:
        return []
    first = [b for b in found if b[0] < t0 + TURN_PERIOD + 0.5] or found
    anchor = max(first, key=lambda b: b[2])[0]

    def forward(start):
        out, expected = [], start + TURN_PERIOD
        while expected <= t1:
            near = [b[0] for b in found if expected - TURN_EARLY <= b[0] <= expected + TURN_LATE]
            at = min(near) if near else expected
            out.append(at)
            expected = at + TURN_PERIOD
        return out

    def backward(start):
        out, expected = [], start - TURN_PERIOD
        while expected + TURN_SECONDS >= t0:
            near = [b[0] for b in found if expected - TURN_LATE <= b[0] <= expected + TURN_EARLY]
            at = max(near) if near else expected
            out.append(at)
            expected = at - TURN_PERIOD
        return out

    return sorted(backward(anchor) + [anchor] + forward(anchor))


def in_turn(t, starts):
    # A sample covers (t - INTERVAL, t]; it belongs to a turn when that interval meets one.
    return any(s - INTERVAL < t and t - INTERVAL < s + TURN_SECONDS for s in starts)


def trace(subject, starts):
    """Prints every active sample: time, in or out of a turn, switches by thread."""
    print(f"--- {subject.name}: turns at " + ", ".join(f"{s:.1f}" for s in starts))
    for t, deltas in subject.samples:
        if deltas:
            byname = {}
            for name, d in deltas.values():
                byname[name] = byname.get(name, 0) + d
            where = "turn" if in_turn(t, starts) else "OUT "
            print(f"  {t:7.1f} {where} " + ", ".join(f"{n} {d}" for n, d in sorted(byname.items())))


class Replacements:
    """Counts the files of one folder replaced (renamed over, or written in place), by inotify, so
    two writes in quick succession count as two."""

    IN_CLOSE_WRITE, IN_MOVED_TO, IN_NONBLOCK = 0x8, 0x80, 0o4000

    def __init__(self, folder, names):
        self.counts = {name: 0 for name in names}
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(self.IN_NONBLOCK)
        if self.fd < 0 or self.libc.inotify_add_watch(
                self.fd, os.fsencode(folder), self.IN_CLOSE_WRITE | self.IN_MOVED_TO) < 0:
            raise OSError(ctypes.get_errno(), f"cannot watch {folder}")

    def poll(self):
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return
            at = 0
            while at + 16 <= len(data):
                _, _, _, length = struct.unpack_from("iIII", data, at)
                name = data[at + 16:at + 16 + length].rstrip(b"\0").decode(errors="replace")
                if name in self.counts:
                    self.counts[name] += 1
                at += 16 + length


class Subject:
    def __init__(self, line):
        self.id, what, pid, self.folder = line.rstrip("\n").split("\t")
        self.name = self.id
        self.build, run, creators, self.mode = what.split("|")
        self.offline = self.mode == "offline"
        self.run = int(run)
        self.creators = None if creators == "-" else int(creators)
        self.pid = int(pid)
        self.is_reference = self.build == "reference"
        self.is_pulsing = self.build == "pulsing"  # the reference program swapping its icon as the app's pulses
        self.is_app = not self.is_reference and not self.is_pulsing
        self.last = threads(self.pid)
        self.cpu_start = cpu_seconds(self.pid)
        self.cpu_end = self.cpu_start
        self.samples = []  # (t, {tid: (name, delta)})
        self.mem = []
        self.alive = True
        self.files = None if not self.is_app else Replacements(os.path.dirname(self.data("state.json")),
                                                                  ["state.json", "tracking.json"])

    def data(self, name):
        return os.path.join(self.folder, DATA, name)

    def sample(self, t, files):
        now = threads(self.pid)
        if not now:
            self.alive = False
            return
        deltas = {}
        for tid, (name, switches) in now.items():
            before = self.last.get(tid, (name, 0))[1]
            if switches > before:
                deltas[tid] = (name, switches - before)
        self.last = now
        self.samples.append((t, deltas))
        self.cpu_end = cpu_seconds(self.pid) or self.cpu_end
        if files and self.files:
            self.files.poll()

    def sample_memory(self):
        m = memory(self.pid)
        if m:
            self.mem.append(m)

    def server(self, sig):
        text = read(os.path.join(self.folder, "server.pid"))
        if text:
            try:
                os.kill(int(text), sig)
            except OSError:
                pass

    def keyring_calls(self, wall0, wall1):
        """(calls during the window, calls since dbus-monitor started) that reached the Secret Service."""
        names = {"org.freedesktop.secrets"}
        owner = (read(os.path.join(self.folder, "keyring.name")) or "").strip()
        if owner.startswith(":"):
            names.add(owner)
        inside = total = 0
        for line in (read(os.path.join(self.folder, "monitor.log")) or "").splitlines():
            fields = line.split("\t")
            # --profile: type, time, serial, sender, destination, path, interface, member
            if len(fields) < 5 or fields[0] != "mc" or fields[4] not in names:
                continue
            total += 1
            try:
                if wall0 <= float(fields[1]) <= wall1:
                    inside += 1
            except ValueError:
                pass
        return inside, total

    def requests(self):
        def load(name):
            for _ in range(50):
                text = read(os.path.join(self.folder, name))
                if text:
                    try:
                        return json.loads(text)
                    except ValueError:
                        pass
                time.sleep(0.1)
            return {}
        start, end = load("requests.json.start"), load("requests.json")
        return {k: v - start.get(k, 0) for k, v in end.items()}, end


def measure(subject, wall0, wall1):
    t0, t1 = subject.samples[0][0] - INTERVAL, subject.samples[-1][0]
    starts = [] if not subject.is_app else turn_starts(subject.samples, t0, t1)
    total, outside = 0, 0
    turn_time = sum(min(s + TURN_SECONDS, t1) - max(s, t0) for s in starts if s + TURN_SECONDS > t0 and s < t1)
    for t, deltas in subject.samples:
        turn = in_turn(t, starts)
        for _, d in deltas.values():
            total += d
            if not turn:
                outside += d
    if subject.is_app and os.environ.get("APP_IDLE_TRACE"):
        trace(subject, starts)
    span = t1 - t0
    mem = subject.mem or [(0, 0, 0)]
    rss, pss, uss = (sum(m[i] for m in mem) / len(mem) for i in range(3))
    r = {"span": span, "rss": rss, "pss": pss, "uss": uss,
         "cpu": 100.0 * ((subject.cpu_end or 0) - (subject.cpu_start or 0)) / span,
         "wakeups": total / span, "outside": outside / max(span - turn_time, 1e-9)}
    if subject.is_app:
        subject.files.poll()
        r["state"] = subject.files.counts["state.json"]
        r["tracking"] = subject.files.counts["tracking.json"]
        r["keyring"], r["keyring_total"] = subject.keyring_calls(wall0, wall1)
        r["requests"], r["requests_total"] = ({}, {}) if subject.offline else subject.requests()
        shown = (read(os.path.join(subject.folder, "popover")) or "").split()
        # Visible windows before the click, with the popover, after Escape.
        r["popover"] = len(shown) == 3 and int(shown[1]) > int(shown[0]) and int(shown[2]) == int(shown[0])
    return r


def spread(values, fmt="{:.3f}"):
    if not values:
        return "-"
    if len(values) == 1:
        return fmt.format(values[0])
    return " / ".join(fmt.format(v) for v in (min(values), statistics.median(values), max(values)))


class Verdicts:
    def __init__(self):
        self.failed = False
        self.lines = []

    def add(self, ok, text):
        self.failed |= not ok
        self.lines.append(f"  {'met' if ok else 'MISSED':6} {text}")


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    seconds = float(sys.argv[1])
    with open(sys.argv[2]) as f:
        subjects = [Subject(line) for line in f if line.strip()]
    for s in subjects:
        if s.is_app:
            s.server(signal.SIGUSR1)
    wall0 = time.time()
    begin = time.monotonic()
    next_mem = begin
    tick = begin
    count = 0
    while time.monotonic() - begin < seconds:
        tick += INTERVAL
        time.sleep(max(0.0, tick - time.monotonic()))
        now = time.monotonic() - begin
        count += 1
        for s in subjects:
            if s.alive:
                s.sample(now, count % FILE_EVERY == 0)
        if time.monotonic() >= next_mem:
            next_mem += MEM_INTERVAL
            for s in subjects:
                if s.alive:
                    s.sample_memory()
    wall1 = time.time()
    for s in subjects:
        if s.is_app:
            s.server(signal.SIGTERM)
    ended = [s.id for s in subjects if not s.alive or not s.samples]
    if ended:
        print("ended during the measurement: " + ", ".join(ended), file=sys.stderr)
        return 1

    results = {s.id: measure(s, wall0, wall1) for s in subjects}
    reference = {s.run: results[s.id] for s in subjects if s.is_reference}
    apps = [s for s in subjects if s.is_app]
    pulsing = [results[s.id] for s in subjects if s.is_pulsing]
    builds = list(dict.fromkeys(s.build for s in apps))
    modes = ["opened", "never", "offline"]
    configs = sorted({(s.creators, s.mode) for s in apps}, key=lambda c: (c[0], modes.index(c[1])))
    runs = sorted(reference)

    def of(build, creators, mode):
        return [(s, results[s.id]) for s in apps if (s.build, s.creators, s.mode) == (build, creators, mode)]

    def ratio(s, r, key="rss"):
        ref = reference[s.run][key]
        return r[key] / ref if ref else float("inf")

    turns = seconds / TURN_PERIOD
    print(f"idle over {seconds:.0f} s, {len(runs)} run(s) side by side, checks running against a local server"
          f"{' (offline: nothing answers, every check fails)' if any(s.offline for s in apps) else ''} "
          f"(CPU in steps of {100.0 / (CLK_TCK * seconds):.4f} %; figures min / median / max over the runs)")
    refs = [reference[r] for r in runs]
    print(f"reference tray: RSS {spread([r['rss'] / 1024 for r in refs], '{:.1f}')} MB, "
          f"CPU {spread([r['cpu'] for r in refs])} %")
    if pulsing:
        print(f"reference tray swapping its icon as the app's pulses while a creator is live (four pictures, "
              f"one every 0.4 s; not judged): CPU {spread([r['cpu'] for r in pulsing])} %")
    print()
    print(f"{'build':10} {'creators':>8} {'popover':7} {'RSS MB':>20} {'RSS x ref':>20} {'CPU %':>22} "
          f"{'state.json':>10} {'tracking':>8} {'keyring':>7} {'wake/s out':>10}")
    for build in builds:
        for creators, mode in configs:
            rows = of(build, creators, mode)
            if not rows:
                continue
            print(f"{build:10} {creators:8} {mode:7} {spread([r['rss'] / 1024 for _, r in rows], '{:.1f}'):>20} "
                  f"{spread([ratio(s, r) for s, r in rows], '{:.2f}'):>20} {spread([r['cpu'] for _, r in rows]):>22} "
                  f"{spread([r['state'] for _, r in rows], '{:g}'):>10} "
                  f"{spread([r['tracking'] for _, r in rows], '{:g}'):>8} "
                  f"{spread([r['keyring'] for _, r in rows], '{:g}'):>7} "
                  f"{spread([r['outside'] for _, r in rows], '{:.2f}'):>10}")
    print()

    failed = False
    for build in builds:
        v = Verdicts()
        for mode, creators, figure, target in TARGETS:
            rows = of(build, creators, mode)
            if not rows:
                continue
            label = f"{creators} creators, popover {'opened once' if mode == 'opened' else 'never opened'}"
            if figure == "cpu":
                values = [r["cpu"] for _, r in rows]
                v.add(statistics.median(values) <= target, f"{label}: CPU {spread(values)} % (target <= {target} %)")
            else:
                values = [ratio(s, r) for s, r in rows]
                v.add(statistics.median(values) <= target,
                      f"{label}: RSS {spread(values, '{:.2f}')}x the reference (target <= {target}x)")
        low, high = of(build, GROWTH_FROM, "opened"), of(build, GROWTH_TO, "opened")
        if low and high:
            by_run = {s.run: r["rss"] for s, r in low}
            growth = [(r["rss"] - by_run[s.run]) / (GROWTH_TO - GROWTH_FROM) for s, r in high if s.run in by_run]
            v.add(statistics.median(growth) <= TARGET_GROWTH_KB,
                  f"RSS growth, popover opened, {GROWTH_FROM} to {GROWTH_TO} creators: {spread(growth, '{:.1f}')} KB "
                  f"per creator (target <= {TARGET_GROWTH_KB} KB)")
        for creators, mode in configs:
            rows = of(build, creators, mode)
            if not rows:
                continue
            offline = mode == "offline"
            label = f"{creators} creators, " + ("offline, popover never" if offline else f"popover {mode}")
            if mode == "opened":
                shown = [r["popover"] for _, r in rows]
                v.add(all(shown), f"{label}: the popover opened from the tray and closed in "
                      f"{sum(shown)} of {len(shown)} run(s)")
            states = [r["state"] for _, r in rows]
            v.add(all(abs(n - turns) <= 1 for n in states),
                  f"{label}: state.json replaced {spread(states, '{:g}')} times in {turns:.0f} turns "
                  f"(target {turns:.0f} +- 1)")
            tracking = [r["tracking"] for _, r in rows]
            v.add(all(n == 0 for n in tracking), f"{label}: tracking.json replaced {spread(tracking, '{:g}')} "
                  f"times (target none)")
            calls = [r["keyring"] for _, r in rows]
            totals = [r["keyring_total"] for _, r in rows]
            passes = [offline or sum(r["requests"].get(p, 0) for p in CHECK_INTERVALS) for _, r in rows]
            v.add(all(n == 0 for n in calls) and all(passes),
                  f"{label}: {spread(calls, '{:g}')} Secret Service calls during the window, no credential changed "
                  f"({spread(totals, '{:g}')} since launch; target none" +
                  ("" if all(passes) else "; no pass ran in the window, lengthen --seconds") + ")")
            if offline:
                continue
            missing = sorted({p for _, r in rows for p, every in CHECK_INTERVALS.items()
                              if not r["requests" if seconds >= every + CHECK_SLACK else "requests_total"].get(p)})
            asked = {p: [r["requests"].get(p, 0) for _, r in rows] for p in list(CHECK_INTERVALS) + ["picture"]}
            v.add(not missing, f"{label}: checks ran (requests in the window: " +
                  ", ".join(f"{p} {spread(n, '{:g}')}" for p, n in asked.items()) +
                  (f"; never asked: {', '.join(missing)}" if missing else "") + ")")
        print(f"{build}:")
        print("\n".join(v.lines))
        failed |= v.failed
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
