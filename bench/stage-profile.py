#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Where the time of one pictoreel-cli run goes, stage by stage (figures to read, not a test).

    bench/stage-profile.py PICTOREEL_CLI PICTURE... [-- extra pictoreel-cli options]

Runs pictoreel-cli --slow 3 --quality 75 (or the --fast rate given after "--") on the pictures with a private work folder and an output folder in /tmp,
stamps each progress line it prints and watches the programs it starts (pictoreel-convert, the encoder script and
ffmpeg) through /proc. Prints, per stage, the wall time and the CPU time of pictoreel-cli itself, and the CPU time of the
converters and of ffmpeg over the whole run:
  before      the start to the first "Processing: <picture>" (checks; for FAST pictures of one size, reading their
              headers and starting the encoder)
  conversion  first "Processing: <picture>" to "Processing: output video"
  measuring   "Processing: output video" to the first "Processing: image1.jpg"  } only when the encoder starts
  redrawing   first frame line to the encoder's start                           } after the conversion
  encoding    the encoder script's life (for FAST pictures of one size it begins before the conversion and runs
              beside it)
  finishing   the encoder's end to the exit of pictoreel-cli
The converters' and ffmpeg's figures are sampled from /proc every 5 ms, which misses most of a converter that lives
a few milliseconds (the converter per picture of an older build); the first line's total, from the kernel's count of the children
pictoreel-cli has waited for, misses nothing.
"""
import os
import subprocess
import sys
import tempfile
import threading
import time

HZ = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid, children=False):
    """CPU time of the process itself, or of its children that it has waited for."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        first = 13 if children else 11
        return (int(fields[first]) + int(fields[first + 1])) / HZ
    except OSError:
        return None


def children(pid):
    """Children of every thread of the process: the converters are started from worker threads."""
    found = []
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return found
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/children") as f:
                found += [int(p) for p in f.read().split()]
        except OSError:
            pass
    return found


def name_of(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def main():
    args = sys.argv[1:]
    extra = []
    if "--" in args:
        cut = args.index("--")
        args, extra = args[:cut], args[cut + 1:]
    cli, pictures = args[0], args[1:]
    work = tempfile.mkdtemp(prefix="stage-work.")
    out = tempfile.mkdtemp(prefix="stage-out.")
    env = dict(os.environ, TEMP=work, QT_QPA_PLATFORM="offscreen")
    start = time.monotonic()
    mode = [] if "--fast" in extra else ["--slow", "3"]
    proc = subprocess.Popen([cli] + mode + ["--quality", "75", "--output-dir", out] + extra + pictures,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env, text=True)
    lines = []  # (time, cli cpu, text)

    def reader():
        for line in proc.stderr:
            lines.append((time.monotonic() - start, cpu_seconds(proc.pid), line.strip()))

    thread = threading.Thread(target=reader)
    thread.start()
    seen = {}  # pid -> [name, first seen, last seen, cpu]
    samples = []  # (time, cli cpu)
    reaped = []  # (time, cpu of the children pictoreel-cli has waited for)
    while proc.poll() is None:
        now = time.monotonic() - start
        own = cpu_seconds(proc.pid)
        if own is not None:
            samples.append((now, own))
        waited = cpu_seconds(proc.pid, children=True)
        if waited is not None:
            reaped.append((now, waited))
        stack = children(proc.pid)
        while stack:
            pid = stack.pop()
            stack.extend(children(pid))
            cpu = cpu_seconds(pid)
            entry = seen.setdefault(pid, [name_of(pid), now, now, 0.0])
            entry[2] = now
            # sh's child becomes ffmpeg at its exec, through setpriv where the encoder is tied to our life
            entry[0] = name_of(pid) if entry[0] in ("sh", "setpriv") else entry[0]
            if cpu is not None:
                entry[3] = max(entry[3], cpu)  # a process that has ended may read as 0
        time.sleep(0.005)
    end = time.monotonic() - start
    thread.join()
    subprocess.run(["rm", "-rf", work, out])

    def first(predicate, default=None):
        for t, cpu, text in lines:
            if predicate(text):
                return t, cpu
        return default

    conv = first(lambda s: "Processing: " in s and "output video" not in s and "image1.jpg" not in s)
    measure = first(lambda s: s.endswith("Processing: output video"))
    redraw = first(lambda s: s.endswith("Processing: image1.jpg"))
    encoders = [e for e in seen.values() if e[0] in ("sh", "setpriv", "ffmpeg")]
    enc_start = min((e[1] for e in encoders), default=end)
    enc_end = max((e[2] for e in encoders), default=end)

    def reaped_at(t):
        best = 0.0
        for st, cpu in reaped:
            if st <= t:
                best = max(best, cpu)
        return best

    print(f"{len(pictures)} pictures, wall {end:.2f} s; machine load {os.getloadavg()[0]:.2f}; "
          f"CPU of the programs it ran, all told: {reaped_at(end + 1):.2f} s")
    if not (conv and measure):
        print("\n".join(text for _, _, text in lines))
        return

    def cpu_at(t):
        # The cli's CPU time at the last sample at or before t.
        best = 0.0
        for st, cpu in samples + [(lt, c) for lt, c, _ in lines if c is not None]:
            if st <= t:
                best = max(best, cpu)
        return best

    # The converters and the encoder, by what /proc last said of each process of theirs (comm is cut at 15 bytes).
    def cpu_of(names):
        return sum(e[3] for e in seen.values() if e[0] in names)

    conversion_end = measure[0]
    classic = enc_start >= conversion_end  # the encoder started once every frame was made
    stages = [("before", 0.0, conv[0]), ("conversion", conv[0], conversion_end)]
    if classic:
        stages += [("measuring", conversion_end, redraw[0] if redraw else enc_start),
                   ("redrawing", redraw[0] if redraw else enc_start, enc_start)]
    stages += [("encoding", enc_start, enc_end), ("finishing", enc_end, end)]
    for name, a, b in stages:
        note = ""
        if name == "conversion":
            note = f"   converters' CPU {cpu_of(('pictoreel-conve', 'pictoreel-convert')):.2f} s"
        elif name == "encoding":
            note = f"   ffmpeg's CPU {cpu_of(('ffmpeg',)):.2f} s"
            if not classic:
                note += f"   (began {conversion_end - enc_start:.2f} s before the conversion ended)"
        print(f"  {name:<11} {b - a:6.2f} s wall   pictoreel-cli CPU {cpu_at(b) - cpu_at(a):5.2f} s{note}")


if __name__ == "__main__":
    main()
