"""Ctrl-C: a run stops with KeyboardInterrupt within about a second, and the next run works."""
import os
import signal
import subprocess
import sys
import textwrap
import time

CHILD = textwrap.dedent("""
    import sys, time
    import numpy as np
    import ovelo
    series = np.full((12, 40), 20.0)
    config = {"datatype": "real", "length": series.size, "population": 60, "generations": 1000000,
              "init_minimum": 0, "init_maximum": 60, "file_output": False}
    for fitness, inputs in (("singres", [series, series / 10, 250, 250, 0, 8, 60, 3, 0]),
                            (lambda x: float(np.sum(x)), [])):
        print("running", flush=True)
        try:
            ovelo.run(fitness, config, *inputs)
            print("finished", flush=True)
        except KeyboardInterrupt:
            print("interrupted %.3f" % time.monotonic(), flush=True)
    result = ovelo.run(None, {"length": 8, "generations": 3, "file_output": False})
    print("next", len(result.record), flush=True)
""")


def test_ctrl_c_stops_a_run_and_the_next_one_works():
    env = dict(os.environ)
    child = subprocess.Popen([sys.executable, "-c", CHILD], stdout=subprocess.PIPE, text=True, env=env)
    lines = []
    try:
        for _ in range(2):
            line = child.stdout.readline()
            assert line.startswith("running"), (line, lines)
            time.sleep(0.5)
            sent = time.monotonic()
            child.send_signal(signal.SIGINT)
            line = child.stdout.readline()
            lines.append(line)
            assert line.startswith("interrupted"), lines
            assert float(line.split()[1]) - sent < 1.5, lines
        assert child.stdout.readline().split() == ["next", "3"]
        assert child.wait(timeout=30) == 0
    finally:
        if child.poll() is None:
            child.kill()
