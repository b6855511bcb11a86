#!/usr/bin/env bash
# The program at rest against the simulated devices: per thread, how often it wakes
# (voluntary and involuntary context switches a second) and how much of one core it
# takes, over a window in each of three states, as a person leaves it:
#   1. the dashboard, once the "Ajustes de su Equipo." warning after connecting is answered;
#   2. with a form open (Encendido > Mapeo de Encendido);
#   3. with the datalog viewer open (Tools > Data-Logger 1), the form closed.
#
#   bench/rest_wakeups.sh [program] [seconds a state] [settle seconds]
#
# The simulated engine sweeps its pedal every 12 s and the displays repaint more while it
# moves: a window of a whole number of sweeps (the 60 s default, or 48) holds the same
# share of them wherever it starts, one of 40 s does not.
#
# Runs the program on an X server of its own (Xvfb, driven with xdotool), so that its
# windows are shown and its dialogs answered as on a desktop.  With a PID instead of a
# program it measures that running process once, as it stands (one started by xshow,
# for instance).
#
# With REST_PROFILE=<folder>, each window is also sampled by perf (call graphs of every
# thread) into <folder>/<n>.data, to see what the time at rest goes to; the sampling
# costs a little CPU of its own, so figures are taken without it.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-build/shell/velkoran}
seconds=${2:-60}
settle=${3:-20}

snapshot() {
  for t in /proc/"$pid"/task/*; do
    local name voluntary involuntary ns
    # A thread that ends while it is read is left out.
    name=$(tr ' ' _ <"$t/comm" 2>/dev/null) || continue
    voluntary=$(awk '/^voluntary_ctxt/ {print $2}' "$t/status" 2>/dev/null) || continue
    involuntary=$(awk '/^nonvoluntary_ctxt/ {print $2}' "$t/status" 2>/dev/null) || continue
    # Time on a CPU in nanoseconds, exact; the user and system ticks of stat are a
    # sample at the clock's tick, off by a tenth or more for a thread this idle.
    ns=$(cut -d' ' -f1 "$t/schedstat" 2>/dev/null) || continue
    echo "${t##*/} $name $voluntary $involuntary $ns"
  done | sort
}

# One window of `seconds`, printed under the state's name.
windows=0
measure() {
  local before after start end
  windows=$((windows + 1))
  before=$(snapshot)
  start=$(date +%s.%N)
  if [ -n "${REST_PROFILE:-}" ]; then
    mkdir -p "$REST_PROFILE"
    perf record -q -F 499 -g -p "$pid" -o "$REST_PROFILE/$windows.data" -- sleep "$seconds" >/dev/null 2>&1
  else
    sleep "$seconds"
  fi
  after=$(snapshot)
  end=$(date +%s.%N)
  echo "== $1"
  join <(echo "$before") <(echo "$after") |
    awk -v dt="$(echo "$end - $start" | bc)" '
      { v = $7 - $3; n = $8 - $4; c = $9 - $5; tv += v; tn += n; tc += c
        printf "%-8s %-18s wakeups/s %7.1f (voluntary %7.1f)  cpu %5.2f %%\n", $1, $2, (v + n) / dt, v / dt, 100 * c / 1e9 / dt }
      END { printf "all threads: wakeups/s %.1f (voluntary %.1f), cpu %.2f %% of one core over %.0f s\n",
                   (tv + tn) / dt, tv / dt, 100 * tc / 1e9 / dt, dt }'
  echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
}

if [[ $target =~ ^[0-9]+$ ]]; then
  pid=$target
  measure "process $pid"
  exit 0
fi

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "rest_wakeups: $tool is needed (apt-get install xvfb xdotool)" >&2; exit 1; }
done
run=$(mktemp -d "${TMPDIR:-/tmp}/rest-wakeups.XXXXXX")
n=40; while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >"$run/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill ${pid:-} $xvfb 2>/dev/null || true; rm -rf "$run"' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
export DISPLAY=":$n" HOME="$run" XDG_RUNTIME_DIR="$run" QT_QPA_PLATFORM=xcb
VELKORAN_SIMULATE=1 VELKORAN_OFFLINE=1 "$target" >"$run/program.log" 2>&1 &
pid=$!

# The first window shown under a title, waited for up to `$2` tenths of a second (60 s).
window() {
  local id
  for _ in $(seq "${2:-600}"); do
    id=$(xdotool search --onlyvisible --name "^$1" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "rest_wakeups: no window \"$1\" came up" >&2
  return 1
}
# A click at a place of a window, counted from its top left corner.
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 1; }

main=$(window "Herramienta de Calibración")
# The box takes the keys where it has the focus; pressed again until it has gone.
window "Ajustes de su Equipo" >/dev/null
for _ in $(seq 20); do
  xdotool search --onlyvisible --name "^Ajustes de su Equipo" >/dev/null 2>&1 || break
  xdotool key Return
  sleep 0.5
done
sleep "$settle"
measure "dashboard"

# A menu item of the main window, chosen until the window it opens shows (a click that
# came while the window was busy is lost).
choose() {
  for _ in 1 2 3 4 5; do
    click "$main" "$1" "$2"
    click "$main" "$3" "$4"
    window "$5" 100 2>/dev/null && return 0
    xdotool key Escape
  done
  echo "rest_wakeups: no window \"$5\" came up" >&2
  return 1
}

form=$(choose 229 12 276 57 "Tabla de Avance")  # Encendido > Mapeo de Encendido
sleep "$settle"
measure "a form open (Mapeo de Encendido)"

click "$form" 697 450  # Cancel
choose 637 12 684 103 "Data Logger" >/dev/null  # Tools > Data-Logger 1
sleep "$settle"
measure "the datalog viewer open"
