"""Ovelo: the genetic-algorithm engine of tarnel, for Python, with NumPy in and out.

``ovelo.run(fitness, config)`` runs the engine once, as ``tarnel(fitness, config)`` does, and
gives the same bits for the same settings and seed; ``ovelo.Engine()`` keeps its settings from
one run to the next. See help(ovelo.run) for an example.
"""

from ._api import Engine, Result, run
from ._errors import OveloError, OveloWarning
from ._minimize import minimize

__all__ = ["Engine", "OveloError", "OveloWarning", "Result", "minimize", "run"]
