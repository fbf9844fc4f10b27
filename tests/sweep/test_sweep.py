# Tests of scripts/sweep: many command-line tarnel runs, their folders, summary, resume and Slurm scripts.
"""Run as: python3 test_sweep.py TARNEL SOURCE_DIR"""

import csv
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

TARNEL = SOURCE = SWEEP = DATA = None
RESERVOIR = ["250", "250", "0", "8", "60", "1", "0"]
SMALL = ["population=20", "generations=15", "length=16"]


def sweep(*args, cwd, env=None):
    return subprocess.run([sys.executable, SWEEP, "--tarnel", TARNEL, *args], cwd=cwd, env=env,
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=300)


def by_hand(args, cwd):
    """tarnel run as a user would, in cwd: (best chromosome text, record text)."""
    record = os.path.join(cwd, "by_hand_record.csv")
    r = subprocess.run([TARNEL, "--quiet", "--record", record, *args], cwd=cwd, capture_output=True, text=True,
                       timeout=120)
    assert r.returncode == 0, r.stderr
    with open(record) as f:
        text = f.read()
    os.remove(record)
    return r.stdout, text


def read(path):
    with open(path) as f:
        return f.read()


def summary(out, drop_times=True):
    with open(os.path.join(out, "summary.csv"), newline="") as f:
        rows = list(csv.DictReader(f))
    if drop_times:
        for row in rows:
            row.pop("wall_seconds")
    return rows


def run_files(out, run_id):
    folder = os.path.join(out, run_id)
    return {name: read(os.path.join(folder, name)) for name in ("args", "best.txt", "record.csv", "status",
                                                                "output.ovl")
            if os.path.exists(os.path.join(folder, name))}


def running_tarnel(pid):
    """Whether the process pid has a tarnel child running (any of its threads may have started it)."""
    for thread in os.listdir(f"/proc/{pid}/task"):
        try:
            children = read(f"/proc/{pid}/task/{thread}/children").split()
        except OSError:
            continue
        for c in children:
            try:
                with open(f"/proc/{c}/cmdline", "rb") as f:
                    if f.read().split(b"\0")[0] == TARNEL.encode():
                        return True
            except OSError:
                pass
    return False


def scenario(root, name, args, files=()):
    folder = os.path.join(root, name)
    os.makedirs(folder)
    for f in files:
        shutil.copy(os.path.join(DATA, f), folder)
    with open(os.path.join(folder, "args"), "w") as f:
        f.write("# a scenario\n\n" + "\n".join(args) + "\n")
    return folder


