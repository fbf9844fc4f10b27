"""``minimize``: bounded minimisation with the engine, called as SciPy's differential_evolution is.

The variables are held as genes between 0 and 1, one per variable (0 is a variable's lower bound,
1 its upper one), so that one mutation size suits every variable whatever its range; ``func`` sees
them mapped back onto its bounds. The engine runs with the settings of the ga-style front end
tarnel_ga: native doubles, normalisation reverse (smaller is better) with tournaments of two,
uniform crossover at 0.8, gaussian mutation of about one gene per child whose size starts at 0.4 of
the range and falls to a hundredth of that by the last generation, and the two best members kept
from one generation to the next (ranked replacement of all the others).
"""

from __future__ import annotations

import inspect
import math
import os
import tempfile
from collections.abc import Mapping
from typing import Any, Callable, Iterable, List, Optional, Sequence, Tuple, Union

import numpy as np

from ._api import run as _run

__all__ = ["OptimizeResult", "minimize"]

# Members kept from one generation to the next; the others are replaced by children.
_KEPT = 2

# With constraints, a point that meets them scores its func value (values at or above _FEASIBLE_CAP
# count as _FEASIBLE_CAP) and one that does not scores _INFEASIBLE * (1 + log1p(violation)), which
# is above every feasible score and grows with the violation: the engine then ranks every feasible
# point before every infeasible one, and infeasible ones by their total violation.
_INFEASIBLE = 2.0 ** 512
_FEASIBLE_CAP = float(np.nextafter(_INFEASIBLE, 0.0))
_LARGEST = float(np.finfo(float).max)

# Settings that minimize takes from its own arguments, with the argument to use instead; the
# replacement settings are fixed because the generation bookkeeping (nit, callback, tol) relies on
# every generation replacing all but the best two members.
_OWN_SETTINGS = {
    "datatype": "bounds (the genes are doubles)",
    "length": "bounds",
    "lower_bounds": "bounds",
    "upper_bounds": "bounds",
    "population": "popsize",
    "generations": "maxiter",
    "seed": "seed",
    "autoseed": "seed",
    "replacement": None,
    "replacement_rate": None,
    "replacement_rate_type": None,
    "replacement_condition": None,
    "elitism": None,
    "reevaluate": None,
}
_SMALLER_IS_BETTER = ("reverse", "reverse_scale", "reverse_mean_scale", "reverse_rank_linear",
                      "reverse_rank_geometric")
# differential_evolution's own arguments, which have no counterpart in a genetic algorithm.
_DE_ONLY = ("strategy", "recombination", "updating", "maxfun")

try:  # SciPy's result class when SciPy is there, so that results mix with SciPy's.
    from scipy.optimize import OptimizeResult  # type: ignore
except ImportError:
    class OptimizeResult(dict):  # type: ignore[no-redef]
        """The result of ``minimize``: a dict whose keys are also attributes (``res.x``,
        ``res["x"]``), as scipy.optimize.OptimizeResult, which takes its place when SciPy is
        installed.

        >>> r = OptimizeResult(x=1.5, fun=2.0)
        >>> r.fun, r["x"]
        (2.0, 1.5)
        """

        def __getattr__(self, name: str) -> Any:
            try:
                return self[name]
            except KeyError:
                raise AttributeError(name) from None

        def __setattr__(self, name: str, value: Any) -> None:
            self[name] = value

        def __delattr__(self, name: str) -> None:
            try:
                del self[name]
            except KeyError:
                raise AttributeError(name) from None

        def __dir__(self) -> List[str]:
            return list(self.keys())

        def __repr__(self) -> str:
            if not self:
                return self.__class__.__name__ + "()"
            width = max(len(k) for k in self) + 1
            return "\n".join(k.rjust(width) + ": " + repr(v) for k, v in self.items())


class _Stop(Exception):
    """Raised from inside the fitness to end a run early (callback or tol); never escapes."""


