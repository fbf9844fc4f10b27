#!/usr/bin/env bash
# Speed-up of one run over MPI ranks: the reservoir model on a long record, 1 to MAX ranks, each
# against the program run alone; and, per batch of evaluations, the communication against the
# evaluation (rank 0's OVELO_MPI_TIMING=1 summary).
#
#   bench/mpi_scaling.sh [MAX_RANKS [REPEATS [CPUS]]]     (default 8, 3, all cores)
#
# CPUS (a taskset list such as 4-7) confines every process of the job to those cores; with fewer
# cores than ranks the ranks share them. BUILD_DIR (default build) holds cli/tarnel, built with
# MPI. MONTHS (default 12000), POPULATION (100) and GENERATIONS (40) set the workload.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
[[ "$build" = /* ]] || build="$root/$build"
tarnel="$build/cli/tarnel"
max=${1:-8}
repeats=${2:-3}
cpus=${3:-}
months=${MONTHS:-12000}
population=${POPULATION:-100}
generations=${GENERATIONS:-40}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
pin=()
[[ -n "$cpus" ]] && pin=(taskset -c "$cpus")

# Twelve rows (months) of months/12 years: decision mode 2 gives twelve release targets.
python3 - "$work" "$months" <<'EOF'
import math, random, sys
work, months = sys.argv[1], int(sys.argv[2])
years = months // 12
r = random.Random(1)
for name, base, swing in (("in.csv", 60, 50), ("ev.csv", 4, 3)):
    with open(f"{work}/{name}", "w") as f:
        for m in range(12):
            f.write(",".join("%.3f" % (base + swing * math.sin(m * math.pi / 6) + r.uniform(0, swing))
                             for _ in range(years)) + "\n")
EOF
args=(--quiet singres population="$population" generations="$generations" length=120 seed=1
      in.csv ev.csv 2000 1000 1000 20 180 2 0)
cd "$work"

seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >out.txt 2>err.txt || { cat err.txt >&2; return 1; }
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "# $months months, population $population, $generations generations; cores: ${cpus:-all}; median of $repeats"
"${pin[@]}" "$tarnel" "${args[@]}" >reference.txt
alone=$(for ((i = 0; i < repeats; ++i)); do seconds "${pin[@]}" "$tarnel" "${args[@]}"; done | median)
printf "%-6s %10s %9s %14s %14s %12s\n" ranks seconds speedup "eval/batch ms" "comm/batch ms" "bytes/batch"
printf "%-6s %10.3f %9s\n" alone "$alone" 1.00
for ((n = 1; n <= max; ++n)); do
  launch=("${pin[@]}" mpirun --oversubscribe --bind-to none -np "$n" "$tarnel" "${args[@]}")
  t=$(for ((i = 0; i < repeats; ++i)); do seconds "${launch[@]}"; done | median)
  cmp -s out.txt reference.txt || { echo "$n ranks: the best chromosome differs from the run alone" >&2; exit 1; }
  eval_ms=-; comm_ms=-; bytes=-
  if ((n > 1)); then
    OVELO_MPI_TIMING=1 "${launch[@]}" >/dev/null 2>err.txt
    line=$(grep "MPI timing" err.txt)
    eval_ms=$(sed -E 's/.* ([0-9.]+) s evaluating on the slowest rank.*/\1/' <<<"$line" | awk '{ printf "%.3f", $1 * 1000 }')
    comm_ms=$(sed -E 's/.* ([0-9.]+) s communicating.*/\1/' <<<"$line" | awk '{ printf "%.3f", $1 * 1000 }')
    bytes=$(sed -E 's/.* ([0-9]+) bytes sent.*/\1/' <<<"$line")
  fi
  printf "%-6s %10.3f %9.2f %14s %14s %12s\n" "$n" "$t" "$(echo "$alone / $t" | bc -l)" "$eval_ms" "$comm_ms" "$bytes"
done
