#!/usr/bin/env python3
"""Speed-up of one run over MPI ranks, and what it costs in CPU, against the program run alone.

    bench/mpi_scaling.py [--ranks 1,2,4,8] [--repeats 3] [--cpus 0-7] [--load N] [--cases w4,long]

Two runs of the command-line tarnel's reservoir model:
  w4    W4 as the thread bench runs it: 4800 months, mode 3 (a release target a month), datatype
        real, population 100, 500 generations (W4 as the other benches run it);
  long  12000 months, mode 2 (twelve release targets), population 100, 300 generations.
Each is run alone and under `mpirun -np N`, REPEATS times going round the rank counts, and again
with generations=0 (start, set-up and the first pool), so that the generations alone can be told
from mpirun's start and end. Printed per rank count, medians: the whole job's seconds and speed-up,
the generations' seconds and speed-up (the run less the generations=0 run), the CPU time of the
whole job (every rank and mpirun, from the kernel's account of the waited-for processes) and of
the generations, the generations' CPU per evaluation, rank 0's OVELO_MPI_TIMING split of a batch,
and the 1-minute load average seen during the measurement. Every run's best
chromosome is checked against the run alone.

--load N starts N busy processes (on the same cores) for the whole measurement, to see the ranks on
a machine whose cores are all taken; they are ended at the end. --cpus confines everything to
those cores (taskset). BUILD_DIR (default build) holds cli/tarnel and bench/ovelo_thread_scaling;
MPIRUN_OPTIONS adds options to mpirun (as `--mca pml ob1`; `--mca pml ^v` gives Open MPI back
its whole choice of layer, cm included, which tarnel otherwise leaves out on one machine).
"""
import argparse
import math
import os
import random
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

W4_ARGS = ("singres datatype=real length=4800 population=100 generations={g} init_minimum=-1 init_maximum=1 "
           "mutation_size=0.2 file_output=off first_generation=0 seed=1 inflow.csv evaporation.csv "
           "250 250 0 8 60 3 1")
LONG_ARGS = "singres population=100 generations={g} length=120 seed=1 in.csv ev.csv 2000 1000 1000 20 180 2 0"
CASES = {
    "w4": ("W4: 4800 months, mode 3, real genes, population 100", W4_ARGS, 500),
    "long": ("12000 months, mode 2 (twelve targets), population 100", LONG_ARGS, 300),
}
POPULATION = 100  # both cases; the first batch is the first pool
TARGETS = {("w4", 4): 2.5, ("w4", 8): 1.0, ("long", 8): 5.0}
TIMING = re.compile(r"first batch ([0-9.]+) s; (\d+) more batches of (\d+) evaluations, each ([0-9.]+) s in all: "
                    r"([0-9.]+) s evaluating on the slowest rank, ([0-9.]+) s communicating")


def write_series(work, build):
    subprocess.run([os.path.join(build, "bench", "ovelo_thread_scaling"), "series", "4800", work], check=True)
    # Twelve rows (months) of 1000 years: decision mode 2 gives twelve release targets.
    r = random.Random(1)
    for name, base, swing in (("in.csv", 60, 50), ("ev.csv", 4, 3)):
        with open(os.path.join(work, name), "w") as f:
            for m in range(12):
                f.write(",".join("%.3f" % (base + swing * math.sin(m * math.pi / 6) + r.uniform(0, swing))
                                 for _ in range(1000)) + "\n")


def load_average():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


