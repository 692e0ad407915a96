#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Opens Pictoreel's window on a virtual X display and saves a picture of it into docs/window.png
# (or the file given as $1). Uses a throw-away home and configuration folder, so the window shows the
# first-start defaults and nothing of the user's own settings is read or written. With xdotool at hand
# it first presses "Load Sample/Example Files" (and answers No to the question after it), so the
# picture shows a filled list. QT_SCALE_FACTOR=2 takes the window at 200 % (docs/window@2x.png) on a
# screen large enough for it.
# With PICTURES (a folder of pictures) the window opens with them in its list, presses "Start Creating MP4 File"
# and is taken WAIT seconds later (default 8), mid-run (docs/window-encoding.png).
# With SIZE=WxH the window is resized to that before it is taken (docs/window-resized.png).
# With THUMBNAILS=1 the filled list is switched to its thumbnail look (Ctrl+T) first (docs/thumbnails.png); with
# PREVIEW=1 as well, the first row is clicked, Space opens its preview, and the preview window alone is taken
# (docs/preview.png); with SCREEN as well, the whole screen is taken with the preview as it opens on it
# (docs/preview-125.png).
# With SELECT=1 the second to fourth and the sixth sample are selected in the list (docs/window-selection.png).
# With SCREEN=WxH (in the screen's own pixels) the virtual screen has that size and the picture is the whole screen,
# showing where the window opens on it: SCREEN=1366x768 QT_SCALE_FACTOR=1.25 is a laptop at 125 %
# (docs/window-125.png). QT_SCALE_FACTOR may then be any scale.
# Needs: xvfb (xvfb-run), imagemagick (import, convert), optionally xdotool; build/bin/pictoreel (or $PICTOREEL).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/window.png}
program=${PICTOREEL:-build/bin/pictoreel}
scale=${QT_SCALE_FACTOR:-1}
if [ -n "${SCREEN:-}" ]; then
    screen="${SCREEN}x24"
else
    case "$scale" in 1 | 2 | 3) ;; *) echo "QT_SCALE_FACTOR must be 1, 2 or 3 here (or give SCREEN)" >&2; exit 1 ;; esac
    screen="$((1024 * scale))x$((768 * scale))x24"
fi
[ -x "$program" ] || { echo "no $program: build first (./scripts/build.sh)" >&2; exit 1; }

# A fixed place, so the output folder shown in the picture does not change from one run to the next.
scratch=/tmp/pictoreel-screenshot
rm -rf "$scratch"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/alex/Desktop" "$scratch/config" "$scratch/runtime"
chmod 700 "$scratch/runtime"

cat > "$scratch/shot.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
# A place in the window's points, in the screen's pixels.
px() { awk -v v="$1" -v s="$SCALE" 'BEGIN { printf "%d", v * s + 0.5 }'; }
if [ -n "$PICTURES" ]; then
    "$PROGRAM" "$PICTURES" &
else
    "$PROGRAM" &
fi
pid=$!
# The window is up once the screen shows something other than its black background.
for _ in $(seq 1 50); do
    sleep 0.2
    if import -window root "$SCRATCH/root.png" 2>/dev/null &&
        [ "$(convert "$SCRATCH/root.png" -format '%[fx:maxima.r]' info:)" != "0" ]; then
        break
    fi
done
sleep 0.5
if [ -n "$PICTURES" ] && command -v xdotool >/dev/null; then
    window=$(xdotool search --onlyvisible --name "^Pictoreel$" | head -n 1)
    # "Start Creating MP4 File" sits at (8, 622) and is 520 x 27 pixels, at the window's designed size.
    xdotool mousemove --window "$window" "$(px 268)" "$(px 635)" click 1
    xdotool mousemove 0 0
    sleep "$WAIT"
