#!/usr/bin/env bash
# The keyboard after a click, with real key presses (Xvfb + xdotool) on a 1920 x 1080 screen and no
# spooler (each run is saved as a PDF under ~/Documents/Kirune):
#   - a click on "２０" prints and ends with a message; Enter dismisses it, and the next Enter presses
#     "２０" again: the keyboard is back on the button pressed, and Enter presses a focused preset;
#   - with "カット" off, Enter on "２０" says why nothing is printed, and after that message too the next
#     Enter presses "２０" again.
set -euo pipefail

bin=${1:?path to kirune}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
export CUPS_SERVER=$work/no-such.sock HOME=$work/home XDG_RUNTIME_DIR=$work

xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
  set -euo pipefail
  bin=$1 work=$2
  "$bin" >"$work/kirune.log" 2>&1 &
  pid=$!
  window=$(xdotool search --sync --onlyvisible --name "^Kirune　" | head -1)
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$window")"
  outputs() { find "$HOME/Documents/Kirune" -type f -name "*.pdf" 2>/dev/null | wc -l; }
  fail() {
    echo "FAIL: $*"; xdotool search --onlyvisible --name . getwindowname %@ || true
    [[ -n ${KIRUNE_SHOT:-} ]] && import -window root "$KIRUNE_SHOT"
    cat "$work/kirune.log"; kill $pid; exit 1
  }
  visible() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
  # The layout at 1080 and 74 percent: R = 43, C = 59; "２０" of row 1 at 251, 53 (44 x 43); the
  # caption "カット" at 19 * C + C / 2 + C / 3 + 5, 5 * R - R / 4 - R / 8 + 10.
  click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }
  # Waits for the message a click ends with and dismisses it with Enter.
  dismissMessage() {  # WHAT
    for _ in $(seq 300); do visible "^Kirune$" && break; sleep 0.1; done
    visible "^Kirune$" || fail "$1: no message"
    sleep 0.3
    xdotool key Return
    for _ in $(seq 50); do visible "^Kirune$" || break; sleep 0.1; done
    visible "^Kirune$" && fail "$1: the message stayed after Enter"
    sleep 0.5
  }
  waitForOutputs() {  # COUNT WHAT
    for _ in $(seq 300); do [[ $(outputs) -ge $1 ]] && break; sleep 0.1; done
    [[ $(outputs) -eq $1 ]] || fail "$2: $(outputs) files, $1 expected"
  }

  click 273 74
  waitForOutputs 1 "click on ２０"
  dismissMessage "click on ２０"
  xdotool key Return
  waitForOutputs 2 "Enter after the message"
  dismissMessage "Enter after the message"

  click 1190 222
  xdotool key Return
  dismissMessage "Enter with カット off"
  xdotool key Return
  dismissMessage "Enter again with カット off"
  [[ $(outputs) -eq 2 ]] || fail "printed with カット off"
  kill $pid; wait $pid 2>/dev/null || true
' _ "$bin" "$work"
echo "ok: Enter pressed the focused preset, and the focus came back to it after every message"
