"""ovelo.minimize, called as scipy.optimize.differential_evolution is: Rastrigin's function in
four variables (minimum 0 at the origin), then Rosenbrock's within the unit disk, with a whole
number of units of a third variable that must come out at 3.

Run it from the repository root after building:
    PYTHONPATH=build/python python3 examples/python/minimize_example.py
It exits non-zero when a result is not what it should be.
"""
import sys

import numpy as np

import ovelo


def rastrigin(x):
    return 10.0 * len(x) + float(np.sum(x * x - 10.0 * np.cos(2.0 * np.pi * x)))


class Disk:
    """A constraint lb <= fun(x) <= ub, as scipy.optimize.NonlinearConstraint gives it."""

    def __init__(self):
        self.fun = lambda x: x[0] ** 2 + x[1] ** 2
        self.lb, self.ub = -np.inf, 1.0


def rosenbrock_and_units(x):
    return float(100.0 * (x[1] - x[0] ** 2) ** 2 + (1.0 - x[0]) ** 2 + (x[2] - 3.2) ** 2)


first = ovelo.minimize(rastrigin, [(-5.12, 5.12)] * 4, maxiter=300, seed=7)
print("Rastrigin:  x =", np.array2string(first.x, precision=5), " f(x) = %.3g" % first.fun,
      " generations %d, calls %d" % (first.nit, first.nfev))

second = ovelo.minimize(rosenbrock_and_units, [(-1.5, 1.5), (-1.5, 1.5), (0, 10)], integrality=[False, False, True],
                        constraints=Disk(), maxiter=300, seed=7)
print("Rosenbrock: x =", np.array2string(second.x, precision=5), " f(x) = %.5f" % second.fun, " " + second.message)

wrong = []
if not (first.success and first.fun < 0.01 and np.all(np.abs(first.x) < 0.01)):
    wrong.append("Rastrigin's minimum is 0 at the origin")
# On the unit disk Rosenbrock's minimum is 0.045675 at (0.78641, 0.61769); (3 - 3.2)^2 adds 0.04.
if not (second.success and abs(second.fun - 0.085675) < 1e-3 and second.x[2] == 3.0
        and np.allclose(second.x[:2], [0.78641, 0.61769], atol=0.01) and second.x[0] ** 2 + second.x[1] ** 2 <= 1):
    wrong.append("the constrained minimum is 0.085675 at (0.78641, 0.61769, 3)")
for what in wrong:
    print("wrong:", what, file=sys.stderr)
sys.exit(1 if wrong else 0)
