#!/usr/bin/env bash
# "中止" and the close box during a run, with real clicks (Xvfb + xdotool) on a 1920 x 1080 screen:
#   print_cancel_clicks.sh KIRUNE SPOOLER_DIR CLOSE_WINDOW
# SPOOLER_DIR is the private cupsd of tests/printing/cups_spooler.sh; the test adds a slow queue to it
# (its backend takes 2 s over each job) and makes it the user's default. CLOSE_WINDOW sends a window the
# close request a window manager's close box would. Checks: after 中止 (and after はい to the question
# the close box asks) no job of the run is left waiting at the printer, the window says what printed and
# is usable again, or closes, within a few seconds.
set -euo pipefail

bin=${1:?path to kirune}
spooler=${2:?folder of the spooler}
closer=${3:?path to close_window}
queue=kirune-slow-clicks
work=$(mktemp -d)
export CUPS_SERVER=$spooler/cups.sock
trap 'lpadmin -x "$queue" 2>/dev/null || true; rm -rf "$work"' EXIT
lpadmin -p "$queue" -E -v kirune-slow:/2 -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd
mkdir -p "$work/home/.cups"
echo "Default $queue" >"$work/home/.cups/lpoptions"
export HOME=$work/home XDG_RUNTIME_DIR=$work

xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
  set -euo pipefail
  bin=$1 work=$2 queue=$3 closer=$4
  fail() {
    echo "FAIL: $*"; xdotool search --onlyvisible --name . getwindowname %@ || true
    [[ -n ${KIRUNE_SHOT:-} ]] && import -window root "$KIRUNE_SHOT"
    cat "$work/kirune.log"; lpstat -W all -o "$queue" || true; kill $pid 2>/dev/null; exit 1
  }
  visible() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
  # KIRUNE_SHOTS=DIR keeps a screenshot of each step, to look at.
  shot() { if [[ -n ${KIRUNE_SHOTS:-} ]]; then import -window root "$KIRUNE_SHOTS/$1.png"; fi; }
  waitForWindow() {  # NAME SECONDS
    for _ in $(seq $(($2 * 10))); do visible "$1" && return 0; sleep 0.1; done
    return 1
  }
  # Jobs of the queue not yet at their end (waiting or printing), and those completed.
  ahead() { lpstat -W not-completed -o "$queue" 2>/dev/null | grep -c . || true; }
  completed() { lpstat -W completed -o "$queue" 2>/dev/null | grep -c . || true; }
  start() {
    "$bin" >"$work/kirune.log" 2>&1 &
    pid=$!
    window=$(xdotool search --sync --onlyvisible --name "^Kirune　" | head -1)
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # The layout at 1080 and 74 percent: R = 43, C = 59; 作成枚数 at 21 * C + C / 2, 3 * R + 10, the
    # preset "２０" of row 1 at 251, 53.
    xdotool mousemove $((X + 1285)) $((Y + 150)) click --repeat 3 1
    xdotool key ctrl+a type 20
    xdotool key Tab
  }
  # Starts a run of 20 sheets and waits until the printer has finished one, with more behind it.
  printUntilOneIsOut() {
    local before=$(completed)
    xdotool mousemove $((X + 273)) $((Y + 74)) click 1
    waitForWindow "^Kirune 印刷中" 20 || fail "no progress window"
    for _ in $(seq 300); do [[ $(completed) -gt $before ]] && break; sleep 0.1; done
    [[ $(completed) -gt $before ]] || fail "nothing printed"
  }
  # After a stop: within a few seconds no job of the run waits; the one printing may finish.
  expectWithdrawn() {
    for _ in $(seq 50); do [[ $(ahead) -le 1 ]] && return 0; sleep 0.1; done
    fail "$(ahead) jobs left at the printer"
  }

  start
  printUntilOneIsOut
  shot 1-printing
  progress=$(xdotool search --onlyvisible --name "^Kirune 印刷中" | head -1)
  eval "$(xdotool getwindowgeometry --shell --prefix P "$progress")"
  # 中止 is the dialog'"'"'s one button, at its lower right.
  xdotool mousemove $((PX + PWIDTH - 50)) $((PY + PHEIGHT - 22)) click 1
  clicked=$(date +%s)
  waitForWindow "^Kirune$" 5 || fail "no message within 5 s of 中止"
  shot 2-cancelled
  expectWithdrawn
  [[ $(($(date +%s) - clicked)) -le 6 ]] || fail "the message came $(($(date +%s) - clicked)) s after 中止"
  xdotool key Return
  for _ in $(seq 50); do visible "^Kirune$" || break; sleep 0.1; done
  grep -q "中止" <<<"$(xdotool search --name . getwindowname %@ 2>/dev/null || true)" && fail "a message stayed"

  # Closing during a run: はい stops it and the window closes.
  printUntilOneIsOut
  "$closer" "$window"
  waitForWindow "^Kirune$" 5 || fail "no question after the close box"
  shot 3-question
  question=$(xdotool search --onlyvisible --name "^Kirune$" | head -1)
  eval "$(xdotool getwindowgeometry --shell --prefix Q "$question")"
  # はい is the left one of the two buttons along its foot.
  xdotool mousemove $((QX + QWIDTH * 2 / 5)) $((QY + QHEIGHT - 20)) click 1
  clicked=$(date +%s)
  for _ in $(seq 60); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  kill -0 $pid 2>/dev/null && fail "the window did not close within 6 s of はい"
  expectWithdrawn
  echo "ok"
' _ "$bin" "$work" "$queue" "$closer"
echo "ok: 中止 and closing during a run withdrew the jobs the printer had not started"
