#!/usr/bin/env python3
"""Samples the idle cost of running processes and prints it against the targets.

Usage: sample.py SECONDS NAME=PID [NAME=PID ...]
The first process is the reference the others are compared with.

Every 0.1 s it reads each thread's context switches (voluntary + nonvoluntary, /proc/PID/task/*/status);
every 2 s the process's memory (/proc/PID/smaps_rollup: Rss, Pss, and Private_* as USS); at the start
and end its CPU time (/proc/PID/stat, exited threads included).

Wake-ups outside the 10-s turn: the turn's bursts are found in the switch series (the largest burst of
the first 10.5 s, then one burst about every 10 s after and before it); the TURN_SECONDS after each
turn's start are the turn, every other switch counts as a wake-up outside it. APP_IDLE_TRACE=1 prints every active
sample of the compared processes. "per turn" is the switches inside each turn.
"""
import os
import sys
import time

INTERVAL = 0.1
MEM_INTERVAL = 2.0
TURN_PERIOD = 10.0
TURN_SECONDS = 2.0  # a turn's heartbeat and refresh offer; offline checks fail well within it
TURN_EARLY, TURN_LATE = 0.5, 1.5  # how far from the expected time the next turn may start

TARGET_RSS_RATIO = 1.6
TARGET_CPU_PERCENT = 0.03
TARGET_WAKEUPS = 0.5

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


class Subject:
    def __init__(self, name, pid):
        self.name, self.pid = name, pid
        self.last = threads(pid)
        self.cpu_start = cpu_seconds(pid)
        self.cpu_end = self.cpu_start
        self.samples = []  # (t, {tid: (name, delta)})
        self.mem = []
        self.alive = True

    def sample(self, t):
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

    def sample_memory(self):
        m = memory(self.pid)
        if m:
            self.mem.append(m)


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


def report(subject, seconds, reference=None):
    t0, t1 = subject.samples[0][0] - INTERVAL, subject.samples[-1][0]
    starts = turn_starts(subject.samples, t0, t1) if reference else []
    total, outside, per_thread = 0, 0, {}
    turn_time = sum(min(s + TURN_SECONDS, t1) - max(s, t0) for s in starts if s + TURN_SECONDS > t0 and s < t1)
    for t, deltas in subject.samples:
        turn = in_turn(t, starts)
        for name, d in deltas.values():
            total += d
            all_, out = per_thread.get(name, (0, 0))
            per_thread[name] = (all_ + d, out + (0 if turn else d))
            if not turn:
                outside += d
    if reference and os.environ.get("APP_IDLE_TRACE"):
        trace(subject, starts)
    span = t1 - t0
    quiet = max(span - turn_time, 1e-9)
    cpu = 100.0 * ((subject.cpu_end or 0) - (subject.cpu_start or 0)) / span
    mem = subject.mem or [(0, 0, 0)]
    rss, pss, uss = (sum(m[i] for m in mem) / len(mem) / 1024 for i in range(3))
    return {
        "name": subject.name, "rss": rss, "pss": pss, "uss": uss, "cpu": cpu,
        "wakeups": total / span, "outside": outside / quiet, "turns": len([s for s in starts if t0 <= s <= t1]),
        "per_turn": (total - outside) / max(1, len([s for s in starts if t0 <= s <= t1])),
        "quiet": quiet, "threads": per_thread, "span": span,
    }


def verdict(ok):
    return "met" if ok else "MISSED"


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    seconds = float(sys.argv[1])
    subjects = [Subject(*(lambda n, p: (n, int(p)))(*arg.split("=", 1))) for arg in sys.argv[2:]]
    begin = time.monotonic()
    next_mem = begin
    tick = begin
    while time.monotonic() - begin < seconds:
        tick += INTERVAL
        time.sleep(max(0.0, tick - time.monotonic()))
        now = time.monotonic() - begin
        for s in subjects:
            if s.alive:
                s.sample(now)
        if time.monotonic() >= next_mem:
            next_mem += MEM_INTERVAL
            for s in subjects:
                if s.alive:
                    s.sample_memory()
    for s in subjects:
        if not s.alive or not s.samples:
            print(f"{s.name}: the process ended during the measurement", file=sys.stderr)
            return 1

    ref = report(subjects[0], seconds)
    rows = [ref] + [report(s, seconds, ref) for s in subjects[1:]]
    print(f"idle over {seconds:.0f} s (sampled every {INTERVAL} s, memory every {MEM_INTERVAL:.0f} s, averaged; "
          f"CPU in steps of {100.0 / (CLK_TCK * seconds):.4f} %)")
    print(f"{'':22} {'RSS MB':>8} {'PSS MB':>8} {'USS MB':>8} {'CPU %':>8} {'wake/s':>8} {'outside turn/s':>15} "
          f"{'turns':>6} {'per turn':>9}")
    for r in rows:
        outside = f"{r['outside']:.2f}" if r is not ref else "-"
        turns = str(r["turns"]) if r is not ref else "-"
        per_turn = f"{r['per_turn']:.1f}" if r is not ref else "-"
        print(f"{r['name']:22} {r['rss']:8.1f} {r['pss']:8.1f} {r['uss']:8.1f} {r['cpu']:8.3f} "
              f"{r['wakeups']:8.2f} {outside:>15} {turns:>6} {per_turn:>9}")
    print()
    failed = False
    for r in rows[1:]:
        ratio = r["rss"] / ref["rss"] if ref["rss"] else float("inf")
        checks = [
            (f"RSS {ratio:.2f}x the reference (target <= {TARGET_RSS_RATIO}x)", ratio <= TARGET_RSS_RATIO),
            (f"CPU {r['cpu']:.3f} % (target <= {TARGET_CPU_PERCENT} %)", r["cpu"] <= TARGET_CPU_PERCENT),
            (f"{r['outside']:.2f} wake-ups/s outside the 10-s turn (target <= {TARGET_WAKEUPS})",
             r["outside"] <= TARGET_WAKEUPS),
        ]
        print(f"{r['name']}: USS {r['uss'] / ref['uss'] if ref['uss'] else 0:.2f}x, "
              f"PSS {r['pss'] / ref['pss'] if ref['pss'] else 0:.2f}x the reference")
        for text, ok in checks:
            print(f"  {verdict(ok):6} {text}")
            failed |= not ok
    print()
    print("context switches per second by thread (all / outside the turn):")
    for r in rows:
        parts = [f"{name} {a / r['span']:.2f}" + ("" if r is ref else f"/{o / r['quiet']:.2f}")
                 for name, (a, o) in sorted(r["threads"].items(), key=lambda kv: -kv[1][0])]
        print(f"  {r['name']}: " + (", ".join(parts) if parts else "none"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