def _bounds(bounds: Any) -> Tuple[np.ndarray, np.ndarray]:
    if hasattr(bounds, "lb") and hasattr(bounds, "ub"):
        try:
            lb, ub = np.broadcast_arrays(np.asarray(bounds.lb, dtype=float), np.asarray(bounds.ub, dtype=float))
        except (TypeError, ValueError):
            raise ValueError("bounds.lb and bounds.ub must be numbers of the same length") from None
        lb, ub = np.array(lb, dtype=float), np.array(ub, dtype=float)
        if lb.ndim != 1:
            raise ValueError("bounds.lb and bounds.ub must give one value per variable (1-D arrays)")
    else:
        try:
            pairs = np.array(bounds, dtype=float)
        except (TypeError, ValueError):
            raise ValueError("bounds must be a sequence of (min, max) pairs, one per variable") from None
        if pairs.ndim != 2 or pairs.shape[1] != 2:
            raise ValueError("bounds must be a sequence of (min, max) pairs, one per variable")
        lb, ub = pairs[:, 0].copy(), pairs[:, 1].copy()
    if lb.size == 0:
        raise ValueError("bounds must give at least one variable")
    if not (np.all(np.isfinite(lb)) and np.all(np.isfinite(ub))):
        raise ValueError("every bound must be a finite number")
    if np.any(lb > ub):
        raise ValueError("a lower bound is above its upper bound (variable %d)" % int(np.argmax(lb > ub)))
    if not np.all(np.isfinite(ub - lb)):
        raise ValueError("the range of a variable (upper bound minus lower bound) must be a finite number")
    return lb, ub


def _whole(value: Any, name: str, least: int) -> int:
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (int, np.integer)) or value < least:
        raise ValueError("%s must be a whole number, at least %d; got %r" % (name, least, value))
    return int(value)


def _number(value: Any, name: str) -> float:
    try:
        number = float(value)
    except (TypeError, ValueError):
        raise ValueError("%s must be a number; got %r" % (name, value)) from None
    if not number >= 0:
        raise ValueError("%s must be a number, 0 or more; got %r" % (name, value))
    return number


def _engine_seed(seed: Any) -> int:
    """The engine's seed: an int as it is (mapped through NumPy's SeedSequence when it does not
    fit in 31 bits), drawn from a NumPy generator, or, for None, from NumPy's global random state."""
    top = 2 ** 31 - 1
    if seed is None:
        return int(np.random.randint(0, top))
    if isinstance(seed, np.random.Generator):
        return int(seed.integers(0, top))
    if isinstance(seed, np.random.RandomState):
        return int(seed.randint(0, top))
    if isinstance(seed, (bool, np.bool_)) or not isinstance(seed, (int, np.integer)):
        raise TypeError("seed must be None, an int or a numpy.random.Generator/RandomState; got %r" % (seed,))
    if 0 <= seed <= top:
        return int(seed)
    return int(np.random.default_rng(int(seed)).integers(0, top))


def _engine_options(options: Any, keywords: Mapping) -> List[Tuple[str, Any]]:
    given: List[Tuple[str, Any]] = []
    if options is not None:
        items: Iterable = options.items() if isinstance(options, Mapping) else options
        for item in items:
            try:
                name, value = item
            except (TypeError, ValueError):
                raise TypeError("options must be a dict or a list of (name, value) pairs; got the item %r"
                                % (item,)) from None
            given.append((name, value))
    given.extend(keywords.items())
    if not given:
        return []
    from ._api import Engine
    known = set(Engine().parameters())
    for name, value in given:
        if name in _DE_ONLY:
            raise ValueError("%s is differential evolution's; ovelo.minimize runs a genetic algorithm and has no "
                             "such setting (see help(ovelo.minimize) for the engine settings it takes)" % name)
        if name in _OWN_SETTINGS:
            instead = _OWN_SETTINGS[name]
            if instead is None:
                raise ValueError("the engine setting %s is minimize's own (it keeps the best %d members each "
                                 "generation and replaces the others)" % (name, _KEPT))
            raise ValueError("the engine setting %s comes from minimize's argument %s" % (name, instead))
        if not isinstance(name, str) or name not in known:
            raise ValueError("%r is not an argument of minimize nor an engine setting" % (name,))
        if name in ("mutation", "init") and not isinstance(value, str):
            raise TypeError("the engine setting %s is the name of an operator (%s), not %r; differential "
                            "evolution's %s has no counterpart here" % (
                                name, "gaussian, uniform, ..." if name == "mutation" else "uniform or gaussian",
                                value, name))
        if name == "normalisation" and value not in _SMALLER_IS_BETTER:
            raise ValueError("normalisation must make smaller values better (%s); got %r"
                             % (", ".join(_SMALLER_IS_BETTER), value))
    return given


