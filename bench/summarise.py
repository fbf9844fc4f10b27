#!/usr/bin/env python3
"""Turns the raw lines of scripts/bench into the table of medians, ratios and targets.

    summarise.py RAW_FILE RESULTS_DIR

Writes RESULTS_DIR/table.md (also printed), and RESULTS_DIR/scaling.dat and thread_scaling.dat
for the plots.
"""
import statistics
import sys
from collections import defaultdict


def median(values):
    return statistics.median(values) if values else float("nan")


def verdict(ok):
    return "met" if ok else "MISSED"


OVELO_VARIANTS = ("ovelo", "ovelo+stats", "ovelo+oneflip", "ovelo+oneflip+stats")
W1_LIBRARIES = ("ovelo", "galib", "galib-O2", "deap")


def main():
    raw_path, out_dir = sys.argv[1], sys.argv[2]
    runs = defaultdict(list)       # (tag, lib, fitness, length, population, generations) -> rows
    w3 = defaultdict(list)         # peer -> rows
    w3ga = defaultdict(list)       # peer -> rows of W3 through tarnel_ga, and the smallest calls
    gafe = []                      # tarnel_ga against Octave's ga: problem, peer, seeds, median, best, worst, s, inside
    w4 = defaultdict(list)         # (kind, months, generations) -> rows
    flips = defaultdict(dict)      # (length, "changed" or "returned") -> {count: children}
    w4t = defaultdict(list)        # (model, months, generations, threads) -> rows
    for line in open(raw_path):
        f = line.split()
        if not f:
            continue
        tag = f[0]
        if tag in ("W1", "W1L", "W2P", "W2L"):
            lib, fitness = f[1], f[2]
            length, population, generations = int(f[3]), int(f[4]), int(f[5])
            # Ovelo's and GAlib's programs add the run's thread CPU time; DEAP's does not.
            runs[(tag, lib, fitness, length, population, generations)].append(
                {"seconds": float(f[7]), "best": float(f[8]), "ones": int(f[9]),
                 "peak": int(f[10]), "before": int(f[11]), "loop": float(f[12]),
                 "cpu": float(f[13]) if len(f) > 13 else None})
        elif tag == "FLIP":
            flips[(int(f[2]), f[3])][int(f[4])] = int(f[6])
        elif tag == "W3":
            w3[f[1]].append({"seconds": float(f[3]), "evals": int(f[4]), "per_eval": float(f[5]),
                             "best": float(f[6])})
        elif tag == "GAFE":
            gafe.append(f[1:])
        elif tag == "W3GA" and f[1].startswith("small_"):
            w3ga[f[1]].append({"seconds": float(f[3])})
        elif tag == "W3GA":
            w3ga[f[1]].append({"seconds": float(f[3]), "evals": int(f[4]), "per_eval": float(f[5]),
                               "best": float(f[6])})
        elif tag == "W4T":
            w4t[(f[1], int(f[2]), int(f[3]), int(f[4]))].append({"seconds": float(f[6]), "best": f[8]})
        elif tag == "W4":
            w4[(f[1], int(f[2]), int(f[3]))].append(
                {"seconds": float(f[5]), "evals": int(f[6]), "per_eval": float(f[7]), "best": float(f[8])})

    out = []
    targets = []

    def run_time(rows):
        """The median whole run: thread CPU time where every row has it, else the wall clock."""
        if rows and all(r["cpu"] is not None for r in rows):
            return median([r["cpu"] for r in rows])
        return median([r["seconds"] for r in rows])

    def find(tag, lib, fitness, length=None, population=None):
        for key, rows in runs.items():
            if key[:3] == (tag, lib, fitness) and (length is None or key[3] == length) and \
                    (population is None or key[4] == population):
                return key, rows
        return None, []

    out.append("### W1 and W1-large: OneMax, medians\n")
    out.append("Run: the whole run (set-up, initial pool, generations), by the wall clock and by the thread's "
               "CPU time. Per generation: the generations alone, by the wall clock, divided by their number. "
               "Ovelo / library, run compares the CPU times of whole runs of the same length (on a shared core "
               "the wall clock also counts the time other work held it); DEAP runs fewer generations on "
               "W1-large, so it is compared per generation.\n")
    if not any(k[1] == "galib" for k in runs):
        out.append("GAlib was not installed for this run: it has no rows, and no target compares with it.\n")
    out.append("| workload | fitness | library | runs | generations | median run (s) | median run, CPU (s) "
               "| per generation (ms) | best ones (median) | Ovelo / library, run | Ovelo / library, per generation |")
    out.append("|---|---|---|---|---|---|---|---|---|---|---|")
    for tag, name in (("W1", "W1 1000 bits x 100"), ("W1L", "W1-large 10000 bits x 200")):
        for fitness in ("onemax", "constant"):
            per_gen, run, gens_of = {}, {}, {}
            for lib in W1_LIBRARIES:
                key, rows = find(tag, lib, fitness)
                if not rows:
                    continue
                gens = key[5]
                gens_of[lib] = gens
                run[lib] = run_time(rows)
                per_gen[lib] = median([r["loop"] for r in rows]) / gens
                cpu = median([r["cpu"] for r in rows]) if all(r["cpu"] is not None for r in rows) else None
                ones = median([r["ones"] for r in rows]) if fitness == "onemax" else None
                run_ratio = gen_ratio = ""
                if lib != "ovelo" and "ovelo" in per_gen:
                    gen_ratio = f"{per_gen['ovelo'] / per_gen[lib]:.4g}"
                    if gens_of[lib] == gens_of["ovelo"]:
                        run_ratio = f"{run['ovelo'] / run[lib]:.3f}"
                wall = median([r["seconds"] for r in rows])
                out.append(f"| {name} | {fitness} | {lib} | {len(rows)} | {gens} | {wall:.4f} | "
                           f"{'' if cpu is None else f'{cpu:.4f}'} | "
                           f"{1000 * per_gen[lib]:.4f} | {'' if ones is None else f'{ones:g}'} | {run_ratio} "
                           f"| {gen_ratio} |")
            if "ovelo" in run and "galib" in run and gens_of["ovelo"] == gens_of["galib"]:
                limit = 0.2 if fitness == "onemax" else 0.33
                r = run["ovelo"] / run["galib"]
                targets.append((f"{name}, {fitness}: Ovelo <= {limit} x GAlib (whole run)", f"{r:.3f} x",
                                verdict(r <= limit)))
            if "ovelo" in per_gen and "deap" in per_gen:
                r = per_gen["deap"] / per_gen["ovelo"]
                targets.append((f"{name}, {fitness}: Ovelo >= 100 x faster than DEAP (per generation)",
                                f"{r:.0f} x faster", verdict(r >= 100)))

    out.append("\n### W1 and W1-large like with like: Ovelo's variants against GAlib at -O3 and -O2, medians\n")
    out.append("+stats: the pool statistics worked out every generation and the report (Configuration and "
               "statistics table) written to a file. +oneflip: exactly one flipped bit per child, as GAlib's "
               "mutator does at pMutation 1/length, instead of a count drawn with mean 1. GAlib works out its "
               "population statistics every generation in every run. Ratios compare whole runs, by thread CPU "
               "time.\n")
    out.append("| workload | fitness | Ovelo variant | median run, CPU (s) | per generation (ms) | best ones (median) "
               "| / GAlib -O3, run | / GAlib -O2, run |")
    out.append("|---|---|---|---|---|---|---|---|")
    for tag, name in (("W1", "W1 1000 bits x 100"), ("W1L", "W1-large 10000 bits x 200")):
        for fitness in ("onemax", "constant"):
            peer_run = {}
            for lib in ("galib", "galib-O2"):
                key, rows = find(tag, lib, fitness)
                if rows:
                    peer_run[lib] = (key[5], run_time(rows))
            for lib in OVELO_VARIANTS:
                key, rows = find(tag, lib, fitness)
                if not rows:
                    continue
                gens = key[5]
                run = run_time(rows)
                per_gen = median([r["loop"] for r in rows]) / gens
                ones = f"{median([r['ones'] for r in rows]):g}" if fitness == "onemax" else ""
                ratios = []
                for peer in ("galib", "galib-O2"):
                    ratios.append(f"{run / peer_run[peer][1]:.3f}" if peer in peer_run and peer_run[peer][0] == gens
                                  else "")
                out.append(f"| {name} | {fitness} | {lib} | {run:.4f} | {1000 * per_gen:.4f} | {ones} "
                           f"| {ratios[0]} | {ratios[1]} |")

    if flips:
        out.append("\n### GAlib's flip mutator at pMutation 1/length: children by number of bits changed\n")
        out.append("| length | bits changed: children | mutator's returned count: children |")
        out.append("|---|---|---|")
        for length in sorted({k[0] for k in flips}):
            cells = []
            for kind in ("changed", "returned"):
                counts = flips.get((length, kind), {})
                cells.append(", ".join(f"{n}: {c}" for n, c in sorted(counts.items())))
            out.append(f"| {length} | {cells[0]} | {cells[1]} |")

    out.append("\n### W2 scaling: OneMax (medians), time per generation / (population x length); generations only, "
               "without set-up and the initial pool\n")
    out.append("| series | population | length | generations | Ovelo per generation (ms) | Ovelo ns per bit "
               "| GAlib per generation (ms) | GAlib ns per bit |")
    out.append("|---|---|---|---|---|---|---|---|")
    dat = []
    for tag, label in (("W2P", "population"), ("W2L", "length")):
        normalised = []
        cases = sorted({(k[3], k[4], k[5]) for k in runs if k[0] == tag and k[1] == "ovelo"},
                       key=lambda c: (c[1], c[0]))
        dat.append(f"# {label}: x ovelo_ms_per_generation galib_ms_per_generation ovelo_ns_per_bit galib_ns_per_bit")
        for length, population, gens in cases:
            o = median([r["loop"] for r in runs[(tag, "ovelo", "onemax", length, population, gens)]]) / gens
            g_rows = runs.get((tag, "galib", "onemax", length, population, gens), [])
            g = median([r["loop"] for r in g_rows]) / gens if g_rows else float("nan")
            bits = population * length
            normalised.append(o / bits)
            galib_cells = f"{1000 * g:.4f} | {1e9 * g / bits:.4f}" if g_rows else " | "
            out.append(f"| {label} | {population} | {length} | {gens} | {1000 * o:.4f} | {1e9 * o / bits:.4f} "
                       f"| {galib_cells} |")
            x = population if tag == "W2P" else length
            dat.append(f"{x} {1000 * o:.6g} {1000 * g:.6g} {1e9 * o / bits:.6g} {1e9 * g / bits:.6g}")
        dat.append("\n")
        if normalised:
            spread = max(normalised) / min(normalised)
            first_last = normalised[0] / normalised[-1]
            targets.append((f"W2 {label} series: time per generation / (population x length) within 1.5 x",
                            f"max/min {spread:.2f} x (smallest/largest {first_last:.2f} x)", verdict(spread < 1.5)))
    with open(f"{out_dir}/scaling.dat", "w") as f:
        f.write("\n".join(dat) + "\n")

    out.append("\n### Memory of the largest W2 cases (resident set growth during the run, median)\n")
    out.append("| population | length | pool chromosomes (KiB) | pool + children chromosomes (KiB) "
               "| peak growth (KiB) | growth / pool | growth / (pool + children) |")
    out.append("|---|---|---|---|---|---|---|")
    for tag, length, population in (("W2P", 1000, 10000), ("W2L", 100000, 100)):
        key, rows = find(tag, "ovelo", "onemax", length, population)
        if not rows:
            continue
        growth = median([r["peak"] - r["before"] for r in rows])
        pool = population * ((length + 7) // 8) / 1024
        both = (2 * population - 1) * ((length + 7) // 8) / 1024
        out.append(f"| {population} | {length} | {pool:.0f} | {both:.0f} | {growth} | {growth / pool:.2f} "
                   f"| {growth / both:.2f} |")
        targets.append((f"Memory, population {population} x {length} bits: growth within 2 x the chromosomes",
                        f"{growth / pool:.2f} x the pool's, {growth / both:.2f} x pool and children's",
                        verdict(growth / pool <= 2) + " (pool) / " + verdict(growth / both <= 2) + " (pool + children)"))

    out.append("\n### W3 host callback: m-file fitness, 30 real genes, population 50, 200 generations\n")
    out.append("| peer | runs | evaluations | median run (s) | per evaluation (us) | best fitness (median) |")
    out.append("|---|---|---|---|---|---|")
    per_eval = {}
    for peer in ("tarnel", "tarnel_vectorized", "bareloop", "octave_ga"):
        rows = w3.get(peer, [])
        if not rows:
            continue
        per_eval[peer] = median([r["per_eval"] for r in rows])
        best = "" if peer == "bareloop" else f"{median([r['best'] for r in rows]):.4g}"
        out.append(f"| {peer} | {len(rows)} | {rows[0]['evals']} | {median([r['seconds'] for r in rows]):.4f} "
                   f"| {1e6 * per_eval[peer]:.2f} | {best} |")
    if "tarnel" in per_eval and "bareloop" in per_eval:
        r = per_eval["tarnel"] / per_eval["bareloop"]
        targets.append(("W3: tarnel per evaluation <= 1.3 x the bare loop's", f"{r:.2f} x", verdict(r <= 1.3)))
    if "tarnel" in per_eval and "octave_ga" in per_eval:
        r = per_eval["octave_ga"] / per_eval["tarnel"]
        targets.append(("W3: tarnel >= 8 x faster than Octave's ga per evaluation", f"{r:.1f} x faster", verdict(r >= 8)))
    if w3ga:
        out.append("\n### W3 through tarnel_ga: the same fitness and sizes, called as ga is called\n")
        out.append("tarnel: W3's settings; tarnel_rows: the settings tarnel_ga gives tarnel, genes as rows; "
                   "tarnel_ga: the ga-style call; octave_ga: Octave's ga with the same bounds and sizes.\n")
        out.append("| peer | runs | evaluations | median run (s) | per evaluation (us) | best fitness (median) |")
        out.append("|---|---|---|---|---|---|")
        ga_per_eval = {}
        for peer in ("tarnel", "tarnel_rows", "tarnel_ga", "octave_ga"):
            rows = w3ga.get(peer, [])
            if not rows:
                continue
            ga_per_eval[peer] = median([r["per_eval"] for r in rows])
            out.append(f"| {peer} | {len(rows)} | {rows[0]['evals']} | {median([r['seconds'] for r in rows]):.4f} "
                       f"| {1e6 * ga_per_eval[peer]:.2f} | {median([r['best'] for r in rows]):.4g} |")
        if "tarnel" in ga_per_eval and "tarnel_ga" in ga_per_eval:
            r = ga_per_eval["tarnel_ga"] / ga_per_eval["tarnel"]
            targets.append(("W3: tarnel_ga per evaluation <= 1.2 x tarnel's", f"{r:.2f} x", verdict(r <= 1.2)))
        small = {p: median([r["seconds"] for r in w3ga[p]]) for p in ("small_tarnel_ga", "small_octave_ga") if w3ga.get(p)}
        if len(small) == 2:
            out.append(f"\nThe smallest call (2 variables, 2 members, 1 generation), median of {len(w3ga['small_tarnel_ga'])}: "
                       f"tarnel_ga {1e3 * small['small_tarnel_ga']:.3f} ms, Octave's ga {1e3 * small['small_octave_ga']:.3f} ms.")
            r = small["small_tarnel_ga"] / small["small_octave_ga"]
            targets.append(("W3: tarnel_ga's smallest call below ga's", f"{r:.2f} x ga's", verdict(r < 1)))
    if gafe:
        out.append("\n### tarnel_ga against Octave's ga on bounded problems, gaoptimset's defaults, one run per seed\n")
        out.append("| problem | peer | seeds | median best | best | worst | median run (s) | x within bounds |")
        out.append("|---|---|---|---|---|---|---|---|")
        for r in gafe:
            out.append(f"| {r[0]} | {r[1]} | {r[2]} | {float(r[3]):.4g} | {float(r[4]):.4g} | {float(r[5]):.4g} "
                       f"| {float(r[6]):.4f} | {r[7]} of {r[2]} |")
    if "tarnel" in per_eval and "tarnel_vectorized" in per_eval:
        out.append(f"\nVectorized ('vectorized','on', one call per generation): "
                   f"{per_eval['tarnel'] / per_eval['tarnel_vectorized']:.1f} x less time per evaluation than one call "
                   f"per chromosome, the same best fitness.")

    out.append("\n### W4 reservoir model: 50 years monthly (600 targets, mode 3, penalty mode), population 100\n")
    out.append("| model | generations | runs | evaluations | median run (s) | per evaluation (us) | best fitness |")
    out.append("|---|---|---|---|---|---|---|")
    w4_per_eval = {}
    for kind in ("singres", "mfile"):
        for key, rows in sorted(w4.items()):
            if key[0] != kind:
                continue
            w4_per_eval[kind] = median([r["per_eval"] for r in rows])
            out.append(f"| {kind} | {key[2]} | {len(rows)} | {rows[0]['evals']} | "
                       f"{median([r['seconds'] for r in rows]):.4f} | {1e6 * w4_per_eval[kind]:.2f} | "
                       f"{median([r['best'] for r in rows]):.5g} |")
    agreement = [rows for key, rows in w4.items() if key[0] == "agreement"]
    if agreement:
        out.append(f"\nThe m-file model scores the built-in run's best chromosome within "
                   f"{agreement[0][0]['best']:.3g} of the engine's own fitness.")
    if "singres" in w4_per_eval and "mfile" in w4_per_eval:
        r = w4_per_eval["mfile"] / w4_per_eval["singres"]
        targets.append(("W4: built-in model >= 100 x faster than the m-file model", f"{r:.0f} x faster",
                        verdict(r >= 100)))
    out.append("\n| months | per evaluation (us) | ratio to the previous length | per evaluation per month (ns) |")
    out.append("|---|---|---|---|")
    previous = None
    per_month = []
    for key, rows in sorted(w4.items(), key=lambda kv: kv[0][1]):
        if key[0] != "doubling":
            continue
        pe = median([r["per_eval"] for r in rows])
        per_month.append(pe / key[1])
        ratio = "" if previous is None else f"{pe / previous:.2f}"
        out.append(f"| {key[1]} | {1e6 * pe:.2f} | {ratio} | {1e9 * pe / key[1]:.2f} |")
        previous = pe
    if per_month:
        spread = max(per_month) / min(per_month)
        targets.append(("W4: time per evaluation linear in the record length (per month within 1.5 x)",
                        f"max/min per month {spread:.2f} x", verdict(spread < 1.5)))

    thread_scaling(w4t, out, targets, out_dir)

    out.append("\n### Targets\n")
    out.append("| target | measured | verdict |")
    out.append("|---|---|---|")
    for t in targets:
        out.append(f"| {t[0]} | {t[1]} | {t[2]} |")
    text = "\n".join(out) + "\n"
    with open(f"{out_dir}/table.md", "w") as f:
        f.write(text)
    print(text)


def thread_scaling(w4t, out, targets, out_dir):
    """The W4 thread-scaling table, its plot data and its target: 15 threads >= 8 x one thread."""
    if not w4t:
        return
    models = sorted({k[0] for k in w4t})
    out.append("\n### W4 thread scaling: 4800 months (mode 3, penalty mode), population 100, whole run, medians\n")
    out.append("singres: the built-in model through the command-line tarnel (the process's start and the "
               "reading of the series included); cxx: the same model as a thread-safe C++ fitness. The best "
               "fitness must be the same at every thread count.\n")
    out.append("Generations alone: the median run less the median run of generations=0 at the same thread count "
               "(the start, the series and the initial pool), where the bench timed one.\n")
    out.append("| model | generations | threads | runs | median run (s) | speed-up over 1 thread | efficiency "
               "| generations alone (s) | speed-up of the generations alone | best fitness the same at every count |")
    out.append("|---|---|---|---|---|---|---|---|---|---|")
    dat = ["# threads " + " ".join(f"{m}_seconds {m}_speedup" for m in models)]
    speedups = {}
    for model in models:
        # Runs of no generations only time the start; they are subtracted, not listed.
        starts = {k[3]: median([r["seconds"] for r in w4t[k]]) for k in w4t if k[0] == model and k[2] == 0}
        cases = sorted(k for k in w4t if k[0] == model and k[2] > 0)
        if not cases:
            continue
        base = [k for k in cases if k[3] == 1]
        if not base:
            continue
        one = median([r["seconds"] for r in w4t[base[0]]])
        one_gens = one - starts[1] if 1 in starts else None
        bests = {r["best"] for k in cases for r in w4t[k]}
        for key in cases:
            t = key[3]
            m = median([r["seconds"] for r in w4t[key]])
            speedups[(model, t)] = (m, one / m)
            gens, gens_speedup = "-", "-"
            if one_gens is not None and t in starts and m > starts[t]:
                gens = f"{m - starts[t]:.4f}"
                gens_speedup = f"{one_gens / (m - starts[t]):.2f}"
            out.append(f"| {model} | {key[2]} | {t} | {len(w4t[key])} | {m:.4f} | {one / m:.2f} | "
                       f"{one / m / t:.2f} | {gens} | {gens_speedup} | "
                       f"{'yes' if len(bests) == 1 else 'NO: ' + ', '.join(sorted(bests))} |")
        top = max(k[3] for k in cases)
        if top >= 15:
            r = speedups[(model, 15)][1]
            targets.append((f"W4 thread scaling ({model}): 15 threads >= 8 x faster than 1, in one run", f"{r:.2f} x",
                            verdict(r >= 8)))
        targets.append((f"W4 thread scaling ({model}): the same best fitness at every thread count",
                        f"{len(bests)} distinct value(s)", verdict(len(bests) == 1)))
    for t in sorted({k[3] for k in w4t if k[2] > 0}):
        row = [str(t)]
        for model in models:
            m, s = speedups.get((model, t), (float("nan"), float("nan")))
            row += [f"{m:.6g}", f"{s:.6g}"]
        dat.append(" ".join(row))
    with open(f"{out_dir}/thread_scaling.dat", "w") as f:
        f.write("\n".join(dat) + "\n")


if __name__ == "__main__":
    main()
