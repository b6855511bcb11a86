#!/usr/bin/env bash
# The program at rest against the simulated devices, dashboard shown: per thread, how
# often it wakes (voluntary and involuntary context switches a second) and how much of
# one core it takes, over a window after it has connected.
#
#   bench/rest_wakeups.sh [program] [seconds] [settle seconds]
#
# Runs the program offscreen unless QT_QPA_PLATFORM says otherwise; with a PID instead
# of a program it measures that running process (one started by xshow, for instance).
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-build/shell/velkoran}
seconds=${2:-60}
settle=${3:-20}

if [[ $target =~ ^[0-9]+$ ]]; then
  pid=$target
else
  export VELKORAN_SIMULATE=1 QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
  "$target" >/dev/null 2>&1 &
  pid=$!
  trap 'kill $pid 2>/dev/null || true' EXIT
  sleep "$settle"
fi

snapshot() {
  for t in /proc/"$pid"/task/*; do
    local name voluntary involuntary ticks
    name=$(tr ' ' _ <"$t/comm")
    voluntary=$(awk '/^voluntary_ctxt/ {print $2}' "$t/status")
    involuntary=$(awk '/^nonvoluntary_ctxt/ {print $2}' "$t/status")
    ticks=$(sed 's/.*) //' "$t/stat" | awk '{print $12 + $13}')
    echo "${t##*/} $name $voluntary $involuntary $ticks"
  done | sort
}

before=$(snapshot)
start=$(date +%s.%N)
sleep "$seconds"
after=$(snapshot)
end=$(date +%s.%N)

join <(echo "$before") <(echo "$after") |
  awk -v dt="$(echo "$end - $start" | bc)" -v hz="$(getconf CLK_TCK)" '
    { v = $7 - $3; n = $8 - $4; c = $9 - $5; tv += v; tn += n; tc += c
      printf "%-8s %-18s wakeups/s %7.1f (voluntary %7.1f)  cpu %5.2f %%\n", $1, $2, (v + n) / dt, v / dt, 100 * c / hz / dt }
    END { printf "all threads: wakeups/s %.1f (voluntary %.1f), cpu %.2f %% of one core over %.0f s\n",
                 (tv + tn) / dt, tv / dt, 100 * tc / hz / dt, dt }'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