class _Constraint:
    """One constraint lb <= c(x) <= ub: NonlinearConstraint-like (fun), LinearConstraint-like (A)
    or Bounds-like (lb and ub on x itself)."""

    def __init__(self, given: Any, n: int) -> None:
        if not (hasattr(given, "lb") and hasattr(given, "ub")):
            raise TypeError("a constraint must be NonlinearConstraint-like (fun, lb, ub), LinearConstraint-like "
                            "(A, lb, ub) or Bounds-like (lb, ub); got %r" % (given,))
        self.fun: Optional[Callable] = None
        self.A: Optional[np.ndarray] = None
        if hasattr(given, "fun"):
            if not callable(given.fun):
                raise TypeError("a constraint's fun must be callable")
            self.fun = given.fun
        elif hasattr(given, "A"):
            A = given.A.toarray() if hasattr(given.A, "toarray") else given.A
            self.A = np.atleast_2d(np.asarray(A, dtype=float))
            if self.A.ndim != 2 or self.A.shape[1] != n:
                raise ValueError("a linear constraint's A must have one column per variable (%d)" % n)
        self.lb = np.asarray(given.lb, dtype=float)
        self.ub = np.asarray(given.ub, dtype=float)

    def values(self, x: np.ndarray) -> np.ndarray:
        """c(x) as a 1-D array."""
        if self.fun is not None:
            c = self.fun(x.copy())
        elif self.A is not None:
            c = self.A @ x
        else:
            c = x
        return np.atleast_1d(np.asarray(c, dtype=float)).ravel()

    def violations(self, x: np.ndarray) -> np.ndarray:
        """How far each component of the constraint is outside [lb, ub] at x (0 where it holds)."""
        c = self.values(x)
        try:
            lb, ub = np.broadcast_to(self.lb, c.shape), np.broadcast_to(self.ub, c.shape)
        except ValueError:
            raise ValueError("a constraint gives %d values, but its lb and ub hold %d and %d"
                             % (c.size, self.lb.size, self.ub.size)) from None
        with np.errstate(invalid="ignore"):
            v = np.maximum(lb - c, 0.0) + np.maximum(c - ub, 0.0)
        v[np.isnan(v)] = np.inf
        return v


