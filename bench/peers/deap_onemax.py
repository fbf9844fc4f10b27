#!/usr/bin/env python3
"""The OneMax workloads on DEAP, for comparison with Ovelo's.

    deap_onemax.py onemax|constant LENGTH POPULATION GENERATIONS REPETITIONS [FIRST_SEED]

Roulette selection, one-point crossover at rate 1, bit-flip mutation with one expected flip
per child and one elite, written with DEAP's toolbox as its tutorials do. Prints one line per
repetition in the format of ovelo_workloads, the thread's CPU seconds last.
"""
import random
import resource
import sys
import time

from deap import base, creator, tools


def main():
    if len(sys.argv) not in (6, 7) or sys.argv[1] not in ("onemax", "constant"):
        sys.exit("usage: deap_onemax.py onemax|constant LENGTH POPULATION GENERATIONS REPETITIONS [FIRST_SEED]")
    kind = sys.argv[1]
    length, population, generations, repetitions = (int(a) for a in sys.argv[2:6])
    first_seed = int(sys.argv[6]) if len(sys.argv) == 7 else 1

    creator.create("FitnessMax", base.Fitness, weights=(1.0,))
    creator.create("Individual", list, fitness=creator.FitnessMax)
    toolbox = base.Toolbox()
    toolbox.register("attr_bool", random.randint, 0, 1)
    toolbox.register("individual", tools.initRepeat, creator.Individual, toolbox.attr_bool, length)
    toolbox.register("population", tools.initRepeat, list, toolbox.individual)
    if kind == "onemax":
        toolbox.register("evaluate", lambda ind: (sum(ind),))
    else:
        toolbox.register("evaluate", lambda ind: (1.0,))
    toolbox.register("mate", tools.cxOnePoint)
    toolbox.register("mutate", tools.mutFlipBit, indpb=1.0 / length)
    toolbox.register("select", tools.selRoulette)

    for rep in range(repetitions):
        seed = first_seed + rep
        random.seed(seed)
        cpu_start = time.thread_time()
        start = time.perf_counter()
        pop = toolbox.population(n=population)
        for ind, fit in zip(pop, map(toolbox.evaluate, pop)):
            ind.fitness.values = fit
        loop_start = time.perf_counter()
        for _ in range(generations):
            elite = tools.selBest(pop, 1)[0]
            offspring = list(map(toolbox.clone, toolbox.select(pop, population - 1)))
            for a, b in zip(offspring[::2], offspring[1::2]):
                toolbox.mate(a, b)
            for child in offspring:
                toolbox.mutate(child)
                del child.fitness.values
            for ind, fit in zip(offspring, map(toolbox.evaluate, offspring)):
                ind.fitness.values = fit
            pop = [elite] + offspring
        end = time.perf_counter()
        cpu_seconds = time.thread_time() - cpu_start
        seconds, loop_seconds = end - start, end - loop_start
        best = tools.selBest(pop, 1)[0]
        peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        print(f"deap {kind} {length} {population} {generations} {seed} {seconds:.6f} "
              f"{best.fitness.values[0]:g} {sum(best)} {peak} 0 {loop_seconds:.6f} {cpu_seconds:.6f}", flush=True)


if __name__ == "__main__":
    main()
