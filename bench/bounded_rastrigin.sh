#!/usr/bin/env bash
# Bounded 10-D Rastrigin (bounds -5.12 to 5.12, minimised): Ovelo against Octave's ga at the same
# number of evaluations, medians over the seeds, and a check that every returned gene is within
# the bounds, through the library and through the command-line tarnel.
#
#   bench/bounded_rastrigin.sh [FIRST_SEED [SEEDS]]      (default 1 and 10)
#
# BUILD_DIR (default build) holds bench/bounded_rastrigin and cli/tarnel. Octave's ga package
# (Debian's octave-ga) gives the peer; its defaults are 20 members for 100 generations, 2021
# evaluations, which Ovelo matches with 20 members for 105 generations (20 + 105 x 19 = 2015).
# That ga takes the bounds as arguments but does not act on them, and starts its population in
# [0, 1] (PopInitRange); it is run with that default and with the population started across the
# bounds, as Ovelo starts it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
[[ "$build" = /* ]] || build="$root/$build"
first=${1:-1}
seeds=${2:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The median of column 3; fails when a line says OUTSIDE.
summarise() {
  local name=$1 file=$2
  if grep -q OUTSIDE "$file"; then
    echo "$name: a returned gene lies outside the bounds" >&2
    cat "$file" >&2
    return 1
  fi
  sort -g -k3 "$file" | awk -v name="$name" '{ v[NR] = $3; e = $2 }
    END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
          printf "%-58s evaluations %5d  median %8.4f  best %8.4f  worst %8.4f\n", name, e, m, v[1], v[NR] }'
}

# Ovelo: tournament selection of three, uniform crossover, gaussian mutation of size 2 shrinking by
# 4% a generation, ranked replacement; real genes (native_double) kept within the bounds.
ovelo_settings=(mutation=gaussian mutation_size=2 mutation_decay_rate=0.96 selection=tournament
                selection_tournament_size=3 crossover=uniform replacement=ranked)
"$build/bench/bounded_rastrigin" "$first" "$seeds" "${ovelo_settings[@]}" >"$work/ovelo.txt"
"$build/bench/bounded_rastrigin" "$first" "$seeds" >"$work/ovelo_defaults.txt"
summarise "Ovelo (settings above)" "$work/ovelo.txt"
summarise "Ovelo (engine defaults, normalisation reverse)" "$work/ovelo_defaults.txt"

if command -v octave-cli >/dev/null 2>&1 && octave-cli --eval "pkg load ga" >/dev/null 2>&1; then
  cd "$root/bench/peers"
  octave-cli -q --eval "ga_bounded_rastrigin($first, $seeds, [])" >"$work/ga.txt"
  octave-cli -q --eval "ga_bounded_rastrigin($first, $seeds, [-5.12; 5.12])" >"$work/ga_across.txt"
  cd "$root"
  summarise "Octave ga (defaults: population started in [0, 1])" "$work/ga.txt"
  summarise "Octave ga (population started across the bounds)" "$work/ga_across.txt"
else
  echo "Octave's ga package is not installed (Debian: octave-ga); no peer run" >&2
fi

# The command-line tarnel: every fitness is 0 and there is no elitism, so the returned member is a
# bred child whose genes drift wherever the operators take them (without bounds, to 1e+275 and
# beyond with bit-flipping mutation of doubles); with bounds all must come back inside.
for mutation in invert gaussian uniform; do
  "$build/cli/tarnel" --quiet [] datatype=native_double length=10 population=30 generations=200 elitism=off \
    mutation="$mutation" mutation_rate_type=per_gene mutation_rate=0.3 mutation_size=50 \
    lower_bounds=-5.12 upper_bounds="1 2 3 4 5 5.12 5.12 5.12 5.12 5.12" seed="$first" >"$work/cli.txt"
  awk -v m="$mutation" 'BEGIN { split("1 2 3 4 5 5.12 5.12 5.12 5.12 5.12", u, " ") }
    { n++; if (!($1 >= -5.12 && $1 <= u[n])) bad++ }
    END { if (n != 10 || bad) { printf "tarnel (%s): %d of %d genes outside the bounds\n", m, bad, n; exit 1 }
          printf "tarnel [] with mutation %-8s: all 10 returned genes within the bounds\n", m }' "$work/cli.txt"
done