class _Problem:
    """The run seen from the fitness: genes to x, func and constraints to the engine's score, and
    the bookkeeping of generations, the pool and the best point."""

    def __init__(self, func: Callable, args: tuple, lb: np.ndarray, ub: np.ndarray, integers: np.ndarray,
                 constraints: List[_Constraint], population: int, maxiter: int, callback: Optional[Callable],
                 tol: float, atol: float, disp: bool) -> None:
        self.func, self.args = func, args
        self.integers = integers
        self.low = np.where(integers, np.ceil(lb), lb)
        self.high = np.where(integers, np.floor(ub), ub)
        # Each whole number of an integer variable gets an equal share of its genes' range.
        self.offset = np.where(integers, self.low - 0.5, lb)
        self.scale = np.where(integers, self.high - self.low + 1.0, ub - lb)
        self.constraints = constraints
        self.population, self.maxiter = population, maxiter
        self.callback, self.tol, self.atol, self.disp = callback, tol, atol, disp
        self.rich_callback = _takes_intermediate_result(callback)
        self.nfev = 0
        self.nit = 0
        self.pool: List[Tuple[float, np.ndarray]] = []      # (score, x) of the current pool
        self.children: List[Tuple[float, np.ndarray]] = []  # this generation's, so far
        self.best: Optional[Tuple[float, np.ndarray, float, float, float]] = None  # score, x, f, total, max
        self.reason = "maxiter"
        self.start: Optional[Tuple[np.ndarray, np.ndarray]] = None  # x0's genes and x0

    # Genes to x, the same elementwise operations for a column as for a 1-D array (same bits).
    def x_of(self, genes: np.ndarray) -> np.ndarray:
        shape = (-1,) + (1,) * (genes.ndim - 1)
        x = self.offset.reshape(shape) + genes * self.scale.reshape(shape)
        x = np.where(self.integers.reshape(shape), np.rint(x), x)
        return np.clip(x, self.low.reshape(shape), self.high.reshape(shape))

    def genes_of(self, x: np.ndarray) -> np.ndarray:
        """The genes nearest to x (within the bounds, integer variables rounded)."""
        x = np.clip(np.where(self.integers, np.rint(x), x), self.low, self.high)
        with np.errstate(invalid="ignore", divide="ignore"):
            genes = np.where(self.scale > 0.0, (x - self.offset) / self.scale, 0.0)
        return np.clip(genes, 0.0, 1.0)

    def points(self, genes: np.ndarray) -> np.ndarray:
        """x for genes, and x0 itself for x0's genes (which need not map back onto it exactly)."""
        x = self.x_of(genes)
        if self.start is not None:
            if x.ndim == 1:
                if np.array_equal(genes, self.start[0]):
                    x = self.start[1].copy()
            else:
                same = np.all(genes == self.start[0][:, None], axis=0)
                x[:, same] = self.start[1][:, None]
        return x

    def violation(self, x: np.ndarray) -> Tuple[float, float]:
        total, largest = 0.0, 0.0
        for constraint in self.constraints:
            v = constraint.violations(x)
            if v.size:
                total += float(np.sum(v))
                largest = max(largest, float(np.max(v)))
        return total, largest

    def score(self, f: float, total: float) -> float:
        """What the engine ranks: f, or with constraints as _INFEASIBLE says; always finite, since
        the engine warns of values that are not (NaN counts as +inf)."""
        if total > 0.0:
            return min(_INFEASIBLE * (1.0 + math.log1p(total)), _LARGEST)
        if math.isnan(f):
            f = math.inf
        return min(max(f, -_LARGEST), _FEASIBLE_CAP if self.constraints else _LARGEST)

    def energies_of(self, scores: np.ndarray) -> np.ndarray:
        """func's values back from the engine's scores: inf for points that break the constraints."""
        scores = np.asarray(scores, dtype=float)
        top = _INFEASIBLE if self.constraints else _LARGEST
        return np.where(scores >= top, math.inf, np.where(scores <= -_LARGEST, -math.inf, scores))

    def one(self, genes: np.ndarray) -> float:
        x = self.points(genes)
        total, largest = self.violation(x) if self.constraints else (0.0, 0.0)
        f = math.inf
        if total == 0.0:
            f = _scalar(self.func(x.copy(), *self.args))
            self.nfev += 1
        s = self.score(f, total)
        self.note(s, x, f, total, largest)
        return s

    def batch(self, genes: np.ndarray) -> np.ndarray:
        xs = self.points(genes)
        count = xs.shape[1]
        totals = np.zeros(count)
        largest = np.zeros(count)
        if self.constraints:
            for k in range(count):
                totals[k], largest[k] = self.violation(xs[:, k])
        f = np.full(count, math.inf)
        feasible = totals == 0.0
        if np.any(feasible):
            given = xs if np.all(feasible) else xs[:, feasible]
            values = np.asarray(self.func(given.copy(), *self.args), dtype=float)
            if values.shape != (given.shape[1],):
                raise ValueError("a vectorized func must return an array of shape (S,) for x of shape (N, S); "
                                 "got shape %s for S = %d" % (values.shape, given.shape[1]))
            f[feasible] = values
            self.nfev += given.shape[1]
        scores = np.empty(count)
        for k in range(count):
            scores[k] = self.score(float(f[k]), float(totals[k]))
            self.note(scores[k], xs[:, k].copy(), float(f[k]), float(totals[k]), float(largest[k]))
        return scores

    def note(self, s: float, x: np.ndarray, f: float, total: float, largest: float) -> None:
        if self.best is None or s < self.best[0]:
            self.best = (s, x, f, total, largest)
        self.children.append((s, x))
        if not self.pool:
            if len(self.children) == self.population:
                self.pool, self.children = self.children, []
            return
        if len(self.children) == self.population - _KEPT:
            kept = sorted(self.pool, key=lambda member: member[0])[:_KEPT]
            self.pool, self.children = kept + self.children, []
            self.nit += 1
            self.end_of_generation()

    def energies(self) -> np.ndarray:
        return self.energies_of(np.array([member[0] for member in self.pool]))

    def convergence(self) -> float:
        """(atol + tol * |mean|) / std of the pool's values: the tol test holds at 1 or more."""
        energies = self.energies()
        if not np.all(np.isfinite(energies)):
            return 0.0
        spread = float(np.std(energies))
        limit = self.atol + self.tol * abs(float(np.mean(energies)))
        if spread == 0.0:
            return math.inf if limit > 0.0 or self.tol > 0.0 else 0.0
        return limit / spread

    def end_of_generation(self) -> None:
        assert self.best is not None
        convergence = self.convergence()
        if self.disp:
            print("ovelo.minimize generation %d: f(x)= %g" % (self.nit, self.best[2]))
        if self.callback is not None:
            try:
                if self.rich_callback:
                    stop = self.callback(self.intermediate(convergence))
                else:
                    stop = self.callback(self.best[1].copy(), convergence=convergence)
            except StopIteration:
                stop = True
            if stop:
                self.reason = "callback"
                raise _Stop()
        if (self.tol > 0.0 or self.atol > 0.0) and convergence >= 1.0:
            self.reason = "converged"
            raise _Stop()

    def ranked_pool(self) -> Tuple[np.ndarray, np.ndarray]:
        """The pool's points (one per row) and func values, best first."""
        energies = self.energies()
        order = np.argsort(energies, kind="stable")
        return np.array([member[1] for member in self.pool])[order], energies[order]

    def intermediate(self, convergence: float) -> OptimizeResult:
        assert self.best is not None
        population, energies = self.ranked_pool()
        return OptimizeResult(x=self.best[1].copy(), fun=self.best[2], nit=self.nit, nfev=self.nfev,
                              population=population, population_energies=energies, convergence=convergence,
                              message="in progress")