class Sweep(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="sweep test ")  # a blank in every path
        for f in ("inflow.csv", "evaporation.csv"):
            shutil.copy(os.path.join(DATA, f), self.root)
        self.seed_args = ["singres", *SMALL, "inflow.csv", "evaporation.csv", *RESERVOIR]

    def tearDown(self):
        shutil.rmtree(self.root)

    def seeds_sweep(self, out, *options, args=None):
        return sweep("--out", out, *options, "--", *(args or self.seed_args), cwd=self.root)

    def test_results_do_not_depend_on_the_runs_at_once_and_match_runs_by_hand(self):
        results = {}
        args = ["singres", *SMALL, "file_output=on", "inflow.csv", "evaporation.csv", *RESERVOIR]
        for jobs in ("1", "4"):
            r = self.seeds_sweep("out" + jobs, "--seeds", "1-3,7,9-10", "--jobs", jobs, args=args)
            self.assertEqual(r.returncode, 0, r.stderr)
            results[jobs] = summary(os.path.join(self.root, "out" + jobs))
        self.assertEqual(results["1"], results["4"])
        rows = results["1"]
        self.assertEqual([row["seed"] for row in rows], ["1", "2", "3", "7", "9", "10"])
        fitnesses = set()
        self.assertFalse(os.path.exists(os.path.join(self.root, "output.ovl")), "each run writes in its folder")
        for row in rows:
            files = run_files(os.path.join(self.root, "out1"), row["run"])
            self.assertEqual(files, run_files(os.path.join(self.root, "out4"), row["run"]))
            best, record = by_hand(args[:5] + [f"seed={row['seed']}"] + args[5:], self.root)
            self.assertEqual(files["best.txt"], best)
            self.assertEqual(files["record.csv"], record)
            self.assertEqual(files["output.ovl"], read(os.path.join(self.root, "output.ovl")))
            last = record.splitlines()[-1].split(",")
            self.assertEqual((row["status"], row["generations"], row["best_fitness"], row["error"]),
                             ("0", "15", last[1], ""))
            fitnesses.add(float(last[1]))
        self.assertGreater(len(fitnesses), 1, "the seeds should give different runs")

    def test_negative_seeds_are_taken_in_a_list_as_in_a_file(self):
        with open(os.path.join(self.root, "seeds.txt"), "w") as f:
            f.write("-2\n-1\n0\n")
        listed = sweep("--out", "listed", "--seeds=-2-0", "--", *self.seed_args, cwd=self.root)
        filed = sweep("--out", "filed", "--seeds-file", "seeds.txt", "--", *self.seed_args, cwd=self.root)
        for r in (listed, filed):
            self.assertEqual(r.returncode, 0, r.stderr)
        rows = [summary(os.path.join(self.root, out)) for out in ("listed", "filed")]
        self.assertEqual([row["seed"] for row in rows[0]], ["-2", "-1", "0"])
        self.assertEqual([(row["seed"], row["best_fitness"]) for row in rows[0]],
                         [(row["seed"], row["best_fitness"]) for row in rows[1]])

    def test_a_seed_overrides_the_one_in_a_configuration_file(self):
        def config(seed):
            with open(os.path.join(self.root, "run.cfg"), "w") as f:
                f.write(f"population 20\ngenerations 15\nlength 16\nseed {seed}\n")
        args = ["singres", "run.cfg", "inflow.csv", "evaporation.csv", *RESERVOIR]
        config(1)
        with open(os.path.join(self.root, "seeds.txt"), "w") as f:
            f.write("# seeds\n5\n\n-6  # a negative one\n")
        r = self.seeds_sweep("out", "--seeds-file", "seeds.txt", args=args)
        self.assertEqual(r.returncode, 0, r.stderr)
        rows = summary(os.path.join(self.root, "out"))
        self.assertEqual([row["seed"] for row in rows], ["5", "-6"])
        for row in rows:
            config(row["seed"])
            best, record = by_hand(args, self.root)
            files = run_files(os.path.join(self.root, "out"), row["run"])
            self.assertEqual((files["best.txt"], files["record.csv"]), (best, record))
        self.assertNotEqual(run_files(os.path.join(self.root, "out"), "run-0001")["record.csv"],
                            run_files(os.path.join(self.root, "out"), "run-0002")["record.csv"])

    def test_the_best_run_follows_the_fitness_direction(self):
        for normalisation, pick in (("direct", max), ("reverse", min)):
            out = "out-" + normalisation
            r = self.seeds_sweep(out, "--seeds", "1-6", "--jobs", "3",
                                 args=["singres", *SMALL, "normalisation=" + normalisation, "inflow.csv",
                                       "evaporation.csv", *RESERVOIR])
            self.assertEqual(r.returncode, 0, r.stderr)
            rows = summary(os.path.join(self.root, out))
            chosen = pick(rows, key=lambda row: float(row["best_fitness"]))
            self.assertIn(f"best run {chosen['run']} (seed {chosen['seed']}): best fitness {chosen['best_fitness']}",
                          r.stdout)

    def test_failed_runs_are_reported_in_the_table(self):
        reservoir_files = ["inflow.csv", "evaporation.csv"]
        cases = [  # scenario, args, files, status, error text, matches a run by hand there
            ("good one", ["singres", "run.cfg", "inflow.csv", "evaporation.csv", *RESERVOIR], reservoir_files,
             "0", "", True),
            ("bad setting", ["singres", "population=-3", "inflow.csv", "evaporation.csv", *RESERVOIR],
             reservoir_files, "1", "Parameter population is -3; it must be at least 1", False),
            ("missing file", ["singres", *SMALL, "inflow.csv", "evaporation.csv", *RESERVOIR], ["inflow.csv"],
             "2", "cannot open the file", False),
            ("too few inputs", ["singres", *SMALL, "inflow.csv"], reservoir_files, "1",
             "Number of additional variables for reservoir optimisation must be 9.", False),
            ("endless", ["[]", "population=200", "generations=1000000000", "length=64"], [], "143",
             "stopped after the time limit of 1 s", False),
        ]
        folders = []
        for name, args, files, *_ in cases:
            folders.append(scenario(self.root, name, args, files))
        with open(os.path.join(folders[0], "run.cfg"), "w") as f:
            f.write("population 20\ngenerations 15\nlength 16\nseed 5\n")
        r = sweep("--out", "out", "--jobs", "4", "--timeout", "1", "--scenarios", *folders, cwd=self.root)
        self.assertEqual(r.returncode, 1, r.stderr)
        rows = summary(os.path.join(self.root, "out"))
        self.assertEqual(len(rows), len(cases))
        for row, (name, args, _, status, error, compare) in zip(rows, cases):
            with self.subTest(name):
                self.assertEqual(row["scenario"], os.path.join(self.root, name))
                self.assertEqual(row["status"], status)
                self.assertIn(error, row["error"])
                if status != "0":
                    self.assertEqual((row["error"] != "", row["best_fitness"]), (True, ""))
                if compare:
                    best, record = by_hand(args, os.path.join(self.root, name))
                    files = run_files(os.path.join(self.root, "out"), row["run"])
                    self.assertEqual((files["best.txt"], files["record.csv"]), (best, record))

    def test_a_second_sweep_into_the_folder_resumes_or_is_refused(self):
        folder = scenario(self.root, "needs evaporation", ["singres", *SMALL, "inflow.csv", "evaporation.csv",
                                                           *RESERVOIR], ["inflow.csv"])
        good = scenario(self.root, "good", ["singres", *SMALL, "inflow.csv", "evaporation.csv", *RESERVOIR],
                        ["inflow.csv", "evaporation.csv"])
        first = sweep("--out", "out", "--scenarios", good, folder, cwd=self.root)
        self.assertEqual(first.returncode, 1, first.stderr)
        self.assertEqual([row["status"] for row in summary(os.path.join(self.root, "out"))], ["0", "2"])
        kept = os.path.join(self.root, "out", "run-0001", "status")
        stamp = os.stat(kept).st_mtime_ns
        shutil.copy(os.path.join(DATA, "evaporation.csv"), folder)
        again = sweep("--out", "out", "--scenarios", good, folder, cwd=self.root)
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual([row["status"] for row in summary(os.path.join(self.root, "out"))], ["0", "0"])
        self.assertEqual(os.stat(kept).st_mtime_ns, stamp, "a run that ended well is not run again")

        os.makedirs(os.path.join(self.root, "mine"))
        with open(os.path.join(self.root, "mine", "notes.txt"), "w") as f:
            f.write("keep me\n")
        definition = read(os.path.join(self.root, "out", "sweep.json"))
        with open(os.path.join(self.root, "big_seeds.txt"), "w") as f:
            f.write("5\n-2147483649\n")
        refused = [  # arguments, words of the message
            (["--out", "out", "--scenarios", good], "another sweep"),
            (["--out", "mine", "--seeds", "1", "--", *self.seed_args], "already holds files"),
            (["--out", "x", "--seeds", "3-1", "--", *self.seed_args], "runs backwards"),
            (["--out", "x", "--seeds", "1,a", "--", *self.seed_args], "is not a seed"),
            (["--out", "x", "--seeds", "1-1000000", "--", *self.seed_args], "more than 100000"),
            # Seeds beyond the engine's would be clamped, giving one run under several seeds.
            (["--out", "x", "--seeds", "2147483647,2147483648", "--", *self.seed_args], "outside the engine's seeds"),
            (["--out", "x", "--seeds", "99999999999999999999", "--", *self.seed_args], "outside the engine's seeds"),
            (["--out", "x", "--seeds-file", "big_seeds.txt", "--", *self.seed_args], "outside the engine's seeds"),
            (["--out", "x", "--seeds-file", "evaporation.csv", "--", *self.seed_args], "is not an integer"),
            (["--out", "x", "--seeds", "1", "--jobs", "0", "--", *self.seed_args], "--jobs"),
            (["--out", "x", "--seeds", "1"], "after --"),
            (["--out", "x", "--seeds", "1", "--", "--record", "r.csv", *self.seed_args], "--record"),
            (["--out", "x", "--seeds", "1", "--", *self.seed_args[:2], "--record=r.csv", *self.seed_args[2:]],
             "--record"),
            (["--out", "x", "--scenarios", os.path.join(self.root, "none")], "not a folder"),
            (["--out", "out", "--task", "3"], "runs 1 to 2"),
        ]
        for args, words in refused:
            with self.subTest(args=args):
                r = sweep(*args, cwd=self.root)
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertIn(words, r.stderr)
        self.assertEqual(read(os.path.join(self.root, "mine", "notes.txt")), "keep me\n")
        self.assertEqual(os.listdir(os.path.join(self.root, "mine")), ["notes.txt"])
        self.assertEqual(read(os.path.join(self.root, "out", "sweep.json")), definition)
        self.assertFalse(os.path.exists(os.path.join(self.root, "x")))

    def test_slurm_scripts_run_the_same_sweep_task_by_task(self):
        folders = [scenario(self.root, name, ["singres", *SMALL, "inflow.csv", "evaporation.csv", *RESERVOIR],
                            ["inflow.csv", "evaporation.csv"]) for name in ("a", "b c")]
        out = os.path.join(self.root, "slurm out")
        r = sweep("--out", out, "--seeds", "4-5", "--slurm", "--max-running", "3", "--time", "00:05:00",
                  "--scenarios", *folders, cwd=self.root)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(sorted(os.listdir(out)), ["summarise.sbatch", "sweep.json", "sweep.sbatch"])
        array = read(os.path.join(out, "sweep.sbatch")).splitlines()
        for line in ("#!/bin/bash", "#SBATCH --array=1-4%3", "#SBATCH --cpus-per-task=1", "#SBATCH --time=00:05:00",
                     f"exec {shlex.quote(SWEEP)} --task \"$SLURM_ARRAY_TASK_ID\" --out '{out}'"):
            self.assertIn(line, array)
        self.assertIn(f"exec {shlex.quote(SWEEP)} --summarise --out '{out}'", read(os.path.join(out, "summarise.sbatch")))
        self.assertIn(f"jobid=$(sbatch --parsable '{out}/sweep.sbatch')", r.stdout)
        self.assertIn(f"sbatch --dependency=afterany:${{jobid%%;*}} '{out}/summarise.sbatch'", r.stdout)

        # The scheduler's part: each task, in any order, then the summary.
        for task in ("3", "1", "4", "2"):
            t = subprocess.run(["bash", os.path.join(out, "sweep.sbatch")], env=dict(os.environ, SLURM_ARRAY_TASK_ID=task,
                               TARNEL=TARNEL), capture_output=True, text=True, timeout=120)
            self.assertEqual(t.returncode, 0, t.stderr)
        s = subprocess.run(["bash", os.path.join(out, "summarise.sbatch")], capture_output=True, text=True, timeout=120)
        self.assertEqual(s.returncode, 0, s.stderr)
        local = sweep("--out", "local", "--seeds", "4-5", "--jobs", "4", "--scenarios", *folders, cwd=self.root)
        self.assertEqual(local.returncode, 0, local.stderr)
        rows = summary(out)
        self.assertEqual(rows, summary(os.path.join(self.root, "local")))
        self.assertEqual([(row["scenario"], row["seed"]) for row in rows],
                         [(folders[0], "4"), (folders[0], "5"), (folders[1], "4"), (folders[1], "5")])
        for row in rows:
            self.assertEqual(run_files(out, row["run"]), run_files(os.path.join(self.root, "local"), row["run"]))

    def test_the_plot_is_drawn_with_gnuplot_and_left_out_without(self):
        env_without = dict(os.environ, PATH=os.path.join(self.root, "no programs"))
        cases = [("with", None), ("without", env_without)]
        for name, env in cases:
            if name == "with" and shutil.which("gnuplot") is None:
                continue
            with self.subTest(name):
                r = self.seeds_sweep("out-" + name, "--seeds", "1-3", "--jobs", "2") if env is None else \
                    sweep("--out", "out-" + name, "--seeds", "1-3", "--", *self.seed_args, cwd=self.root, env=env)
                self.assertEqual(r.returncode, 0, r.stderr)
                png = os.path.join(self.root, "out-" + name, "summary.png")
                if env is None:
                    with open(png, "rb") as f:
                        self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
                else:
                    self.assertFalse(os.path.exists(png))
                    self.assertIn("gnuplot not found", r.stdout)
                self.assertEqual(len(summary(os.path.join(self.root, "out-" + name))), 3)
                if env is None:  # summarised again without gnuplot: the older plot goes
                    r = sweep("--out", "out-with", "--summarise", cwd=self.root, env=env_without)
                    self.assertEqual((r.returncode, os.path.exists(png)), (0, False), r.stderr)

    def test_a_stopped_sweep_stops_its_runs_and_still_writes_the_table(self):
        endless = ["[]", "population=200", "generations=1000000000", "length=64"]
        folders = [scenario(self.root, name, endless) for name in ("first", "second")]
        child = subprocess.Popen([sys.executable, SWEEP, "--tarnel", TARNEL, "--out", "out", "--scenarios", *folders],
                                 cwd=self.root, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        deadline = time.monotonic() + 60
        while not running_tarnel(child.pid) and time.monotonic() < deadline and child.poll() is None:
            time.sleep(0.05)
        child.send_signal(signal.SIGTERM)
        stdout, stderr = child.communicate(timeout=60)
        self.assertEqual(child.returncode, 143, stdout + stderr)
        rows = summary(os.path.join(self.root, "out"))
        self.assertEqual([(row["status"], row["error"]) for row in rows][1], ("", "not run"))
        self.assertEqual(rows[0]["status"], "143")


if __name__ == "__main__":
    TARNEL, SOURCE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    SWEEP = os.path.join(SOURCE, "scripts", "sweep")
    DATA = os.path.join(SOURCE, "examples", "reservoir")
    unittest.main(argv=sys.argv[:1], verbosity=2)