class Runner:
    def __init__(self, tarnel, work, pin, mpirun_options):
        self.tarnel, self.work, self.pin, self.mpirun_options = tarnel, work, pin, mpirun_options
        self.loads = []

    def run(self, ranks, args):
        """Seconds, CPU seconds, best chromosome and rank 0's standard error of one run."""
        words = list(self.pin)
        if ranks > 0:
            words += ["mpirun", "--oversubscribe", "--bind-to", "none"] + self.mpirun_options + ["-np", str(ranks)]
        words += [self.tarnel, "--quiet"] + args.split()
        env = dict(os.environ, OVELO_MPI_TIMING="1", OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1")
        self.loads.append(load_average())
        with open(os.path.join(self.work, "out.txt"), "w") as out, open(os.path.join(self.work, "err.txt"), "w") as err:
            start = time.perf_counter()
            p = subprocess.Popen(words, cwd=self.work, stdout=out, stderr=err, env=env)
            _, status, usage = os.wait4(p.pid, 0)
            seconds = time.perf_counter() - start
        p.returncode = os.waitstatus_to_exitcode(status)
        with open(os.path.join(self.work, "out.txt")) as f:
            best = f.read()
        with open(os.path.join(self.work, "err.txt")) as f:
            errors = f.read()
        if p.returncode != 0:
            sys.exit("failed (%d): %s\n%s" % (p.returncode, " ".join(words), errors))
        return seconds, usage.ru_utime + usage.ru_stime, best, errors


def measure(runner, key, rank_counts, repeats):
    title, args, generations = CASES[key]
    counts = [0] + rank_counts  # 0: alone
    full = {n: [] for n in counts}
    start = {n: [] for n in counts}
    timing = {}
    reference = None
    for _ in range(repeats):
        for n in counts:
            seconds, cpu, best, errors = runner.run(n, args.format(g=generations))
            if reference is None:
                reference = best
            elif best != reference:
                sys.exit("%s, %d ranks: the best chromosome differs from the run alone" % (key, n))
            full[n].append((seconds, cpu))
            m = TIMING.search(errors)
            if m:
                timing.setdefault(n, []).append(m.groups())
            start[n].append(runner.run(n, args.format(g=0))[:2])
    return title, generations, full, start, timing


def report(key, title, generations, full, start, timing, loads):
    # Evaluations: the first pool and every later batch, as rank 0 counts them.
    evaluations = None
    for groups in timing.values():
        evaluations = POPULATION + int(groups[0][2])
    print("\n## %s, %d generations%s" % (title, generations,
                                          "" if evaluations is None else ", %d evaluations" % evaluations))
    print("1-minute load average during the measurement: %.2f to %.2f (%d cores here)"
          % (min(loads), max(loads), os.cpu_count()))
    head = ("ranks", "seconds", "speed-up", "gen. s", "gen. speed-up", "CPU s", "gen. CPU s", "gen. CPU/eval us",
            "eval/batch ms", "comm/batch ms")
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    alone = statistics.median(s for s, _ in full[0])
    alone_gen = alone - statistics.median(s for s, _ in start[0])
    results = {}
    for n in sorted(full):
        seconds = statistics.median(s for s, _ in full[n])
        cpu = statistics.median(c for _, c in full[n])
        gen = seconds - statistics.median(s for s, _ in start[n])
        gen_cpu = cpu - statistics.median(c for _, c in start[n])
        eval_ms = comm_ms = ""
        if n in timing:
            eval_ms = "%.3f" % (1000 * statistics.median(float(g[4]) for g in timing[n]))
            comm_ms = "%.3f" % (1000 * statistics.median(float(g[5]) for g in timing[n]))
        per_eval = "" if evaluations is None else "%.1f" % (1e6 * gen_cpu / (evaluations - POPULATION))
        results[n] = (alone / seconds, alone_gen / gen if gen > 0 else float("nan"))
        print("| %s | %.3f | %.2f | %.3f | %.2f | %.3f | %.3f | %s | %s | %s |"
              % ("alone" if n == 0 else n, seconds, alone / seconds, gen, results[n][1], cpu, gen_cpu, per_eval,
                 eval_ms, comm_ms))
    for (case, n), target in sorted(TARGETS.items()):
        if case == key and n in results:
            whole, gen = results[n]
            print("target %s at %d ranks >= %.1f x: whole job %.2f x (%s), generations %.2f x (%s)"
                  % (key, n, target, whole, "met" if whole >= target else "missed", gen,
                     "met" if gen >= target else "missed"))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--ranks", default="1,2,3,4,5,6,7,8", help="rank counts, comma-separated")
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--cpus", default="", help="a taskset core list, as 0-7")
    parser.add_argument("--load", type=int, default=0, help="busy processes to start beside the runs")
    parser.add_argument("--cases", default="w4,long")
    a = parser.parse_args()
    build = os.environ.get("BUILD_DIR", os.path.join(ROOT, "build"))
    if not os.path.isabs(build):
        build = os.path.join(ROOT, build)
    tarnel = os.path.join(build, "cli", "tarnel")
    rank_counts = [int(n) for n in a.ranks.split(",")]
    pin = ["taskset", "-c", a.cpus] if a.cpus else []
    work = tempfile.mkdtemp()
    busy = []
    try:
        write_series(work, build)
        for _ in range(a.load):
            busy.append(subprocess.Popen(pin + [sys.executable, "-c", "while True: pass"]))
        runner = Runner(tarnel, work, pin, shlex.split(os.environ.get("MPIRUN_OPTIONS", "")))
        print("# %s; cores: %s; %d busy processes beside; mpirun options: %s; medians of %d"
              % (time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()), a.cpus or "all", a.load,
                 os.environ.get("MPIRUN_OPTIONS", "none"), a.repeats))
        for key in a.cases.split(","):
            runner.loads = []
            report(key, *measure(runner, key, rank_counts, a.repeats), runner.loads)
    finally:
        for p in busy:
            p.kill()
            p.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
