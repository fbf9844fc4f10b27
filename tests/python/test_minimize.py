"""ovelo.minimize: known minima, bounds and whole numbers in every call, constraints, the same bits
for the same seed, vectorized, callbacks and the errors of bad arguments."""
import doctest
import os
import subprocess
import sys
import warnings

import numpy as np
import pytest

import ovelo
import ovelo._minimize


class Nonlinear:
    """scipy.optimize.NonlinearConstraint's shape, without needing SciPy."""

    def __init__(self, fun, lb, ub):
        self.fun, self.lb, self.ub = fun, lb, ub


class Linear:
    """scipy.optimize.LinearConstraint's shape."""

    def __init__(self, A, lb, ub):
        self.A, self.lb, self.ub = A, lb, ub


class Box:
    """scipy.optimize.Bounds' shape."""

    def __init__(self, lb, ub):
        self.lb, self.ub = lb, ub


def sphere(x):
    return float(np.sum(x * x))


def rastrigin(x):
    return 10.0 * len(x) + float(np.sum(x * x - 10.0 * np.cos(2.0 * np.pi * x)))


def rosenbrock(x):
    return float(100.0 * (x[1] - x[0] ** 2) ** 2 + (1.0 - x[0]) ** 2)


def ackley(x):
    n = len(x)
    return float(-20.0 * np.exp(-0.2 * np.sqrt(np.sum(x * x) / n)) - np.exp(np.sum(np.cos(2.0 * np.pi * x)) / n)
                 + 20.0 + np.e)


def near_integers(x):
    return float((x[0] - 2.4) ** 2 + (x[1] + 1.6) ** 2)


def disk(radius_squared):
    return Nonlinear(lambda x: x[0] ** 2 + x[1] ** 2, -np.inf, radius_squared)


# name, func, bounds, arguments, the minimum's x and value, and how close the result must come to them
# (20 seeds of each were within a third of these).
KNOWN = [
    ("sphere 3-D", sphere, [(-5, 5)] * 3, {"maxiter": 200}, [0, 0, 0], 0.0, 0.01, 1e-4),
    ("Rastrigin 2-D", rastrigin, [(-5.12, 5.12)] * 2, {"maxiter": 200}, [0, 0], 0.0, 0.01, 5e-3),
    ("Rastrigin 5-D", rastrigin, [(-5.12, 5.12)] * 5, {"maxiter": 300}, [0] * 5, 0.0, 0.02, 0.05),
    ("Rosenbrock 2-D", rosenbrock, [(-2, 2)] * 2, {"maxiter": 200}, [1, 1], 0.0, 0.05, 1e-3),
    ("Ackley 2-D", ackley, [(-32.768, 32.768)] * 2, {"maxiter": 200}, [0, 0], 0.0, 0.05, 0.1),
    ("whole numbers", near_integers, [(-5.5, 5.5), (-5, 5)], {"maxiter": 30, "integrality": [True, True]},
     [2, -2], 0.32, 0.0, 1e-12),
    ("Rosenbrock within x1^2 + x2^2 <= 2", rosenbrock, [(-1.5, 1.5)] * 2, {"maxiter": 200, "constraints": disk(2)},
     [1, 1], 0.0, 0.05, 1e-3),
    ("Rosenbrock within the unit disk", rosenbrock, [(-1.5, 1.5)] * 2,
     {"maxiter": 200, "constraints": [disk(1)]}, [0.78641, 0.61769], 0.045675, 0.01, 1e-3),
    ("sphere with x1 + x2 >= 2", sphere, [(-5, 5)] * 2,
     {"maxiter": 200, "constraints": Linear([[1, 1]], 2, np.inf)}, [1, 1], 2.0, 0.15, 0.05),
]


@pytest.mark.parametrize("name, func, bounds, arguments, x_best, f_best, x_within, f_within", KNOWN,
                         ids=[case[0] for case in KNOWN])
@pytest.mark.parametrize("seed", [1, 2])
def test_known_minima_are_found_and_func_sees_only_allowed_points(name, func, bounds, arguments, x_best, f_best,
                                                                x_within, f_within, seed):
    seen = []

    def recorded(x):
        seen.append(x.copy())
        return func(x)

    res = ovelo.minimize(recorded, bounds, seed=seed, **arguments)
    assert res.success and res.status == 0 and res.nit == arguments["maxiter"]
    assert np.max(np.abs(res.x - x_best)) <= x_within
    assert abs(res.fun - f_best) <= f_within
    assert res.fun == func(res.x)
    seen = np.array(seen)
    assert len(seen) == res.nfev
    low, high = np.array(bounds, dtype=float).T
    assert np.all(seen >= low) and np.all(seen <= high)
    integers = np.array(arguments.get("integrality", [False] * len(bounds)))
    assert np.all(seen[:, integers] == np.round(seen[:, integers]))
    constraints = arguments.get("constraints", [])
    for c in constraints if isinstance(constraints, list) else [constraints]:
        values = np.array([np.atleast_1d(c.fun(x) if hasattr(c, "fun") else np.dot(c.A, x)) for x in seen])
        assert np.all(values >= c.lb) and np.all(values <= c.ub), "func saw a point that breaks a constraint"
        assert res.constr_violation == 0.0


