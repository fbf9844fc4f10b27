"""The reservoir demo in Python: the firm release of one reservoir, found by the built-in model.

The same 45 years of monthly inflow and evaporation as examples/reservoir_demo.m, the same
reservoir (250 hm3, starts full, releases between 8 and 60 hm3 a month), the same settings and
seeds: the results are the Octave demo's, bit for bit. Mode 2 finds twelve monthly release
targets; mode 1 one release for every month, compared with the sequent-peak firm yield.

Run it from the repository root after scripts/setup:
    PYTHONPATH=build/python python3 examples/python/reservoir_demo.py
It exits non-zero when a result is not what it should be.
"""
import os
import sys
import time

import numpy as np

import ovelo

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "reservoir")
inflow = np.loadtxt(os.path.join(DATA, "inflow.csv"), delimiter=",", ndmin=2)  # 12 months x 45 years
evaporation = np.loadtxt(os.path.join(DATA, "evaporation.csv"), delimiter=",", ndmin=2)
K, S0, X, A, B, P = 250.0, 250.0, 0.0, 8.0, 60.0, 0.0  # P = 0: borrowing mode
BITS = 16
months, years = inflow.shape


def decode(bits, count):
    """The model's reading of a bit chromosome: count equal fields, all zeros A, all ones B."""
    fields = np.asarray(bits).reshape(count, -1)
    g = fields.shape[1]
    h = fields @ (2.0 ** np.arange(g - 1, -1, -1))
    half = (2.0 ** g - 1) / 2
    return (A + B) / 2 + (h - half) / half * (B - A) / 2


def simulate(targets):
    """Each month's release under the targets, without borrowing."""
    q, e = inflow.ravel(order="F"), evaporation.ravel(order="F")
    storage, release = S0, np.zeros(q.size)
    for i in range(q.size):
        water = storage + q[i] - e[i]
        release[i] = min(water, targets[i % targets.size])
        storage = min(water - release[i], K)
    return release


def sequent_peak_yield():
    """The largest constant release whose sequent-peak storage fits in K, starting full."""
    q, e = inflow.ravel(order="F"), evaporation.ravel(order="F")
    lo, hi = 0.0, float(q.max())
    for _ in range(100):
        d = (lo + hi) / 2
        deficit = worst = 0.0
        for i in range(q.size):
            deficit = max(0.0, deficit + d + e[i] - q[i])
            worst = max(worst, deficit)
        lo, hi = (d, hi) if worst <= K else (lo, d)
    return lo


def run(mode, population, generations, length, seed):
    config = [("population", population), ("generations", generations), ("length", length), ("seed", seed),
              ("first_generation", 0)]
    started = time.perf_counter()
    result = ovelo.run("singres", config, inflow, evaporation, K, S0, X, A, B, mode, P)
    return result, time.perf_counter() - started


print("Reservoir: capacity %g hm3, starts full, release between %g and %g hm3/month" % (K, A, B))

result2, seconds2 = run(2, 100, 1000, months * BITS, 11)
targets2 = decode(result2.best, months)
firm2 = simulate(targets2).reshape(years, months).min(axis=0)
print("Mode 2, one release target per calendar month (%.1f s): mean firm release %.3f hm3/month"
      % (seconds2, firm2.mean()))
if abs(firm2.mean() - result2.record[-1, 1]) > 1e-9:
    sys.exit("mode 2: the simulated firm releases do not give the fitness")

result1, seconds1 = run(1, 60, 300, BITS, 7)
ga_yield = result1.record[-1, 1]
sp_yield = sequent_peak_yield()
step = (B - A) / (2 ** BITS - 1)
print("Mode 1, one release for every month (%.1f s):" % seconds1)
print("  GA firm release          %.4f hm3/month (target %.4f)" % (ga_yield, decode(result1.best, 1)[0]))
print("  sequent-peak firm yield  %.4f hm3/month" % sp_yield)
print("firm release (last row of the record): %r hm3/month" % float(ga_yield))
print("best chromosome: %s" % "".join(str(int(b)) for b in result1.best))
if not (ga_yield <= sp_yield + 1e-9 and sp_yield - ga_yield <= 2 * step):
    sys.exit("mode 1: firm release %.6f against the sequent-peak yield %.6f" % (ga_yield, sp_yield))
