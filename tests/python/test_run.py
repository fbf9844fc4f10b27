"""ovelo.run and ovelo.Engine: results, settings kept per engine, errors and warnings."""
import warnings

import numpy as np
import pytest

import ovelo
from support import alone_and_together

QUIET = {"file_output": False}


def test_a_run_gives_five_results_of_the_right_shapes():
    result = ovelo.run(lambda x: -float(np.sum((x - 0.5) ** 2)),
                       {"datatype": "real", "length": 4, "population": 12, "generations": 7, "seed": 5, **QUIET})
    assert result.best.shape == (4,)
    assert result.record.shape == (7, 3)
    assert list(result.record[:, 0]) == list(range(1, 8))
    assert result.population.shape == (4, 12)
    assert result.scores.shape == (12,)
    assert result.fval == result.scores.max()
    best_column = result.population[:, int(np.argmax(result.scores))]
    assert np.array_equal(best_column, result.best)


def test_the_same_seed_gives_the_same_bits_and_a_vectorized_fitness_the_same_run():
    config = [("datatype", "native_double"), ("length", 3), ("lower_bounds", [-1, -2, -3]),
              ("upper_bounds", [1, 2, 3]), ("seed", 11), ("generations", 15), ("file_output", "off")]
    first = ovelo.run(lambda x: 2.0 + float(np.prod(np.cos(x))), config)
    again = ovelo.run(lambda x: 2.0 + float(np.prod(np.cos(x))), config)
    columns = ovelo.run(lambda xs: 2.0 + np.prod(np.cos(xs), axis=0), config, vectorized=True)
    for other in (again, columns):
        assert first.best.tobytes() == other.best.tobytes()
        assert first.record.tobytes() == other.record.tobytes()
        assert first.population.tobytes() == other.population.tobytes()


def test_an_engine_keeps_its_settings_and_another_does_not_see_them():
    a, b = ovelo.Engine(), ovelo.Engine()
    a.set("population", 7)
    assert a.get("population") == "7"
    assert b.get("population") != "7"
    assert a.get("no_such_parameter") is None
    with pytest.raises(KeyError):
        a.set("no_such_parameter", 1)
    a.run(None, {"length": 8, "generations": 3, **QUIET})
    assert a.get("population") == "7"
    assert a.get("first_generation") == "3"
    a.reset()
    assert a.get("population") == b.get("population")
    assert a.get("first_generation") == "0"


def test_a_fitness_exception_ends_the_run_and_the_settings_come_back():
    engine = ovelo.Engine()
    engine.set("population", 9)
    calls = []

    def failing(x):
        calls.append(1)
        if len(calls) == 20:
            raise ZeroDivisionError("from the fitness")
        return 0.0

    with pytest.raises(ZeroDivisionError, match="from the fitness") as caught:
        engine.run(failing, {"population": 30, "length": 5, "generations": 50, **QUIET})
    assert any(entry.name == "failing" for entry in caught.traceback)
    assert engine.get("population") == "9"
    # The next run works.
    assert engine.run(None, {"length": 5, "generations": 2, **QUIET}).record.shape == (2, 3)


def test_engine_errors_raise_ovelo_error_and_warnings_are_ovelo_warnings():
    with pytest.raises(ovelo.OveloError, match="lower_bounds"):
        ovelo.run(None, {"datatype": "real", "length": 4, "lower_bounds": [0, 1], "upper_bounds": 1, **QUIET})
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        ovelo.run(None, {"length": 4, "generations": 1, "selection": "no_such_selection", **QUIET})
    assert any(issubclass(w.category, ovelo.OveloWarning) and "no_such_selection" in str(w.message) for w in seen)
    # A filter that turns them into errors ends the run with the warning.
    with warnings.catch_warnings():
        warnings.simplefilter("error", ovelo.OveloWarning)
        with pytest.raises(ovelo.OveloWarning):
            ovelo.run(None, {"length": 4, "generations": 1, "selection": "no_such_selection", **QUIET})


def test_a_fitness_that_returns_no_number_is_an_error():
    with pytest.raises(ValueError, match="one number"):
        ovelo.run(lambda x: [1.0, 2.0], {"length": 4, "generations": 1, **QUIET})
    with pytest.raises(ValueError, match="one value for each"):
        ovelo.run(lambda xs: np.zeros(3), {"length": 4, "generations": 1, **QUIET}, vectorized=True)


def test_engines_on_threads_give_the_runs_one_by_one():
    configs = [{"datatype": d, "length": 6, "seed": 3 + k, "generations": 40, **QUIET}
               for k, d in enumerate(["bit", "real", "integer", "native_double"])]

    def fitness(x):
        return 10.0 + float(np.sum(np.sin(x)))

    alone, together = alone_and_together([lambda c=c: ovelo.run(fitness, c) for c in configs])
    for a, b in zip(alone, together):
        assert a.best.tobytes() == b.best.tobytes()
        assert a.scores.tobytes() == b.scores.tobytes()


def test_progress_shows_the_generations(capsys):
    ovelo.run(None, {"length": 4, "generations": 3, **QUIET}, progress=True)
    shown = capsys.readouterr().err
    assert "3" in shown


def test_the_examples_in_the_docstrings_run():
    import doctest
    import ovelo._api
    failures, tried = doctest.testmod(ovelo._api, optionflags=doctest.ELLIPSIS)
    assert tried >= 4 and failures == 0