def test_the_same_seed_gives_the_same_bits_and_another_seed_another_run():
    bounds = [(-2, 2), (-1, 3)]
    first, again = (ovelo.minimize(rosenbrock, bounds, maxiter=40, seed=9) for _ in range(2))
    for key in ("x", "population", "population_energies"):
        assert first[key].tobytes() == again[key].tobytes()
    assert (first.fun, first.nfev) == (again.fun, again.nfev)
    assert first.x.tobytes() != ovelo.minimize(rosenbrock, bounds, maxiter=40, seed=10).x.tobytes()
    # seed=None draws from NumPy's global state; a Generator gives its draw.
    np.random.seed(4)
    drawn = ovelo.minimize(rosenbrock, bounds, maxiter=40)
    np.random.seed(4)
    assert ovelo.minimize(rosenbrock, bounds, maxiter=40).x.tobytes() == drawn.x.tobytes()
    generated = [ovelo.minimize(rosenbrock, bounds, maxiter=40, seed=np.random.default_rng(3)) for _ in range(2)]
    assert generated[0].x.tobytes() == generated[1].x.tobytes()


def columns(func):
    return lambda xs: np.array([func(xs[:, k]) for k in range(xs.shape[1])])


VECTORIZED = [
    ("plain", rosenbrock, [(-2, 2)] * 2, {}),
    ("whole numbers", near_integers, [(-5, 5)] * 2, {"integrality": [True, False]}),
    ("constrained", rosenbrock, [(-1.5, 1.5)] * 2, {"constraints": disk(1)}),
    ("from x0", sphere, [(-3, 3)] * 3, {"x0": [0.1, -0.2, 0.3]}),
]


@pytest.mark.parametrize("name, func, bounds, arguments", VECTORIZED, ids=[case[0] for case in VECTORIZED])
def test_vectorized_gives_the_same_result_as_one_call_per_point(name, func, bounds, arguments):
    shapes = []

    def batch(xs):
        shapes.append(xs.shape)
        return columns(func)(xs)

    one = ovelo.minimize(func, bounds, maxiter=25, seed=2, **arguments)
    many = ovelo.minimize(batch, bounds, maxiter=25, seed=2, vectorized=True, **arguments)
    assert one.x.tobytes() == many.x.tobytes() and one.fun == many.fun and one.nfev == many.nfev
    assert one.population.tobytes() == many.population.tobytes()
    assert all(len(s) == 2 and s[0] == len(bounds) for s in shapes) and len(shapes) <= 26


def test_x0_is_the_first_point_evaluated_exactly():
    seen = []
    x0 = np.array([0.1234567, -2.0, 2.9])

    def recorded(x):
        seen.append(x.copy())
        return sphere(x - 1.0)

    res = ovelo.minimize(recorded, [(-2, 3)] * 3, x0=x0, maxiter=10, seed=4)
    assert seen[0].tobytes() == x0.tobytes()
    assert res.fun <= sphere(x0 - 1.0)
    assert ovelo.minimize(sphere, [(-2, 3)] * 3, x0=[0, 0, 0], maxiter=3, seed=4).fun == 0.0


def test_a_callback_stops_the_run_and_sees_the_best_point_so_far():
    population = 2 * 15
    values = []

    def stop_at_five(xk, convergence):
        values.append(rosenbrock(xk))
        return len(values) == 5

    res = ovelo.minimize(rosenbrock, [(-2, 2)] * 2, maxiter=50, seed=3, callback=stop_at_five)
    assert (res.nit, res.status, res.success) == (5, 2, False)
    assert res.nfev == population + 5 * (population - 2)
    assert values == sorted(values, reverse=True) and values[-1] == res.fun
    assert res.population.shape == (population, 2) and res.population_energies[0] == res.fun

    def stop_at_two(intermediate_result):
        if intermediate_result.nit == 2:
            raise StopIteration

    assert ovelo.minimize(rosenbrock, [(-2, 2)] * 2, maxiter=50, seed=3, callback=stop_at_two).nit == 2


def test_tol_atol_and_engine_stopping_tests_end_the_run_early():
    shifted = ovelo.minimize(lambda x: 100.0 + sphere(x), [(-5, 5)] * 2, maxiter=400, seed=1, tol=0.01)
    assert shifted.status == 1 and shifted.success and shifted.nit < 400
    assert np.std(shifted.population_energies) <= 0.01 * abs(np.mean(shifted.population_energies))
    assert ovelo.minimize(sphere, [(-5, 5)] * 2, maxiter=400, seed=1, atol=1.0).status == 1
    # An engine setting, given as a keyword or in options=, reaches the engine.
    for given in ({"fitness_target": 1e-3}, {"options": {"fitness_target": 1e-3}}):
        res = ovelo.minimize(sphere, [(-5, 5)] * 2, maxiter=400, seed=1, **given)
        assert res.status == 3 and res.success and res.nit < 400 and res.fun <= 1e-3


