#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How well the bar tells the encoding's end: runs pictoreel-cli with the arguments given (its progress is the
# window's), stamps each progress line as it comes, and prints, where the encoding stage is a quarter, half and three
# quarters done by the bar, the time left the line said against the time the stage really still took.
#   bench/progress-accuracy.sh CLI ARGUMENTS...
# e.g. bench/progress-accuracy.sh build/bin/pictoreel-cli --slow 2 --output-dir /tmp/out /tmp/sets/k4
set -euo pipefail
cli=$1
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$cli" "$@" 2>&1 >/dev/null | while IFS= read -r line; do
    printf '%s %s\n' "$(date +%s.%N)" "$line"
done >"$log"
python3 - "$log" <<'PY'
import re, sys
rows = []
for raw in open(sys.argv[1], encoding="utf-8", errors="replace"):
    stamp, _, text = raw.rstrip("\n").partition(" ")
    rows.append((float(stamp), text))
encoding = re.compile(r"Encoding: frame (\d+) of (\d+)(?:, about (\d+) (s|min) left)?")
stage = [(t, m) for t, text in rows if (m := encoding.search(text))]
if not stage:
    sys.exit("no encoding progress seen")
begin = stage[0][0]
# The stage ends with the first line after it (the check of the video), or with its own last line.
after = [t for t, text in rows if t > stage[-1][0] and not encoding.search(text)]
end = after[0] if after else stage[-1][0]
frames = int(stage[0][1].group(2))
print(f"encoding stage: {end - begin:.1f} s, {frames} frames, {len(stage)} progress lines")
for share in (0.25, 0.5, 0.75):
    hit = next(((t, m) for t, m in stage if int(m.group(1)) >= share * frames and m.group(3)), None)
    if not hit:
        print(f"{int(share * 100)} %: no time left shown")
        continue
    t, m = hit
    said = int(m.group(3)) * (60 if m.group(4) == "min" else 1)
    real = end - t
    print(f"{int(share * 100)} % (frame {m.group(1)} of {frames}, {t - begin:.1f} s into the stage): "
          f"said {said} s left, took {real:.1f} s ({(said - real) / real * 100:+.0f} %)")
PY
