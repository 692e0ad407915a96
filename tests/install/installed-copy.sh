# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Checks on an installed copy of Pictoreel, shared by the install tests. Source it, then call
# check_installed_copy PREFIX SCRATCH, where PREFIX holds bin/, lib/pictoreel/ and share/ and SCRATCH is an
# empty folder the checks may write into. Every failed check prints its reason and stops the calling script.

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A listing of everything under a folder with sizes, times and modes, to show that nothing changed.
snapshot() {
    find "$1" -printf '%p %y %s %T@ %m\n' | LC_ALL=C sort
}

# The width and height of a picture or a video's first stream, as "W H".
picture_size() {
    ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "$1" | tr ',' ' '
}

check_layout() {
    local prefix=$1
    local f
    for f in bin/pictoreel bin/pictoreel-cli lib/pictoreel/pictoreel-convert; do
        [ -x "$prefix/$f" ] || fail "$f is not installed as a program"
    done
    # The converter is private to the programs: it must not land on the user's PATH.
    [ ! -e "$prefix/bin/pictoreel-convert" ] || fail "pictoreel-convert is installed into bin/"
    compgen -G "$prefix/lib/pictoreel/Samples/*.png" >/dev/null || fail "no sample pictures in lib/pictoreel/Samples"
    for f in share/applications/io.github.velmora.Pictoreel.desktop \
        share/metainfo/io.github.velmora.Pictoreel.metainfo.xml share/icons/hicolor/scalable/apps/pictoreel.svg; do
        [ -f "$prefix/$f" ] || fail "$f is not installed"
    done
    compgen -G "$prefix/share/man/man1/pictoreel-cli.1*" >/dev/null || fail "the manual page is not installed"
    # They link only system libraries: a run path would make the loader search beside a packaged program.
    if command -v readelf >/dev/null; then
        for f in bin/pictoreel bin/pictoreel-cli lib/pictoreel/pictoreel-convert; do
            ! readelf -d "$prefix/$f" | grep -Eq 'RPATH|RUNPATH' || fail "$f carries a run path"
        done
    fi
}