def test_no_feasible_point_and_values_that_are_not_numbers():
    res = ovelo.minimize(sphere, [(-1, 1)] * 2, maxiter=5, seed=1, constraints=Linear([[1, 1]], 5, np.inf))
    assert (res.status, res.success, res.nfev, res.fun) == (4, False, 0, np.inf)
    assert res.constr_violation == pytest.approx(3.0) and res.maxcv == pytest.approx(3.0)
    # NaN counts as +inf, and the engine does not warn of it.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        res = ovelo.minimize(lambda x: np.nan if x[0] > 0 else sphere(x), [(-2, 2)] * 2, maxiter=50, seed=1)
    assert res.x[0] <= 0 and res.fun < 1e-2


def test_the_result_has_attributes_and_is_scipys_when_scipy_is_there():
    res = ovelo.minimize(sphere, Box([-1, -1], [1, 2]), maxiter=2, seed=1)
    assert res.x is res["x"] and isinstance(res, dict)
    assert set(res) >= {"x", "fun", "nit", "nfev", "success", "status", "message", "population"}
    try:
        from scipy.optimize import OptimizeResult
    except ImportError:
        OptimizeResult = ovelo._minimize.OptimizeResult
    assert isinstance(res, OptimizeResult)
    # Without SciPy: ovelo's own result class, and polish says what it needs.
    script = ("import sys; sys.modules['scipy'] = None\n"
              "import ovelo, ovelo._minimize as m\n"
              "res = ovelo.minimize(lambda x: float(x @ x), [(-1, 1)], maxiter=2, seed=1)\n"
              "assert type(res) is m.OptimizeResult and res.fun == res['fun'] and 'nfev' in repr(res)\n"
              "try:\n    ovelo.minimize(lambda x: 0.0, [(-1, 1)], polish=True)\n"
              "except ImportError as e:\n    print(e)\n")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, env=dict(os.environ))
    assert done.returncode == 0, done.stderr
    assert "needs SciPy" in done.stdout


def test_polish_improves_the_best_point_when_scipy_is_there():
    pytest.importorskip("scipy.optimize")
    rough = ovelo.minimize(rosenbrock, [(-2, 2)] * 2, maxiter=20, seed=1)
    polished = ovelo.minimize(rosenbrock, [(-2, 2)] * 2, maxiter=20, seed=1, polish=True)
    assert polished.fun < rough.fun and polished.fun < 1e-8 and polished.nfev > rough.nfev


BAD = [
    ({"bounds": [(1, 0)]}, ValueError, "above its upper bound"),
    ({"bounds": [(0, np.inf)]}, ValueError, "finite"),
    ({"bounds": [(0, 1, 2)]}, ValueError, "pairs"),
    ({"bounds": []}, ValueError, "pairs|at least one"),
    ({"bounds": Box([0, 0], [1, 1, 1])}, ValueError, "lb and .*ub"),
    ({"integrality": [True]}, ValueError, "one boolean per variable"),
    ({"bounds": [(0.2, 0.8), (0, 1)], "integrality": [True, False]}, ValueError, "no whole number"),
    ({"workers": 2}, ValueError, "workers must be 1"),
    ({"workers": map}, ValueError, "workers must be 1"),
    ({"popsize": 0}, ValueError, "popsize"),
    ({"maxiter": 1.5}, ValueError, "maxiter"),
    ({"population": 10}, ValueError, "popsize"),
    ({"options": {"generations": 10}}, ValueError, "maxiter"),
    ({"elitism": True}, ValueError, "minimize's own"),
    ({"strategy": "best1bin"}, ValueError, "differential evolution"),
    ({"mutation": 0.5}, TypeError, "name of an operator"),
    ({"no_such_setting": 1}, ValueError, "not an argument"),
    ({"normalisation": "direct"}, ValueError, "smaller values better"),
    ({"x0": [2, 0]}, ValueError, "x0 must lie within"),
    ({"constraints": [{"type": "ineq", "fun": sphere}]}, TypeError, "NonlinearConstraint-like"),
    ({"polish": True, "integrality": [True, True]}, (ValueError, ImportError), "continuous|SciPy"),
    ({"func": lambda x: x}, ValueError, "one number"),
    ({"func": lambda xs: np.zeros(3), "vectorized": True}, ValueError, r"shape \(S,\)"),
]


@pytest.mark.parametrize("arguments, error, message", BAD)
def test_bad_arguments_are_refused_with_a_message(arguments, error, message):
    arguments = {"func": sphere, "bounds": [(-1, 1)] * 2, "maxiter": 2, "seed": 1, **arguments}
    with pytest.raises(error, match=message):
        ovelo.minimize(arguments.pop("func"), arguments.pop("bounds"), **arguments)


def test_the_docstring_examples_run():
    failures, tried = doctest.testmod(ovelo._minimize)
    assert tried >= 4 and failures == 0
