#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How well the bar and the time left tell the whole run: runs pictoreel-cli with the arguments given (plain progress
# lines on standard error), stamps each line as it comes, and prints, where the bar first reaches 20, 40, 60 and 80 %,
# how much of the run had really passed and the time left the line said against the time the run really still took.
#   bench/progress-accuracy.sh CLI ARGUMENTS...
# e.g. bench/progress-accuracy.sh build/bin/pictoreel-cli --slow 2 --all-pictures --output-dir /tmp/out /tmp/sets/x
set -euo pipefail
python3 - "$@" <<'PY'
import re, subprocess, sys, time
start = time.monotonic()
cli = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, errors="replace")
rows = []
for line in cli.stderr:
    rows.append((time.monotonic() - start, line.rstrip("\n")))
status = cli.wait()
end = time.monotonic() - start
if status != 0:
    sys.exit(f"pictoreel-cli ended with status {status}:\n" + "\n".join(text for _, text in rows[-5:]))
progress = re.compile(r"^\s*(\d+)% (.*?)(?:, about (?:(\d+) s|(\d+):(\d\d)) left)?$")
lines = [(t, int(m.group(1)), m) for t, text in rows if (m := progress.match(text))]
values = [value for _, value, _ in lines]
print(f"whole run: {end:.1f} s, {len(lines)} progress lines; the bar "
      + ("never goes back" if values == sorted(values) else "WENT BACK"))
first = next((t for t, _, m in lines if m.group(3) or m.group(4)), None)
if first is not None:
    print(f"first time left shown {first:.1f} s into the run ({first / end * 100:.0f} %)")
for share in (20, 40, 60, 80):
    hit = next(((t, v, m) for t, v, m in lines if v >= share), None)
    if not hit:
        print(f"{share} %: not reached")
        continue
    t, v, m = hit
    real = end - t
    shown = f"bar {v} % at {t:.1f} s, when {t / end * 100:.0f} % of the run had passed"
    if m.group(3) or m.group(4):
        said = int(m.group(3)) if m.group(3) else int(m.group(4)) * 60 + int(m.group(5))
        print(f"{share} %: {shown}; said {said} s left, took {real:.1f} s ({(said - real) / real * 100:+.0f} %)")
    else:
        print(f"{share} %: {shown}; no time left shown, took {real:.1f} s")
PY
