#!/usr/bin/env bash
# Threads on a quiet machine and on one whose every core is busy with other work: the built-in
# reservoir model (W4: singres, mode 3, penalty mode, population 100) through the command-line
# tarnel, at several record lengths and thread counts. For each case: the wall time, the CPU time
# (user + system) of the process, both against one thread under the same conditions, the CPU time
# per evaluation, and the machine's load while it was measured.
#
#   bench/thread_load.sh            quiet, then busy (about five minutes here)
#   bench/thread_load.sh --quick    fewer generations and repetitions, to check that it runs
#
# "busy": the script itself starts one CPU-bound process per core (it stops them at the end, and
# on any exit) and measures with them running. BUILD_DIR (default build-bench) is the Release build
# it makes or reuses; REPEATS (default 3), GENERATIONS (500), QUIET_MONTHS ("150 600 4800"),
# BUSY_MONTHS ("600 4800"), BUSY_REPEATS (15) and BUSY_THREADS ("1 0 15", where 15 stands for nproc) set the work.
# Results go to $BUILD_DIR/bench-results/threads_raw.txt and threads_table.md.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build-bench}"
[[ "$build" = /* ]] || build="$root/$build"
results="$build/bench-results"
quick=0
[[ "${1:-}" == "--quick" ]] && quick=1
cores=$(nproc)
repeats=${REPEATS:-$( ((quick)) && echo 1 || echo 3)}
# On the busy machine a run's wall time depends on whether the scheduler lets it share a core with
# other work, for the whole run or not (at 600 months 0.17 s or 0.30 s, for the same CPU time),
# so a median needs more runs there.
busy_repeats=${BUSY_REPEATS:-$( ((quick)) && echo 1 || echo 15)}
generations=${GENERATIONS:-$( ((quick)) && echo 50 || echo 500)}
quiet_months=${QUIET_MONTHS:-150 600 4800}
busy_months=${BUSY_MONTHS:-600 4800}
busy_threads=${BUSY_THREADS:-1 0 $cores}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"${BUILD_JOBS:-6}" --target tarnel_cli ovelo_thread_scaling >/dev/null
cli="$build/cli/tarnel"
mkdir -p "$results"
raw="$results/threads_raw.txt"
: >"$raw"
work=$(mktemp -d)
burners=()
stop_burners() {
  local p
  for p in "${burners[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${burners[@]}"; do wait "$p" 2>/dev/null || true; done
  burners=()
}
trap 'stop_burners; rm -rf "$work"' EXIT

for m in $quiet_months $busy_months; do
  [[ -d "$work/$m" ]] && continue
  mkdir -p "$work/$m"
  "$build/bench/ovelo_thread_scaling" series "$m" "$work/$m"
done

# One run: prints "wall user system" in seconds, and checks that the best fitness is that of the
# first run of the same length.
TIMEFORMAT='%R %U %S'
one_run() {
  local months=$1 threads=$2 times best
  times=$( { time "$cli" --quiet --record "$work/$months/record.csv" singres datatype=real length="$months" \
    population=100 generations="$generations" init_minimum=-1 init_maximum=1 mutation_size=0.2 file_output=off \
    first_generation=0 seed=1 threads="$threads" "$work/$months/inflow.csv" "$work/$months/evaporation.csv" \
    250 250 0 8 60 3 1 >/dev/null 2>"$work/err.txt"; } 2>&1) || { cat "$work/err.txt" >&2; return 1; }
  best=$(tail -n 1 "$work/$months/record.csv" | cut -d, -f2)
  if [[ ! -f "$work/$months/best" ]]; then echo "$best" >"$work/$months/best"; fi
  [[ "$best" == "$(cat "$work/$months/best")" ]] || { echo "best fitness $best at threads=$threads differs" >&2; return 1; }
  echo "$times"
}

# condition, months, threads, repetition, wall, user, system, evaluations, load (1-minute average
# after the run), threads ready to run on the machine just before it (/proc/loadavg).
measure() {
  local condition=$1 months=$2 threads=$3 r=$4 ready times
  ready=$(cut -d' ' -f4 /proc/loadavg | cut -d/ -f1)
  times=$(one_run "$months" "$threads")
  echo "$condition $months $threads $r $times $((100 + generations * 99)) $(cut -d' ' -f1 /proc/loadavg) $ready" | tee -a "$raw"
}

echo "== quiet: load average $(cut -d' ' -f1-3 /proc/loadavg), $cores cores; $generations generations, median of $repeats"
for ((r = 1; r <= repeats; ++r)); do
  for m in $quiet_months; do
    for t in 1 0 $(seq 2 "$cores"); do measure quiet "$m" "$t" "$r"; done
  done
done

echo "== busy: $cores CPU-bound processes of other work; median of $busy_repeats"
for ((i = 0; i < cores; ++i)); do
  bash -c 'while :; do :; done' &
  burners+=($!)
done
sleep 3
echo "   load average $(cut -d' ' -f1-3 /proc/loadavg) once they run"
for ((r = 1; r <= busy_repeats; ++r)); do
  for m in $busy_months; do
    for t in $busy_threads; do measure busy "$m" "$t" "$r"; done
  done
done
stop_burners
echo "== load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

/usr/bin/python3 - "$raw" "$results/threads_table.md" "$cores" <<'EOF'
import statistics, sys
raw, out, cores = sys.argv[1], sys.argv[2], int(sys.argv[3])
runs = {}
for line in open(raw):
    c, m, t, r, wall, user, system, evals, load, ready = line.split()
    runs.setdefault((c, int(m), int(t)), []).append((float(wall), float(user) + float(system), int(evals), float(load), int(ready)))
med = lambda xs: statistics.median(xs)
# The mean beside the median: on the busy machine the wall times fall in two groups, and the median
# of a case flips between them with the share of each.
lines = ["| condition | months | threads | runs | median wall (s) | speed-up over 1 thread | mean wall (s) | speed-up of the means | median CPU (s) | CPU against 1 thread | CPU per evaluation (us) | load average (1 min) | threads ready before a run |",
         "|---|---|---|---|---|---|---|---|---|---|---|---|---|"]
order = {"quiet": 0, "busy": 1}
for (c, m, t) in sorted(runs, key=lambda k: (order.get(k[0], 2), k[1], k[2] if k[2] else cores + 0.5)):
    v = runs[(c, m, t)]
    base = runs.get((c, m, 1))
    wall, cpu = med([x[0] for x in v]), med([x[1] for x in v])
    mean = statistics.mean([x[0] for x in v])
    speed = mean_speed = cpu_ratio = "-"
    if base:
        speed = "%.2f" % (med([x[0] for x in base]) / wall)
        mean_speed = "%.2f" % (statistics.mean([x[0] for x in base]) / mean)
        cpu_ratio = "%.2f" % (cpu / med([x[1] for x in base]))
    loads = [x[3] for x in v]
    lines.append("| %s | %d | %s | %d | %.3f | %s | %.3f | %s | %.3f | %s | %.2f | %.1f to %.1f | %s |" % (
        c, m, "0 (every core)" if t == 0 else t, len(v), wall, speed, mean, mean_speed, cpu, cpu_ratio,
        cpu / v[0][2] * 1e6, min(loads), max(loads), int(med([x[4] for x in v]))))
open(out, "w").write("\n".join(lines) + "\n")
print("\n".join(lines))
EOF
