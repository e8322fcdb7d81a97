#!/usr/bin/env bash
# Many headless copies side by side, one account each, against one simulated portal: the
# memory they take together and the CPU they use while their courses play between ticks.
# Usage: bench/copies_bench.sh [build-dir] [copies] [idle-seconds]
set -euo pipefail
build=${1:-build}
copies=${2:-20}
idle_seconds=${3:-30}
velmora=$build/src/velmora-headless
sim=$build/tests/velmora-portal-sim
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

{
  echo '{"accounts": ['
  for i in $(seq 1 "$copies"); do
    echo "{\"account\": \"copy$i\", \"password\": \"copy$i\"}$([ "$i" -lt "$copies" ] && echo , || true)"
  done
  echo '], "minutes_per_read": 1, "courses": ['
  for i in $(seq 1 20); do
    echo "{\"id\": \"$((1000 + i))\", \"title\": \"第${i}讲\", \"length\": 600}$([ "$i" -lt 20 ] && echo , || true)"
  done
  echo ']}'
} > "$work/scenario.json"
"$sim" --scenario "$work/scenario.json" > "$work/sim.out" &
for _ in $(seq 1 100); do grep -q listening "$work/sim.out" 2>/dev/null && break; sleep 0.05; done
host=$(sed -n 's/listening on //p' "$work/sim.out")

# The real study period (45 s): every copy logs in, reads its figures, starts a course and
# then waits for its next tick.
pids=()
for i in $(seq 1 "$copies"); do
  data=$work/data$i
  mkdir -p "$data"
  printf '[portal]\nbuiltin_host = %s\n' "$host" > "$data/velmora.ini"
  sqlite3 "$data/notice.db" "create table notice_table (name text, ver text, con text, xiazai text, tel text, jb text);
    insert into notice_table values ('Velmora教育网挂机辅助', '3.4', '', '', '$host', '45000');"
  VELMORA_PASSWORD=copy$i "$velmora" --data-dir "$data" --account "copy$i" --kind required \
    > "$work/copy$i.log" 2>&1 &
  pids+=($!)
done
for i in $(seq 1 "$copies"); do
  for _ in $(seq 1 300); do grep -q '正在播放' "$work/copy$i.log" && break; sleep 0.1; done
done
playing=$(grep -l '正在播放' "$work"/copy*.log | wc -l)
sleep 2

sum_field() {  # $1: file under /proc/PID, $2: field name; sum in KiB over the copies
  local total=0
  for pid in "${pids[@]}"; do
    total=$((total + $(awk -v f="$2:" '$1 == f {print $2}' "/proc/$pid/$1")))
  done
  echo "$total"
}
ticks() {
  local total=0
  for pid in "${pids[@]}"; do total=$((total + $(awk '{print $14 + $15}' "/proc/$pid/stat"))); done
  echo "$total"
}
hwm=$(sum_field status VmHWM)
pss=$(sum_field smaps_rollup Pss)
before=$(ticks)
sleep "$idle_seconds"
after=$(ticks)
hz=$(getconf CLK_TCK)
echo "$copies copies, $playing playing a course"
echo "sum of their peak RSS: $((hwm / 1024)) MiB ($((hwm / 1024 / copies)) MiB each)"
echo "memory they take together (sum of PSS, shared pages counted once): $((pss / 1024)) MiB"
echo "CPU of all copies over ${idle_seconds} s between ticks: $((after - before)) clock ticks" \
     "($(echo "scale=4; 100 * ($after - $before) / $hz / $idle_seconds" | bc)% of a core)"
for pid in "${pids[@]}"; do kill -INT "$pid"; done
wait "${pids[@]}" 2>/dev/null || true
