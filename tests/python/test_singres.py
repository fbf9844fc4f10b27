"""The built-in model from Python: the command line's bits, on threads too, and its errors."""
import os
import random
import subprocess
import threading
import time

import numpy as np
import pytest

import ovelo
from support import alone_and_together

CLI = os.environ.get("TARNEL_CLI")
SOURCE = os.environ.get("OVELO_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
SERIES = os.path.join(SOURCE, "examples", "reservoir")
INFLOW = np.loadtxt(os.path.join(SERIES, "inflow.csv"), delimiter=",", ndmin=2)
EVAPORATION = np.loadtxt(os.path.join(SERIES, "evaporation.csv"), delimiter=",", ndmin=2)
SCALARS = [250, 250, 0, 8, 60]  # capacity, initial storage, final target, least and largest release


def inputs(mode, penalty):
    return [INFLOW, EVAPORATION] + SCALARS + [mode, penalty]


def random_case(draw):
    mode = draw.choice([1, 2, 3])
    targets = {1: 1, 2: INFLOW.shape[0], 3: INFLOW.size}[mode]
    datatype = draw.choice(["bit", "real", "integer", "native_double", "unsigned_integer"])
    length = targets * (draw.choice([8, 12, 16]) if datatype == "bit" else 1)
    config = [("datatype", datatype), ("length", length), ("population", draw.randrange(6, 30)),
              ("generations", draw.randrange(1, 12 if mode == 3 else 40)), ("seed", draw.randrange(1, 1000)),
              ("threads", draw.choice([1, 1, 3])), ("file_output", "off")]
    if datatype in ("real", "native_double"):
        config += [("init_minimum", 0), ("init_maximum", 60)]
    return config, mode, draw.choice([0, 1])


def cli_run(config, model_inputs, folder):
    record = os.path.join(folder, "record.csv")
    args = [CLI, "--quiet", "--record", record, "singres"]
    args += ["%s=%s" % (n, ovelo._api._text(v)) for n, v in config]
    args += [os.path.join(SERIES, "inflow.csv"), os.path.join(SERIES, "evaporation.csv")]
    args += [str(v) for v in model_inputs[2:]]
    out = subprocess.run(args, capture_output=True, text=True, check=True, cwd=folder)
    best = np.array([float(line) for line in out.stdout.split()], dtype=float)
    rows = [list(map(float, line.split(","))) for line in open(record).read().split()]
    return best, np.array(rows, dtype=float).reshape(-1, 3)


@pytest.mark.skipif(CLI is None, reason="TARNEL_CLI names the command-line tarnel (set by CTest)")
@pytest.mark.filterwarnings("ignore::ovelo.OveloWarning")
def test_random_configurations_give_the_command_lines_bits(tmp_path):
    draw = random.Random(451)
    for case in range(16):
        config, mode, penalty = random_case(draw)
        model_inputs = inputs(mode, penalty)
        best, record = cli_run(config, model_inputs, str(tmp_path))
        result = ovelo.run("singres", config, *model_inputs)
        assert result.best.tobytes() == best.tobytes(), (case, config, mode, penalty)
        assert result.record.tobytes() == record.tobytes(), (case, config, mode, penalty)


def test_engines_with_the_model_on_threads_at_once_give_the_runs_one_by_one():
    configs = [[("datatype", "bit"), ("length", 16), ("population", 20 + k), ("generations", 60), ("seed", k),
                ("threads", 1 + k % 3), ("file_output", "off")] for k in range(4)]
    alone, together = alone_and_together([lambda c=c: ovelo.run("singres", c, *inputs(1, 0)) for c in configs])
    for a, b in zip(alone, together):
        assert a.best.tobytes() == b.best.tobytes()
        assert a.record.tobytes() == b.record.tobytes()


def test_the_interpreter_lock_is_released_while_the_model_runs():
    ticks = []
    stop = threading.Event()

    def count():
        while not stop.is_set():
            ticks.append(1)
            time.sleep(0.001)

    counter = threading.Thread(target=count)
    counter.start()
    started = len(ticks)
    ovelo.run("singres", [("datatype", "real"), ("length", INFLOW.size), ("population", 40), ("generations", 150),
                          ("init_minimum", 0), ("init_maximum", 60), ("file_output", "off")], *inputs(3, 0))
    during = len(ticks) - started
    stop.set()
    counter.join()
    assert during > 5


@pytest.mark.parametrize("change, message", [
    (lambda i: i[:8], "must be 9"),
    (lambda i: [INFLOW[:, :3]] + i[1:], "same size"),
    (lambda i: i[:2] + [float("nan")] + i[3:], "real values"),
    (lambda i: i[:2] + ["text"] + i[3:], "real values"),
])
def test_bad_inputs_raise_the_models_message(change, message):
    engine = ovelo.Engine()
    engine.set("population", 11)
    with pytest.raises(ovelo.OveloError, match=message):
        engine.run("singres", {"datatype": "bit", "length": 16, "generations": 2, "population": 30,
                               "file_output": False}, *change(inputs(1, 0)))
    assert engine.get("population") == "11"
    for datatype, message in (("bit", "bits representing chromosome"), ("real", "number of genes")):
        with pytest.raises(ovelo.OveloError, match=message):
            engine.run("singres", {"datatype": datatype, "length": 15, "generations": 2, "file_output": False},
                       *inputs(2, 0))
    assert engine.get("population") == "11"
