#!/usr/bin/env bash
# A day of study under faults: the headless assistant studies against the simulated portal
# for HOURS hours of study-clock ticks (45 s each on the real clock) on a fast clock, while
# the portal fails at random with a fixed seed (server errors, empty and garbage pages, lost
# sessions, dropped connections, replies stalled past the time-out, restarts). Reports
# whether every course finished, the exit code, memory and open files over the run, the
# faults injected and how often each address was asked for.
# Usage: scripts/soak.sh [hours] [fault-percent] [seed] [period-ms]
set -euo pipefail
cd "$(dirname "$0")/.."
hours=${1:-24}
percent=${2:-3}
seed=${3:-20261213}
period=${4:-100}
build=${BUILD_DIR:-build}
[ -x "$build/src/velmora-headless" ] || scripts/build.sh
velmora=$build/src/velmora-headless
sim=$build/tests/velmora-portal-sim
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; [ -n "${SOAK_KEEP:-}" ] && echo "kept: $work" || rm -rf "$work"' EXIT

# A tick counts 0.75 minute, as the real clock does; 30-minute courses, enough for the day.
ticks=$((hours * 3600 * 1000 / 45000))
courses=$(( (ticks * 3 / 4 + 29) / 30 ))
{
  echo '{"accounts": [{"account": "soak", "password": "soak"}], "minutes_per_read": 0.75, "courses": ['
  for i in $(seq 1 "$courses"); do
    echo "{\"id\": \"$((10000 + i))\", \"title\": \"第${i}讲\", \"length\": 30}$([ "$i" -lt "$courses" ] && echo , || true)"
  done
  echo ']}'
} > "$work/scenario.json"
"$sim" --scenario "$work/scenario.json" --faults "$seed:$percent:3000" > "$work/sim.out" &
sim_pid=$!
for _ in $(seq 1 100); do grep -q listening "$work/sim.out" 2>/dev/null && break; sleep 0.05; done
host=$(sed -n 's/listening on //p' "$work/sim.out")

mkdir -p "$work/data"
# Short time-outs and retries, scaled to the fast clock.
printf '[portal]\nbuiltin_host = %s\nstall_seconds = 2\nretry_seconds = 1\nrequest_seconds = 10\ngive_up_minutes = 10\n[study]\nempty_list_recheck_minutes = 0.05-0.1\n' \
  "$host" > "$work/data/velmora.ini"
sqlite3 "$work/data/notice.db" "create table notice_table (name text, ver text, con text, xiazai text, tel text, jb text);
  insert into notice_table values ('Velmora教育网挂机辅助', '3.4', '', '', '$host', '$period');"

echo "soak: $courses courses of 30 minutes ($ticks ticks, $hours h of study clock) at $period ms a tick, $percent% of requests failing (seed $seed)"
start=$(date +%s)
VELMORA_PASSWORD=soak "$velmora" --data-dir "$work/data" --account soak --kind required --stop none \
  > "$work/run.log" 2>&1 &
pid=$!
: > "$work/samples"
while kill -0 "$pid" 2>/dev/null; do
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
  fds=$(ls "/proc/$pid/fd" 2>/dev/null | wc -l || true)
  [ -n "$rss" ] && echo "$(( $(date +%s) - start )) $rss $fds" >> "$work/samples"
  sleep 2
done
status=0
wait "$pid" || status=$?
elapsed=$(( $(date +%s) - start ))
kill -INT "$sim_pid"; wait "$sim_pid" 2>/dev/null || true

echo "ran $elapsed s, exit code $status, $(grep -c '正在播放' "$work/run.log" || true) courses played"
sed -n 's/^courses finished/portal: courses finished/p; s/^requests/portal: requests/p' "$work/sim.out"
echo "faults injected: $(sed -n 's/^fault //p' "$work/sim.out" | tr '\n' ' ')"
# Memory and open files: after the first fifth of the run (warm-up) against the end.
awk -v n="$(wc -l < "$work/samples")" '
  NR == int(n / 5) + 1 { warm_rss = $2; warm_fds = $3 }
  NR > int(n / 5) { if ($2 > max_rss) max_rss = $2; if ($3 > max_fds) max_fds = $3; last_rss = $2; last_fds = $3 }
  END {
    printf "memory: %d KiB after warm-up, %d KiB at most after it, %d KiB at the end: growth %d KiB\n", warm_rss, max_rss, last_rss, max_rss - warm_rss
    printf "open files: %d after warm-up, %d at most after it, %d at the end\n", warm_fds, max_fds, last_fds
  }' "$work/samples"
echo "requests by address (count, shortest gap in ms):"
sed -n 's/^path /  /p' "$work/sim.out"
if [ "$status" != 0 ] || ! grep -q "courses finished $courses of $courses" "$work/sim.out"; then
  echo "soak: FAILED (log: kept in $work/run.log)"; trap - EXIT; exit 1
fi