def _scalar(value: Any) -> float:
    array = np.asarray(value, dtype=float)
    if array.size != 1:
        raise ValueError("func must return one number; got an array of shape %s" % (array.shape,))
    return float(array.reshape(()))


def _takes_intermediate_result(callback: Optional[Callable]) -> bool:
    """SciPy's rule: a callback whose only parameter is named intermediate_result gets a result."""
    if callback is None:
        return False
    try:
        parameters = list(inspect.signature(callback).parameters)
    except (TypeError, ValueError):
        return False
    return parameters == ["intermediate_result"]


def _pool_file(problem: _Problem, x0: np.ndarray, n: int, population: int, seed: int) -> str:
    """A configuration file whose pool holds x0 first and the rest drawn uniformly."""
    genes = np.random.default_rng(seed).random((population, n))
    genes[0] = problem.genes_of(x0)
    problem.start = (genes[0].copy(), np.clip(np.where(problem.integers, np.rint(x0), x0), problem.low, problem.high))
    handle, path = tempfile.mkstemp(prefix="ovelo_minimize_", suffix=".cfg", text=True)
    with os.fdopen(handle, "w") as out:
        out.write("datatype native_double\nlength %d\npopulation %d\n" % (n, population))
        out.write("# Ovelo v1.0 Pool\n\n# Size %d\tLength %d\tType real\n" % (population, n))
        out.write("# -------------------------------------------\n")
        for row in genes:
            # 17 significant digits read back as the same double.
            out.write("[0,0]\t" + "".join("%.17g " % g for g in row) + "\n")
        out.write("# -------------------------------------------\n")
    return path