elif command -v xdotool >/dev/null; then
    window=$(xdotool search --onlyvisible --name "^Pictoreel$" | head -n 1)
    # A click on the window's ground left of "Help" gives it the keyboard; Alt+L presses "Load Sample/Example
    # Files" wherever the window's size has put it. The keys go through XTEST as typed ones.
    xdotool mousemove --window "$window" "$(px 4)" "$(px 20)" click 1
    xdotool key alt+l
    sleep 1
    # The question about opening the sample folder: Escape answers No.
    for question in $(xdotool search --onlyvisible --name "^Pictoreel$"); do
        [ "$question" = "$window" ] || xdotool key --window "$question" Escape 2>/dev/null || true
    done
    xdotool mousemove 0 0
    sleep 0.5
fi
if [ -n "$SELECT" ] && command -v xdotool >/dev/null; then
    window=$(xdotool search --onlyvisible --name "^Pictoreel$" | head -n 1)
    # The list's rows are 14.5 points apart, the first centred 67 points below the window's top.
    xdotool mousemove --window "$window" "$(px 120)" "$(px 81)" click 1
    xdotool keydown shift mousemove --window "$window" "$(px 120)" "$(px 110)" click 1 keyup shift
    xdotool keydown ctrl mousemove --window "$window" "$(px 120)" "$(px 139)" click 1 keyup ctrl
    xdotool mousemove 0 0
    sleep 0.5
fi
if [ -n "$THUMBNAILS" ] && command -v xdotool >/dev/null; then
    window=$(xdotool search --onlyvisible --name "^Pictoreel$" | head -n 1)
    # A click in the list below its rows gives the window the keyboard; the keys go through XTEST as typed ones.
    xdotool mousemove --window "$window" "$(px 120)" "$(px 160)" click 1
    xdotool key ctrl+t
    # The thumbnails are made on worker threads and painted as they arrive.
    sleep 3
    if [ -n "$PREVIEW" ]; then
        # The list's first row sits 42 points below the window's top, below the list's header.
        xdotool mousemove --window "$window" "$(px 120)" "$(px 80)" click 1
        xdotool mousemove 0 0
        sleep 0.5
        xdotool key space
        sleep 3
        preview=$(xdotool search --onlyvisible --name " - Preview$" | head -n 1)
        if [ -n "$WHOLE" ]; then
            # The whole screen: where and how large the preview opens on it.
            import -window root "$SCRATCH/root.png"
        else
            # Smaller than it opens, so the picture file stays small.
            xdotool windowsize "$preview" "$(px 640)" "$(px 480)"
            sleep 1
            import -window "$preview" "$SCRATCH/root.png"
        fi
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        exit 0
    fi
fi
if [ -n "$SIZE" ] && command -v xdotool >/dev/null; then
    grown=$(xdotool search --onlyvisible --name "^Pictoreel$" | head -n 1)
    xdotool windowmove "$grown" 0 0 windowsize "$grown" "${SIZE%x*}" "${SIZE#*x}"
    sleep 0.5
fi
sleep 0.5 # let it finish painting
import -window root "$SCRATCH/root.png"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
INNER
chmod +x "$scratch/shot.sh"

HOME="$scratch/alex" XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/runtime" \
    PROGRAM="$(realpath "$program")" SCRATCH="$scratch" SCALE="$scale" PICTURES="${PICTURES:-}" WAIT="${WAIT:-8}" SIZE="${SIZE:-}" THUMBNAILS="${THUMBNAILS:-}" PREVIEW="${PREVIEW:-}" SELECT="${SELECT:-}" WHOLE="${SCREEN:+1}" QT_SCALE_FACTOR="$scale" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 $screen -dpi 96" "$scratch/shot.sh"

# Without a window manager the window has no frame; cut it out of the black screen around it.
mkdir -p "$(dirname "$out")"
if [ -n "${PREVIEW:-}" ] || [ -n "${SCREEN:-}" ]; then
    # A window taken alone, or the whole screen; trimming would eat into the preview's dark ground.
    convert "$scratch/root.png" +repage "$out"
else
    convert "$scratch/root.png" -trim +repage "$out"
fi
echo "$out: $(identify -format '%wx%h' "$out")"
