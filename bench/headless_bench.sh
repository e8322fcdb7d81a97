#!/usr/bin/env bash
# The headless assistant against the simulated portal, measured as a process:
#  1. a run through 20 short courses (study clock of 20 ms): CPU time and peak memory;
#  2. one course playing with the real 45 s period: CPU used while idle between ticks.
# Usage: bench/headless_bench.sh [build-dir] [idle-seconds]
set -euo pipefail
build=${1:-build}
idle_seconds=${2:-90}
velmora=$build/src/velmora-headless
sim=$build/tests/velmora-portal-sim
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

# 20 required courses of 3 minutes, each counted whole by its first progress read.
{
  # The plan is the 20 hours: once they are done, the empty lists are believed at once.
  echo '{"accounts": [{"account": "bench", "password": "bench"}], "planned_hours": "20", "minutes_per_read": 3, "courses": ['
  for i in $(seq 1 20); do
    sep=$([ "$i" -lt 20 ] && echo , || true)
    echo "{\"id\": \"$((1000 + i))\", \"title\": \"第${i}讲\", \"length\": 3}$sep"
  done
  echo ']}'
} > "$work/scenario.json"

start_sim() {
  "$sim" --scenario "$work/scenario.json" > "$work/sim.out" &
  for _ in $(seq 1 100); do grep -q listening "$work/sim.out" 2>/dev/null && break; sleep 0.05; done
  host=$(sed -n 's/listening on //p' "$work/sim.out")
}

prepare_data() {  # $1: the study clock's period in ms
  rm -rf "$work/data"; mkdir -p "$work/data"
  printf '[portal]\nbuiltin_host = %s\n[study]\nempty_list_recheck_minutes = 0.002-0.005\n' "$host" > "$work/data/velmora.ini"
  sqlite3 "$work/data/notice.db" "create table notice_table (name text, ver text, con text, xiazai text, tel text, jb text);
    insert into notice_table values ('Velmora教育网挂机辅助', '3.4', '', '', '$host', '$1');"
}

start_sim
# The yardsticks, one request each to the same portal.
for baseline in velmora_baseline_curl velmora_baseline_qt_curl; do
  /usr/bin/time -f '%U %S %M' -o "$work/base.txt" "$build/bench/$baseline" "http://$host/velmora/notice.html"
  read -r buser bsys bmaxrss < "$work/base.txt"
  echo "$baseline (one request): CPU $(echo "$buser + $bsys" | bc) s, peak memory $((bmaxrss / 1024)) MiB"
done
prepare_data 20
/usr/bin/time -f '%U %S %M' -o "$work/time.txt" \
  env VELMORA_PASSWORD=bench "$velmora" --data-dir "$work/data" --account bench --kind required \
  > "$work/run.log" 2>&1
played=$(grep -c '正在播放：' "$work/run.log" || true)
read -r user sys maxrss < "$work/time.txt"
echo "20-course run: courses played $played, CPU $(echo "$user + $sys" | bc) s (user $user, sys $sys), peak memory $((maxrss / 1024)) MiB"
kill %1; wait 2>/dev/null || true

start_sim
prepare_data 45000
VELMORA_PASSWORD=bench "$velmora" --data-dir "$work/data" --account bench --kind required \
  > "$work/idle.log" 2>&1 &
pid=$!
for _ in $(seq 1 100); do grep -q '正在播放' "$work/idle.log" && break; sleep 0.1; done
sleep 2
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
before=$(ticks)
sleep "$idle_seconds"
after=$(ticks)
hz=$(getconf CLK_TCK)
echo "idle while a course plays (45 s period, ${idle_seconds} s): $((after - before)) clock ticks of CPU," \
     "$(echo "scale=4; 100 * ($after - $before) / $hz / $idle_seconds" | bc)% of a core"
kill -INT $pid; wait $pid 2>/dev/null || true
