#!/usr/bin/env bash
# The desktop program under a private Xvfb: time from start to the launcher shown, and peak
# memory with the main window open and no browser window; the browser engine must not have
# started. Usage: bench/desktop_bench.sh [build-dir] [runs]
set -euo pipefail
build=${1:-build}
runs=${2:-5}
velmora=$(realpath "$build/src/velmora")
work=$(mktemp -d)
display=:$((100 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
export DISPLAY=$display XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$work/runtime"
sleep 1
mkdir -p "$work/data"
# The local notice database and an announcement page that answers at once: start-up alone is measured.
printf '[announcement]\naddress = http://127.0.0.1:9/\n' > "$work/data/velmora.ini"

# The yardstick: a minimal Qt Widgets window, started and measured the same way.
minimal=$(realpath "$build/bench/velmora_minimal_window")
mtotal=0
for run in $(seq 1 "$runs"); do
  start=$(date +%s%N)
  "$minimal" >/dev/null 2>&1 &
  mpid=$!
  until xdotool search --onlyvisible --name 'velmora-minimal-window' >/dev/null 2>&1; do sleep 0.01; done
  mtotal=$((mtotal + ($(date +%s%N) - start) / 1000000))
  if [ "$run" -eq "$runs" ]; then
    sleep 2
    minimal_rss=$(awk '/VmHWM/ {print int($2/1024)}' /proc/$mpid/status)
  fi
  kill $mpid; wait $mpid 2>/dev/null || true
done
echo "minimal Qt Widgets window: shown after $((mtotal / runs)) ms (mean of $runs), peak memory $minimal_rss MiB"

total=0
for run in $(seq 1 "$runs"); do
  start=$(date +%s%N)
  "$velmora" --data-dir "$work/data" >/dev/null 2>&1 &
  pid=$!
  until xdotool search --onlyvisible --name 'Velmora网络学院学习助手V3.4' >/dev/null 2>&1; do sleep 0.01; done
  shown=$(( ($(date +%s%N) - start) / 1000000 ))
  total=$((total + shown))
  if [ "$run" -lt "$runs" ]; then kill $pid; wait $pid 2>/dev/null || true; fi
done
echo "start-up to the launcher shown: $((total / runs)) ms (mean of $runs)"

# The last run goes on: choose required courses, start, and look at the main window.
sleep 1
launcher=$(xdotool search --onlyvisible --name 'Velmora网络学院学习助手V3.4' | head -1)
eval "$(xdotool getwindowgeometry --shell "$launcher")"
xdotool mousemove $((X + 37)) $((Y + 356)) click 1
sleep 0.2
xdotool mousemove $((X + 105)) $((Y + 566)) click 1
until xdotool search --onlyvisible --name 'Velmora网络学院学习助手-V3.4' >/dev/null 2>&1; do sleep 0.05; done
sleep 2
rss=$(awk '/VmHWM/ {print int($2/1024)}' /proc/$pid/status)
[ -n "${BENCH_MAPS:-}" ] && grep -E "VmHWM|VmRSS|RssAnon|RssFile|RssShmem" /proc/$pid/status
echo "peak memory with the main window open: $rss MiB ($(echo "scale=2; $rss / $minimal_rss" | bc)x the minimal window)"
echo "start-up ratio: $(echo "scale=2; $total / $mtotal" | bc)x the minimal window"
if [ -n "${BENCH_MAPS:-}" ]; then
  # Where the resident memory is: the largest mappings, summed per file.
  awk '/^[0-9a-f]+-[0-9a-f]+ / {name = (NF >= 6 ? $6 : "[anon]")} /^Rss:/ {rss[name] += $2}
       END {for (n in rss) printf "%8d KiB  %s\n", rss[n], n}' /proc/$pid/smaps | sort -rn | head -25
fi
if pgrep -f QtWebEngineProcess >/dev/null; then
  echo "browser engine: RUNNING before any browser window (wrong)"
else
  echo "browser engine: not started"
fi
kill $pid; wait $pid 2>/dev/null || true
