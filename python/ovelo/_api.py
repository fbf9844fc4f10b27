"""Runs of the engine: ``run``, ``Engine`` and the ``Result`` of a run."""

from __future__ import annotations

import os
import sys
from collections.abc import Mapping
from typing import Any, Callable, Iterable, NamedTuple, Optional, Sequence, Tuple, Union

import numpy as np

from . import _core

Config = Union[None, str, "os.PathLike[str]", Mapping[str, Any], Sequence[Tuple[str, Any]]]
Fitness = Union[None, str, Callable[[np.ndarray], Any]]


class Result(NamedTuple):
    """The five results of a run, as tarnel's five outputs.

    best: the best chromosome's genes (scale factors applied), one value per gene.
    record: one row per planned generation: generation, best and worst raw fitness; rows of
        generations that did not run are 0.
    fval: the best chromosome's raw fitness.
    population: the final pool's genes, one column per member.
    scores: the final pool's raw fitness, one value per member.
    """

    best: np.ndarray
    record: np.ndarray
    fval: np.float64
    population: np.ndarray
    scores: np.ndarray


def _text(value: Any) -> str:
    """A setting's value as the engine reads it: on/off, numbers that read back exactly, lists
    as blank-separated numbers."""
    if isinstance(value, (bool, np.bool_)):
        return "on" if value else "off"
    if isinstance(value, (int, np.integer)):
        return str(int(value))
    if isinstance(value, (float, np.floating)):
        return repr(float(value))
    if isinstance(value, str):
        return value
    if isinstance(value, (np.ndarray, list, tuple)):
        return " ".join(_text(v) for v in np.asarray(value, dtype=float).ravel().tolist())
    raise TypeError("a setting's value must be text, a number, a boolean or a list of numbers, not %r" % (value,))


def _settings(config: Config) -> Tuple[Optional[str], list]:
    if config is None:
        return None, []
    if isinstance(config, (str, os.PathLike)):
        return os.fspath(config), []
    items: Iterable = config.items() if isinstance(config, Mapping) else config
    pairs = []
    for item in items:
        try:
            name, value = item
        except (TypeError, ValueError):
            raise TypeError("a configuration is a dict, a list of (name, value) pairs or a file name; "
                            "got the item %r" % (item,)) from None
        if not isinstance(name, str):
            raise TypeError("a setting's name must be text, not %r" % (name,))
        pairs.append((name, _text(value)))
    return None, pairs


class _Progress:
    """The generations as they go, with the best fitness: tqdm when it is installed, else one line."""

    def __init__(self) -> None:
        try:
            from tqdm import tqdm  # type: ignore
        except ImportError:
            tqdm = None
        self._bar = tqdm(unit="generation", leave=True) if tqdm is not None else None
        self._shown = False

    def __call__(self, generation: int, best: float) -> None:
        if self._bar is not None:
            self._bar.set_postfix(best=best, refresh=False)
            self._bar.update(1)
        else:
            sys.stderr.write("\rgeneration %d, best %.10g" % (generation, best))
            sys.stderr.flush()
            self._shown = True

    def close(self) -> None:
        if self._bar is not None:
            self._bar.close()
        elif self._shown:
            sys.stderr.write("\n")


class Engine:
    """An engine of its own: settings, generator and threads that no other engine sees.

    Settings persist from one run to the next, as tarnel's do (the generation counter included);
    ``reset()`` gives back those of a new engine. Engines on different Python threads run at the
    same time; one engine runs one run at a time.

    >>> import ovelo
    >>> engine = ovelo.Engine()
    >>> result = engine.run(lambda x: -sum(x * x), {"datatype": "real", "length": 3, "seed": 1,
    ...                                             "generations": 20, "file_output": False})
    >>> len(result.best)
    3
    """

    def __init__(self) -> None:
        self._engine = _core.Engine()

    def run(self, fitness: Fitness = None, config: Config = None, *inputs: Any, vectorized: bool = False,
            progress: bool = False) -> Result:
        """Runs the genetic algorithm once and returns its five results.

        fitness: a callable given one chromosome's genes as a 1-D float array (with vectorized, a
            2-D array of one chromosome per column) and returning its fitness (one value per column);
            "singres", the built-in single-reservoir model, which takes nine inputs (inflow and
            evaporation series, capacity, initial storage, final storage target, least and largest
            release, decision mode, penalty weight) and runs on the threads the threads setting gives;
            or None, for a fitness of 0.
        config: a dict or a list of (name, value) pairs, applied in order, or a configuration file
            name. Names are the engine's parameters; values are text, numbers, booleans (on/off) or
            lists of numbers (lower_bounds, upper_bounds).
        inputs: the built-in model's nine inputs, as arrays and numbers; none for a Python fitness.
        progress: show the generations with the best fitness as they go.

        A Python exception in the fitness ends the run with that exception, and the engine's
        settings are put back as they were before the run; an engine error raises
        ovelo.OveloError; engine warnings are given as ovelo.OveloWarning.
        """
        if isinstance(fitness, str):
            if fitness != "singres":
                raise ValueError("unknown built-in fitness %r: the built-in model is \"singres\"" % (fitness,))
            if vectorized:
                raise ValueError("the built-in model is not vectorized")
        elif fitness is not None and not callable(fitness):
            raise TypeError("the fitness must be a callable, a built-in model's name or None")
        elif inputs:
            raise TypeError("inputs are for the built-in model; a Python fitness takes none")
        config_file, pairs = _settings(config)
        shown = _Progress() if progress else None
        try:
            best, record, fval, population, scores = self._engine.run(fitness, config_file, pairs, bool(vectorized),
                                                                      shown, list(inputs))
        finally:
            if shown is not None:
                shown.close()
        return Result(best, record, np.float64(fval), population, scores)

    def reset(self) -> None:
        """Gives the engine the settings of a new one (the generation counter included)."""
        self._engine.reset()

    def get(self, name: str) -> Optional[str]:
        """A parameter's value as text, or None when there is no such parameter."""
        return self._engine.get(name)

    def set(self, name: str, value: Any) -> None:
        """Sets a parameter as a configuration line would; KeyError when there is no such parameter."""
        if not self._engine.set(name, _text(value)):
            raise KeyError(name)

    def parameters(self) -> list:
        """The names of the engine's parameters, in registry order."""
        return self._engine.names()


def run(fitness: Fitness = None, config: Config = None, *inputs: Any, vectorized: bool = False,
        progress: bool = False) -> Result:
    """Runs the genetic algorithm once on a fresh engine and returns its five results, as
    ``tarnel(fitness, config, ...)`` gives them.

    Example: the sum of ten real genes between 0 and 1, made as large as it can be:

    >>> import ovelo
    >>> result = ovelo.run(lambda x: x.sum(), {"datatype": "real", "length": 10, "seed": 3,
    ...                                         "lower_bounds": 0, "upper_bounds": 1,
    ...                                         "generations": 100, "file_output": False})
    >>> bool(result.fval > 9)
    True

    See Engine.run for the arguments.
    """
    return Engine().run(fitness, config, *inputs, vectorized=vectorized, progress=progress)
