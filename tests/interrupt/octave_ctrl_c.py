#!/usr/bin/env python3
"""Ctrl-C in an interactive Octave session stops a running tarnel call with an error, and the next call works.

Octave runs in a pseudo-terminal, as a user's session does; Ctrl-C is typed into it. Usage:
    octave_ctrl_c.py OCTAVE_CLI BUILD_DIR SOURCE_DIR
"""
import os
import pty
import select
import sys
import time

octave, build, source = sys.argv[1:4]
MARK = "tarnel-ready"
# Every fitness form: none, the built-in model, an m-file; each run endless (no generations test,
# an unreachable target).
ENDLESS = ("{'first_generation', '0'; 'stop_generations', 'off'; 'stop_fitness_target', 'on'; 'fitness_target', '1e300'; "
           "'population', '%s'; 'length', '%s'}")
RUNS = [
    ("[]", ENDLESS % ("50", "20"), ""),
    ("'singres'", ENDLESS % ("400", "24"), ", inflow, evaporation, 100, 50, 0, 5, 25, 1, 0"),
    ("'fit_probe'", ENDLESS % ("50", "4"), ""),
    # The built-in model on four threads, its children evaluated while they are bred.
    ("'singres'", ENDLESS[:-1] % ("400", "24") + "; 'threads', '4'}", ", inflow, evaporation, 100, 50, 0, 5, 25, 1, 0"),
]


def main():
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(octave, [octave, "--no-gui", "--norc", "--quiet", "--no-history", "--no-line-editing"])
    seen = [""]

    def read_until(text, timeout):
        end = time.time() + timeout
        while time.time() < end:
            if text in seen[0]:
                return True
            ready, _, _ = select.select([fd], [], [], 0.1)
            if ready:
                try:
                    seen[0] += os.read(fd, 65536).decode(errors="replace")
                    if text in seen[0]:
                        return True
                    # An endless run prints fast: only the recent output is kept.
                    seen[0] = seen[0][-20000:]
                except OSError:
                    break
        return text in seen[0]

    def send(line):
        os.write(fd, (line + "\n").encode())

    failures = []
    send("addpath('%s'); addpath('%s/tests/octave'); more off; page_screen_output(false);" % (build, source))
    send("inflow = 20 + 10 * sin((1:120)' / 6); evaporation = ones(120, 1);")
    # Markers are printed joined from two pieces, so the terminal's echo of a command never matches them.
    send("global probe_log; disp(['tarnel-' 'ready-start'])")
    if not read_until(MARK + "-start", 20):
        failures.append("Octave did not start: " + seen[0][-500:])
    for fitness, config, extra in RUNS:
        seen[0] = ""
        # The progress line of generation 10 says the run is under way.
        send("try; tarnel(%s, %s%s); disp(['tarnel-' 'ready-returned']); catch err; "
             "disp(['tarnel-' 'ready-error: ' err.identifier ' ' err.message]); end" % (fitness, config, extra))
        if not read_until("    10,", 20):
            failures.append("%s: the run did not start: %s" % (fitness, seen[0][-500:])); print(failures[-1])
            continue
        time.sleep(0.3)
        os.write(fd, b"\x03")
        pressed = time.time()
        if not read_until(MARK + "-error", 30):
            failures.append("%s: no error after Ctrl-C: %s" % (fitness, seen[0][-500:])); print(failures[-1])
            os.kill(pid, 9)
            break
        took = time.time() - pressed
        line = seen[0][seen[0].index(MARK + "-error"):].splitlines()[0]
        if "tarnel:interrupted" not in line or "interrupted" not in line.split("tarnel:interrupted", 1)[1]:
            failures.append("%s: the error does not say it was interrupted: %s" % (fitness, line)); print(failures[-1])
        print("%s: stopped %.2f s after Ctrl-C: %s" % (fitness, took, line.strip()))
        # The next call works.
        seen[0] = ""
        send("b = tarnel([], {'stop_generations', 'on'; 'stop_fitness_target', 'off'; 'generations', '3'; "
             "'population', '4'; 'length', '5'}); disp(sprintf(['tarnel-' 'ready-next %d'], numel(b)))")
        if not read_until(MARK + "-next 5", 30):
            failures.append("%s: the call after the interrupt failed: %s" % (fitness, seen[0][-500:])); print(failures[-1])
    # Ctrl-C in a tarnel_ga run leaves tarnel's settings and counter as they were before it.
    seen[0] = ""
    send("tarnel([], {'defaults', ''; 'length', '7'; 'generations', '2'; 'population', '4'; 'progress_interval', '0'}); "
         "try; tarnel_ga(@(x) sum(x .^ 2), 3, [], [], [], [], [], [], [], struct('Generations', 100000, 'Display', 'iter')); "
         "disp(['tarnel-' 'ready-returned']); catch err; disp(['tarnel-' 'ready-error: ' err.identifier]); end")
    # Its Display 'iter' line of generation 10.
    if not read_until("\n   10       ", 20):
        failures.append("tarnel_ga: the run did not start: %s" % seen[0][-500:]); print(failures[-1])
    else:
        time.sleep(0.3)
        os.write(fd, b"\x03")
        if not read_until(MARK + "-error", 30):
            failures.append("tarnel_ga: no error after Ctrl-C: %s" % seen[0][-500:]); print(failures[-1])
        seen[0] = ""
        send("[b, r] = tarnel([], {'generations', '2'}); disp(sprintf(['tarnel-' 'ready-after %d %d'], numel(b), r(1, 1)))")
        if not read_until(MARK + "-after 7 3", 30):
            failures.append("tarnel_ga: tarnel's settings did not survive Ctrl-C: %s" % seen[0][-500:]); print(failures[-1])
        else:
            print("tarnel_ga: stopped by Ctrl-C; tarnel's settings and counter as they were")
    send("exit")
    read_until("never", 5)
    try:
        os.waitpid(pid, 0)
    except ChildProcessError:
        pass
    for f in failures:
        print("FAILED: " + f)
    return 1 if failures else 0


sys.exit(main())
