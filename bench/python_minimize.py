#!/usr/bin/env python3
"""ovelo.minimize side by side with SciPy's differential_evolution and DEAP, at equal evaluations.

    PYTHONPATH=build/python python3 bench/python_minimize.py [--seeds N] [--markdown]

For each problem and seed, ovelo.minimize runs first; its count of evaluations is the budget the
other two are given (differential_evolution through maxiter with polish off, DEAP's eaSimple
through its generations). Prints, per problem and library, the median best value, the median
time of a run and the median number of evaluations over the seeds.
"""
import argparse
import statistics
import sys
import time

import numpy as np

import ovelo


def rastrigin(x):
    x = np.asarray(x)
    return float(10.0 * x.size + np.sum(x * x - 10.0 * np.cos(2.0 * np.pi * x)))


def rosenbrock(x):
    x = np.asarray(x)
    return float(np.sum(100.0 * (x[1:] - x[:-1] ** 2) ** 2 + (1.0 - x[:-1]) ** 2))


def ackley(x):
    x = np.asarray(x)
    n = x.size
    return float(-20.0 * np.exp(-0.2 * np.sqrt(np.sum(x * x) / n)) - np.exp(np.sum(np.cos(2.0 * np.pi * x)) / n)
                 + 20.0 + np.e)


def disk(x):
    return float(x[0] ** 2 + x[1] ** 2)


PROBLEMS = [
    # name, function, bounds, constraint (function, upper bound) or None
    ("Rastrigin 10-D", rastrigin, [(-5.12, 5.12)] * 10, None),
    ("Rosenbrock 5-D", rosenbrock, [(-5.0, 10.0)] * 5, None),
    ("Ackley 10-D", ackley, [(-32.768, 32.768)] * 10, None),
    ("Rosenbrock 2-D on the disk x1^2 + x2^2 <= 2", rosenbrock, [(-1.5, 1.5)] * 2, (disk, 2.0)),
]


def run_ovelo(f, bounds, constraint, seed, popsize, maxiter):
    constraints = ()
    if constraint is not None:
        from scipy.optimize import NonlinearConstraint
        constraints = (NonlinearConstraint(constraint[0], -np.inf, constraint[1]),)
    started = time.perf_counter()
    result = ovelo.minimize(f, bounds, constraints=constraints, seed=seed, popsize=popsize, maxiter=maxiter)
    return float(result.fun), time.perf_counter() - started, int(result.nfev)


def run_de(f, bounds, constraint, seed, popsize, budget):
    from scipy.optimize import NonlinearConstraint, differential_evolution
    n = len(bounds)
    maxiter = max(1, budget // (popsize * n) - 1)
    constraints = ()
    if constraint is not None:
        constraints = (NonlinearConstraint(constraint[0], -np.inf, constraint[1]),)
    started = time.perf_counter()
    result = differential_evolution(f, bounds, constraints=constraints, seed=seed, popsize=popsize, maxiter=maxiter,
                                    polish=False, tol=0, atol=0)
    fun = float(result.fun)
    if constraint is not None and constraint[0](result.x) > constraint[1] + 1e-9:
        fun = float("inf")
    return fun, time.perf_counter() - started, int(result.nfev)


def run_deap(f, bounds, constraint, seed, popsize, budget):
    import random

    from deap import algorithms, base, creator, tools
    n = len(bounds)
    lows = [b[0] for b in bounds]
    highs = [b[1] for b in bounds]
    if not hasattr(creator, "FitnessMin"):
        creator.create("FitnessMin", base.Fitness, weights=(-1.0,))
        creator.create("Individual", list, fitness=creator.FitnessMin)
    draw = random.Random(seed)
    random.seed(seed)

    def evaluate(individual):
        value = f(np.asarray(individual))
        if constraint is not None:
            excess = constraint[0](individual) - constraint[1]
            if excess > 0:
                value = 1e6 + excess  # every feasible point beats every infeasible one
        return (value,)

    toolbox = base.Toolbox()
    toolbox.register("individual", lambda: creator.Individual(draw.uniform(lo, hi) for lo, hi in bounds))
    toolbox.register("population", tools.initRepeat, list, toolbox.individual)
    toolbox.register("evaluate", evaluate)
    toolbox.register("mate", tools.cxSimulatedBinaryBounded, low=lows, up=highs, eta=20.0)
    toolbox.register("mutate", tools.mutPolynomialBounded, low=lows, up=highs, eta=20.0, indpb=1.0 / n)
    toolbox.register("select", tools.selTournament, tournsize=3)
    size = popsize * n
    # eaSimple evaluates the changed individuals of each generation: about (cxpb + mutpb) of them.
    cxpb, mutpb = 0.9, 0.2
    per_generation = size * (1 - (1 - cxpb) * (1 - mutpb))
    generations = max(1, int((budget - size) / per_generation))
    hall = tools.HallOfFame(1)
    population = toolbox.population(n=size)
    evaluations = [0]
    counted = toolbox.evaluate

    def counting(individual):
        evaluations[0] += 1
        return counted(individual)

    toolbox.register("evaluate", counting)
    started = time.perf_counter()
    algorithms.eaSimple(population, toolbox, cxpb=cxpb, mutpb=mutpb, ngen=generations, halloffame=hall, verbose=False)
    seconds = time.perf_counter() - started
    best = hall[0]
    fun = f(np.asarray(best))
    if constraint is not None and constraint[0](best) > constraint[1] + 1e-9:
        fun = float("inf")
    return float(fun), seconds, evaluations[0]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seeds", type=int, default=10)
    parser.add_argument("--popsize", type=int, default=15)
    parser.add_argument("--maxiter", type=int, default=200)
    parser.add_argument("--markdown", action="store_true", help="print the table as Markdown")
    args = parser.parse_args()
    rows = []
    for name, f, bounds, constraint in PROBLEMS:
        found = {"ovelo": [], "differential_evolution": [], "DEAP": []}
        for seed in range(1, args.seeds + 1):
            fun, seconds, nfev = run_ovelo(f, bounds, constraint, seed, args.popsize, args.maxiter)
            found["ovelo"].append((fun, seconds, nfev))
            found["differential_evolution"].append(run_de(f, bounds, constraint, seed, args.popsize, nfev))
            found["DEAP"].append(run_deap(f, bounds, constraint, seed, args.popsize, nfev))
        for library, runs in found.items():
            rows.append((name, library, statistics.median(r[0] for r in runs), statistics.median(r[1] for r in runs),
                         statistics.median(r[2] for r in runs)))
    if args.markdown:
        print("| problem | library | median best | median run (s) | median evaluations |")
        print("|---|---|---|---|---|")
        for row in rows:
            print("| %s | %s | %.6g | %.3f | %d |" % row)
    else:
        for row in rows:
            print("%-45s %-24s best %-12.6g run %.3f s  evaluations %d" % row)
    return 0


if __name__ == "__main__":
    sys.exit(main())
