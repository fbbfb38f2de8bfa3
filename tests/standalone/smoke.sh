#!/usr/bin/env bash
# Runs the built standalone program as a user would, in a private HOME:
#   jack       against JACK's dummy driver (a private server started and stopped
#              here): it opens its window, plays a pattern and quits on its own
#              test switch, leaving a screenshot in the build folder;
#   nodevice   with no audio device (no JACK server to reach): it opens its
#              window and quits on SIGTERM;
#   nodisplay  without a display: it exits at once with a clear message.
# Each run must exit as expected, keep its settings and window position, and
# write nothing outside the user folder.
set -euo pipefail

program="$1"
mode="$2"
outdir="$3"

work="$(mktemp -d "${TMPDIR:-/tmp}/veldo-smoke-XXXXXX")"
jack_pid=""
cleanup() {
    if [ -n "$jack_pid" ]; then
        kill "$jack_pid" 2>/dev/null || true
        wait "$jack_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export XDG_STATE_HOME="$HOME/.local/state" XDG_RUNTIME_DIR="$HOME/.runtime" XDG_MUSIC_DIR="$HOME/Music"
export TMPDIR="$work/tmp"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR" "$work/cwd"
chmod 700 "$XDG_RUNTIME_DIR"
cd "$work/cwd"

# JUCE loads the X libraries itself and unloads them at exit, so leaks inside
# them cannot be named (or suppressed) here; the window tests check for leaks
# with Xlib kept loaded.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

export JACK_DEFAULT_SERVER="veldo-smoke-$$"
export JACK_NO_START_SERVER=1
settings="$XDG_CONFIG_HOME/VELDO.settings"
log="$work/program.log"

fail() {
    echo "FAIL ($mode): $*"
    echo "--- program output"
    cat "$log" 2>/dev/null || true
    exit 1
}

nothing_written_outside() {
    [ -z "$(ls -A "$work/cwd")" ] || fail "files written in the working folder: $(ls -A "$work/cwd")"
    [ -z "$(ls -A "$TMPDIR")" ] || fail "files left in the temporary folder: $(ls -A "$TMPDIR")"
}

position_kept() {
    [ -f "$settings" ] || fail "no settings file at $settings"
    grep -q 'name="windowX"' "$settings" || fail "window position not saved"
    grep -q 'name="filterState"' "$settings" || fail "state not saved"
}

case "$mode" in
    jack)
        jackd --no-realtime -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
        jack_pid=$!
        for _ in $(seq 50); do
            jack_lsp > /dev/null 2>&1 && break
            sleep 0.1
        done
        jack_lsp > /dev/null 2>&1 || { cat "$work/jackd.log"; fail "the JACK dummy server did not start"; }

        status=0
        timeout 120 "$program" --device-type=JACK --quit-after=4 "--snapshot=$outdir/standalone-window.png" \
            > "$log" 2>&1 || status=$?
        [ "$status" -eq 0 ] || fail "exit status $status"
        line="$(grep '^VELDO smoke:' "$log")" || fail "no smoke line"
        echo "$line"
        [[ "$line" == *"device=JACK"* ]] || fail "the JACK device was not used"
        blocks="$(sed -E 's/.*blocks=([0-9]+).*/\1/' <<< "$line")"
        peak="$(sed -E 's/.*peak=([0-9.e+-]+).*/\1/' <<< "$line")"
        [ "$blocks" -gt 10 ] || fail "too few audio blocks played: $blocks"
        awk -v p="$peak" 'BEGIN { exit !(p > 0.01 && p <= 1.0) }' || fail "the pattern was not heard (peak $peak)"
        [ -s "$outdir/standalone-window.png" ] || fail "no screenshot"
        position_kept
        ;;
    nodevice)
        "$program" > "$log" 2>&1 &
        pid=$!
        sleep 4
        kill -0 "$pid" 2>/dev/null || fail "the program did not keep running"
        kill -TERM "$pid"
        status=0
        for _ in $(seq 200); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -0 "$pid" 2>/dev/null && { kill -KILL "$pid"; fail "SIGTERM did not quit within 20 s"; }
        wait "$pid" || status=$?
        [ "$status" -eq 0 ] || fail "exit status $status after SIGTERM"
        position_kept
        ;;
    nodisplay)
        status=0
        env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 "$program" > "$log" 2>&1 || status=$?
        [ "$status" -eq 1 ] || fail "exit status $status without a display"
        grep -q "no display found" "$log" || fail "no clear message"
        ;;
    *)
        fail "unknown mode"
        ;;
esac

nothing_written_outside
echo "PASS ($mode)"
