"""ovelo.run gives the command-line tarnel's bits: random configurations, every datatype."""
import os
import random
import subprocess

import numpy as np
import pytest

import ovelo

CLI = os.environ.get("TARNEL_CLI")

DATATYPES = ["bit", "integer", "unsigned_integer", "real", "symbol", "native_char", "native_unsigned_char",
             "native_short", "native_unsigned_short", "native_int", "native_unsigned_int", "native_float",
             "native_double"]


def random_configuration(draw):
    config = [("datatype", DATATYPES[draw.randrange(len(DATATYPES))]),
              ("length", draw.randrange(1, 12)),
              ("population", draw.randrange(4, 40)),
              ("generations", draw.randrange(0, 25)),
              ("seed", draw.randrange(1, 10000)),
              ("selection", draw.choice(["roulette", "integral", "uniform", "tournament"])),
              ("crossover", draw.choice(["uniform", "onepoint", "twopoint", "npoint"])),
              ("mutation", draw.choice(["invert", "reinit", "step", "uniform", "gaussian"])),
              ("replacement", draw.choice(["uniform", "ranked", "crowding", "tournament", "parental"])),
              ("replacement_rate", draw.choice([0.25, 0.5, 1.0])),
              ("file_output", "off")]
    if draw.random() < 0.3:
        config.append(("alphabet_size", draw.randrange(2, 9)))
    return config


def cli_run(config, folder):
    record = os.path.join(folder, "record.csv")
    out = subprocess.run([CLI, "--quiet", "--record", record, "[]"] + ["%s=%s" % (n, ovelo._api._text(v)) for n, v in config],
                         capture_output=True, text=True, check=True, cwd=folder)
    best = np.array([float(line) for line in out.stdout.split()], dtype=float)
    rows = [list(map(float, line.split(","))) for line in open(record).read().split()]
    return best, np.array(rows, dtype=float).reshape(-1, 3)


@pytest.mark.skipif(CLI is None, reason="TARNEL_CLI names the command-line tarnel (set by CTest)")
def test_random_configurations_give_the_command_lines_bits(tmp_path):
    draw = random.Random(20270104)
    seen = set()
    for case in range(60):
        config = random_configuration(draw)
        seen.add(config[0][1])
        best, record = cli_run(config, str(tmp_path))
        result = ovelo.run(None, config)
        assert result.best.tobytes() == best.tobytes(), (case, config)
        assert result.record.tobytes() == record.tobytes(), (case, config)
    assert seen == set(DATATYPES)
