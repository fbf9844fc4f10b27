"""The Python examples run as a user runs them, and give what the Octave demo gives."""
import os
import subprocess
import sys

import pytest

SOURCE = os.environ.get("OVELO_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
EXAMPLES = os.path.join(SOURCE, "examples", "python")


def run_example(name):
    return subprocess.run([sys.executable, os.path.join(EXAMPLES, name)], capture_output=True, text=True,
                          timeout=120)


def test_the_reservoir_demo_gives_the_octave_demos_firm_release():
    done = run_example("reservoir_demo.py")
    assert done.returncode == 0, done.stderr
    # The Octave demo's (and the command line's) mode 1 result for the same data, settings and seed.
    assert "firm release (last row of the record): 29.580773632410164 hm3/month" in done.stdout
    assert "best chromosome: 0110101000111110" in done.stdout
    assert "mean firm release 31.048 hm3/month" in done.stdout


@pytest.mark.skipif(not os.path.exists(os.path.join(EXAMPLES, "minimize_example.py")), reason="no minimize example")
def test_the_minimize_example_runs():
    done = run_example("minimize_example.py")
    assert done.returncode == 0, done.stdout + done.stderr