# Makes a video with the installed CLI from the installed samples, the private folder read-only, and checks it
# with ffprobe; nothing under the prefix may change.
check_video() {
    local prefix=$1 scratch=$2
    local samples=("$prefix"/lib/pictoreel/Samples/*.png)
    mkdir -p "$scratch/work" "$scratch/out" "$scratch/home" "$scratch/elsewhere"
    chmod 700 "$scratch/work"
    chmod -R a-w "$prefix/lib/pictoreel"
    local before
    before=$(snapshot "$prefix")

    # Run from an unrelated folder, as a user would from a menu or a terminal.
    local printed
    printed=$(cd "$scratch/elsewhere" && HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" \
        TEMP="$scratch/work" "$prefix/bin/pictoreel-cli" --fast 25 --output-dir "$scratch/out" "${samples[@]}" \
        2>"$scratch/cli.err") || {
        cat "$scratch/cli.err" >&2
        fail "the installed pictoreel-cli failed"
    }
    [ "$printed" = "$scratch/out/video.mp4" ] || fail "pictoreel-cli printed '$printed', not the video's path"

    local codec frames
    codec=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 "$printed")
    [ "$codec" = h264 ] || fail "the video's codec is '$codec', not h264"
    frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 \
        "$printed")
    [ "$frames" -eq "${#samples[@]}" ] || fail "the video has $frames frames for ${#samples[@]} samples"

    # The frame size is that of the sample with the largest area, made even.
    local best=0 want_w=0 want_h=0 w h
    for f in "${samples[@]}"; do
        read -r w h < <(picture_size "$f")
        if [ $((w * h)) -gt "$best" ]; then best=$((w * h)) want_w=$w want_h=$h; fi
    done
    read -r w h < <(picture_size "$printed")
    if [ $((w % 2)) -ne 0 ] || [ $((h % 2)) -ne 0 ] || [ $((w - want_w)) -lt -1 ] || [ $((w - want_w)) -gt 1 ] ||
        [ $((h - want_h)) -lt -1 ] || [ $((h - want_h)) -gt 1 ]; then
        fail "the video is ${w}x${h}, the largest sample ${want_w}x${want_h}"
    fi

    # Started through a link elsewhere (as from ~/bin), the CLI still finds its converter.
    mkdir -p "$scratch/links" "$scratch/out2"
    ln -s "$prefix/bin/pictoreel-cli" "$scratch/links/pictoreel-cli"
    (cd "$scratch/elsewhere" && HOME="$scratch/home" TEMP="$scratch/work" "$scratch/links/pictoreel-cli" \
        --fast 1 --output-dir "$scratch/out2" "${samples[0]}" >/dev/null 2>"$scratch/cli.err") || {
        cat "$scratch/cli.err" >&2
        fail "pictoreel-cli started through a symbolic link failed"
    }
    [ -s "$scratch/out2/video.mp4" ] || fail "pictoreel-cli started through a symbolic link made no video"

    [ "$(snapshot "$prefix")" = "$before" ] || fail "a run changed files under the install prefix"
    chmod -R u+w "$prefix/lib/pictoreel"
}

# The window program starts from the installed copy (offscreen), keeps running and writes nothing under the
# prefix. At its first start it records the files of its sample folder in the settings (scrambled, as
# "Snapshot"); an empty record means it looked for Samples somewhere else than the private folder. It is ended
# once the record is written (or after 30 seconds), so a dialog it might show can never hold the test.
check_window_starts() {
    local prefix=$1 scratch=$2
    local before pid alive=1 waited=0
    local ini=$scratch/gui-home/.config/Velmora/Pictoreel.ini
    mkdir -p "$scratch/gui-home" "$scratch/gui-runtime"
    chmod 700 "$scratch/gui-runtime"
    before=$(snapshot "$prefix")
    HOME="$scratch/gui-home" XDG_CONFIG_HOME="$scratch/gui-home/.config" XDG_RUNTIME_DIR="$scratch/gui-runtime" \
        QT_QPA_PLATFORM=offscreen "$prefix/bin/pictoreel" >"$scratch/gui.log" 2>&1 &
    pid=$!
    while ! grep -q '^Snapshot=' "$ini" 2>/dev/null && [ "$waited" -lt 150 ]; do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
        waited=$((waited + 1))
    done
    sleep 0.5 # still running a moment after start-up
    kill -0 "$pid" 2>/dev/null || alive=0
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if [ "$alive" -eq 0 ]; then
        cat "$scratch/gui.log" >&2
        fail "the installed pictoreel ended on its own at start-up"
    fi
    [ "$(snapshot "$prefix")" = "$before" ] || fail "the window program changed files under the install prefix"
    [ -f "$ini" ] || fail "the window program wrote no settings into the user's configuration folder"
    grep -Eq '^Snapshot=.+' "$ini" ||
        fail "the installed window program recorded no sample files: it did not find lib/pictoreel/Samples"
}

# The desktop entry, the metainfo and the icons, with the validators where they are installed.
check_desktop_files() {
    local prefix=$1 scratch=$2
    local desktop=$prefix/share/applications/io.github.velmora.Pictoreel.desktop
    local metainfo=$prefix/share/metainfo/io.github.velmora.Pictoreel.metainfo.xml

    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$desktop" >"$scratch/validate.log" 2>&1 || {
            cat "$scratch/validate.log" >&2
            fail "desktop-file-validate rejects the desktop entry"
        }
    else
        echo "desktop-file-validate not found (desktop-file-utils): desktop entry not validated"
    fi
    if command -v appstreamcli >/dev/null; then
        appstreamcli validate --no-net "$metainfo" >"$scratch/validate.log" 2>&1 || {
            cat "$scratch/validate.log" >&2
            fail "appstreamcli rejects the metainfo"
        }
    else
        echo "appstreamcli not found (appstream): metainfo not validated"
    fi

    # "Open With" hands pictures and folders over as paths.
    grep -qx 'Exec=pictoreel %F' "$desktop" || fail "the desktop entry does not pass files to pictoreel (%F)"
    local mime
    for mime in image/png image/jpeg image/bmp image/heic image/heif image/avif image/webp image/tiff inode/directory; do
        grep -Eq "^MimeType=(.*;)?$mime;" "$desktop" || fail "the desktop entry does not offer Pictoreel for $mime"
    done

    # The entry starts a program the prefix installs, and its icon exists in the hicolor theme.
    local exec icon
    exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    [ -x "$prefix/bin/$exec" ] || fail "the desktop entry starts '$exec', which is not installed in bin/"
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon '$icon'"
    local png size w h count=0
    for png in "$prefix"/share/icons/hicolor/*x*/apps/"$icon".png; do
        [ -f "$png" ] || continue
        size=$(basename "$(dirname "$(dirname "$png")")")
        read -r w h < <(picture_size "$png")
        [ "${w}x${h}" = "$size" ] || fail "$png is ${w}x${h}, installed as $size"
        count=$((count + 1))
    done
    [ "$count" -ge 5 ] || fail "only $count PNG sizes of the icon are installed"
}

# The manual page shows without warnings and names every option of the CLI's help.
check_manual_page() {
    local prefix=$1 scratch=$2
    local page rendered
    page=$(compgen -G "$prefix/share/man/man1/pictoreel-cli.1*" | head -n1)
    if command -v man >/dev/null; then
        rendered=$(LC_ALL=C MANWIDTH=100 man --warnings -l "$page" 2>"$scratch/man.warnings") ||
            fail "man -l cannot show the manual page"
        if [ -s "$scratch/man.warnings" ]; then
            cat "$scratch/man.warnings" >&2
            fail "man -l warns about the manual page"
        fi
        rm -f "$scratch/man.warnings"
        grep -q '^NAME' <<<"$rendered" || fail "the manual page has no NAME section"
        local option
        for option in $("$prefix/bin/pictoreel-cli" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
            grep -q -- "$option" <<<"$rendered" || fail "the manual page does not describe $option"
        done
    else
        echo "man not found (man-db): manual page not shown"
    fi
}

check_installed_copy() {
    local prefix=$1 scratch=$2
    check_layout "$prefix"
    check_desktop_files "$prefix" "$scratch"
    check_manual_page "$prefix" "$scratch"
    check_video "$prefix" "$scratch"
    check_window_starts "$prefix" "$scratch"
}