def _scipy_optimize() -> Any:
    try:
        import scipy.optimize as optimize  # type: ignore
    except ImportError:
        raise ImportError("polish=True needs SciPy, which is not installed") from None
    return optimize


def _polish(problem: _Problem, optimize: Any) -> None:
    """A local search from the best point (SciPy's L-BFGS-B, trust-constr with constraints); its
    point is taken when it meets the constraints and is better."""
    assert problem.best is not None
    low, high = problem.low, problem.high

    def bounded(x: np.ndarray) -> float:
        problem.nfev += 1
        return _scalar(problem.func(np.clip(x, low, high), *problem.args))

    kwargs: dict = {"bounds": list(zip(low, high)), "method": "L-BFGS-B"}
    if problem.constraints:
        kwargs.update(method="trust-constr", constraints=[
            optimize.NonlinearConstraint(c.values, c.lb, c.ub) for c in problem.constraints])
    found = optimize.minimize(bounded, problem.best[1].copy(), **kwargs)
    x = np.clip(np.asarray(found.x, dtype=float), low, high)
    total, largest = problem.violation(x)
    if total == 0.0 and float(found.fun) < problem.best[2]:
        problem.best = (problem.score(float(found.fun), 0.0), x, float(found.fun), total, largest)


def minimize(func: Callable[..., Any], bounds: Any, *, args: tuple = (),
             integrality: Optional[Sequence[bool]] = None, constraints: Any = (), maxiter: int = 1000,
             popsize: int = 15, seed: Union[None, int, np.random.Generator, np.random.RandomState] = None,
             vectorized: bool = False, callback: Optional[Callable[..., Any]] = None,
             workers: Any = 1, tol: float = 0.0, atol: float = 0.0, polish: bool = False,
             x0: Optional[Sequence[float]] = None, disp: bool = False,
             options: Union[None, Mapping[str, Any], Sequence[Tuple[str, Any]]] = None,
             **engine_options: Any) -> OptimizeResult:
    """Finds the minimum of func within bounds with the genetic algorithm, called as SciPy's
    scipy.optimize.differential_evolution is.

    func: func(x, *args) -> float, x a 1-D array of the N variables; with vectorized, x has shape
        (N, S), one point per column, and func returns S values.
    bounds: a sequence of N (min, max) pairs, or an object with lb and ub (scipy.optimize.Bounds);
        finite, min <= max. func only ever sees x within them.
    integrality: N booleans (or one for all); a true one makes its variable a whole number: its
        bounds are rounded inward (ceil, floor), each whole number between them gets an equal share
        of its gene's range, the gene is rounded before func sees it, and x is reported rounded, so
        every x func sees and the x returned hold whole numbers there.
    constraints: NonlinearConstraint-like (fun, lb, ub), LinearConstraint-like (A, lb, ub) or
        Bounds-like objects, or a sequence of them. A point that meets them all beats every point
        that does not, and those are ranked by their total violation (sum over components of how
        far each is outside [lb, ub]); func is called only at points that meet them. An equality
        (lb == ub) on continuous variables is seldom met exactly.
    maxiter: the generations of the run (the mutation size falls over them); 0 evaluates only the
        initial population.
    popsize: the population is max(5, popsize * N) members.
    seed: an int, a numpy.random.Generator or RandomState, or None. The same int gives the same
        run, bit for bit (ints from 0 to 2**31 - 1 are the engine's seed itself, others are mapped
        onto that range by NumPy's default_rng); a generator gives a seed drawn from it; with None
        the seed is drawn from NumPy's global random state, so numpy.random.seed(s) before the call
        repeats the run.
    vectorized: func takes many points at once, as above.
    callback: called after every generation as callback(xk, convergence=c) with the best point so
        far, or, when its only parameter is named intermediate_result, as callback(result) with an
        OptimizeResult (x, fun, nit, nfev, population, population_energies, convergence). A true
        return value or StopIteration ends the run. c is (atol + tol * |mean|) / std of the values
        of the population; the tol test holds when it is 1 or more (0 while a member breaks the
        constraints).
    workers: 1 only; func runs on the calling thread (use vectorized to evaluate in parallel).
    tol, atol: stop once std(values) <= atol + tol * |mean(values)| over the population (both 0,
        the default: run all maxiter generations, which the mutation schedule is planned over).
    polish: improve the best point by a local search with SciPy (needs SciPy).
    x0: a point that takes the place of the first member of the initial population (func sees it
        exactly); the other members are then drawn by NumPy's default_rng from the engine's seed.
    disp: print the best value after every generation.
    options, **engine_options: further engine settings (see docs/parameters.md), in a dict or
        list of pairs and/or as keywords, applied after minimize's own: for example
        mutation_size (default 0.4), mutation_decay_rate, mutation_rate, crossover, crossover_rate
        (0.8), selection, selection_tournament_size (2), fitness_target, threads, file_output.
        The genes they act on run from 0 to 1 across each variable's bounds. Settings that
        minimize takes from its arguments (datatype, length, bounds, population, generations,
        seed) or keeps for itself (replacement, elitism, reevaluate) are refused, and so is a
        normalisation that makes larger values better.

    Returns an OptimizeResult (SciPy's when SciPy is installed, else
    ovelo._minimize.OptimizeResult, a dict with attribute access) with x, fun = func(x), nit
    (generations run), nfev (points func was given, polishing included), success, status,
    message, population (one point per row, best first) and population_energies; with
    constraints also constr_violation (total) and maxcv (largest). status 0: maxiter generations
    ran, the normal end of a run (unlike differential_evolution, whose runs normally end on tol);
    1: the tol test held; 2: the callback stopped the run; 3: an engine stopping test in the
    options ended it; 4: no point met the constraints (x is the one that breaks them least, fun
    is inf). success is false for 2 and 4.

    Example: Rastrigin's function in two variables, whose minimum is 0 at the origin.

    >>> import numpy as np, ovelo
    >>> def rastrigin(x):
    ...     return 10 * len(x) + float(np.sum(x * x - 10 * np.cos(2 * np.pi * x)))
    >>> res = ovelo.minimize(rastrigin, [(-5.12, 5.12)] * 2, maxiter=200, seed=1)
    >>> bool(res.fun < 1e-3), bool(np.all(np.abs(res.x) < 1e-2)), res.nit
    (True, True, 200)
    """
    if not callable(func):
        raise TypeError("func must be callable")
    lb, ub = _bounds(bounds)
    n = lb.size
    if integrality is None:
        integers = np.zeros(n, dtype=bool)
    else:
        integers = np.asarray(integrality, dtype=bool)
        if integers.shape not in ((), (n,)):
            raise ValueError("integrality must hold one boolean per variable (%d)" % n)
        integers = np.broadcast_to(integers, (n,)).copy()
    if np.any(integers & (np.ceil(lb) > np.floor(ub))):
        raise ValueError("an integer variable has no whole number within its bounds (variable %d)"
                         % int(np.argmax(integers & (np.ceil(lb) > np.floor(ub)))))
    if constraints is None:
        constraints = ()
    given_constraints = [constraints] if hasattr(constraints, "lb") else list(constraints)
    wrapped = [_Constraint(c, n) for c in given_constraints]
    maxiter = _whole(maxiter, "maxiter", 0)
    popsize = _whole(popsize, "popsize", 1)
    if callable(workers) or not isinstance(workers, (int, np.integer)) or isinstance(workers, bool) or workers != 1:
        raise ValueError("workers must be 1: the engine calls a Python func on the calling thread (a map-like "
                         "workers is not supported); use vectorized=True to evaluate many points in one call")
    tol, atol = _number(tol, "tol"), _number(atol, "atol")
    if callback is not None and not callable(callback):
        raise TypeError("callback must be callable or None")
    if not isinstance(args, tuple):
        args = (args,)
    optimize = _scipy_optimize() if polish else None
    if polish:
        if np.any(integers):
            raise ValueError("polish works on continuous variables only; leave it off with integrality")
    extra = _engine_options(options, engine_options)
    population = max(5, popsize * n)
    engine_seed = _engine_seed(seed)
    problem = _Problem(func, args, lb, ub, integers, wrapped, population, maxiter, callback, tol, atol, bool(disp))

    settings: List[Tuple[str, Any]] = [
        ("datatype", "native_double"), ("length", n), ("population", population), ("generations", maxiter),
        ("seed", engine_seed), ("normalisation", "reverse"), ("selection", "tournament"),
        ("selection_tournament_size", 2), ("crossover", "uniform"), ("crossover_rate", 0.8),
        ("mutation", "gaussian"), ("mutation_rate", 1), ("mutation_size", 0.4),
        ("mutation_decay_rate", repr(0.01 ** (1.0 / max(maxiter, 1)))), ("replacement", "ranked"),
        ("replacement_rate_type", "absolute_kept"), ("replacement_rate", _KEPT), ("elitism", "off"),
        ("lower_bounds", 0), ("upper_bounds", 1), ("file_output", "off")]
    pool_path = None
    if x0 is not None:
        start = np.array(x0, dtype=float).ravel()
        if start.shape != (n,):
            raise ValueError("x0 must hold one value per variable (%d)" % n)
        if np.any(start < lb) or np.any(start > ub):
            raise ValueError("x0 must lie within the bounds")
        pool_path = _pool_file(problem, start, n, population, engine_seed)
        settings = [("load", pool_path)] + [s for s in settings if s[0] not in ("datatype", "length")]

    fitness = problem.batch if vectorized else problem.one
    finished = None
    try:
        finished = _run(fitness, settings + extra, vectorized=bool(vectorized))
    except _Stop:
        pass
    finally:
        if pool_path is not None:
            os.unlink(pool_path)
    if optimize is not None:
        _polish(problem, optimize)

    assert problem.best is not None
    _, x, fun, total, largest = problem.best
    if finished is not None:
        population_x = problem.points(finished.population).T
        energies = problem.energies_of(finished.scores)
        order = np.argsort(energies, kind="stable")  # best first
        population_x, energies = population_x[order], energies[order]
    else:
        population_x, energies = problem.ranked_pool()
    status, message = {
        "maxiter": (0, "Optimization terminated: maxiter generations ran."),
        "converged": (1, "Optimization terminated successfully: the population's values converged (tol, atol)."),
        "callback": (2, "callback function requested stop early"),
    }[problem.reason]
    if problem.reason == "maxiter" and problem.nit != maxiter:
        status, message = 3, "Optimization terminated: an engine stopping test in the options ended the run."
    if total > 0.0:
        status, message = 4, "No point met the constraints; x is the one that breaks them least."
    result = OptimizeResult(x=x.copy(), fun=fun, nit=problem.nit, nfev=problem.nfev, success=status not in (2, 4),
                            status=status, message=message, population=population_x, population_energies=energies)
    if wrapped:
        result["constr_violation"] = total
        result["maxcv"] = largest
    return result
