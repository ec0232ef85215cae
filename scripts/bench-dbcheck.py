#!/usr/bin/env python3
"""Benchmark: tarno-dbcheck over one directory of many database files.

Makes FILES names (default 100,000) in one scratch directory, hard links to
copies of one small sound database made by the project's sample maker, runs the
benchmark build of tarno-dbcheck over it and prints the wall time, the peak
memory and the share of the time spent outside the engine (listing the
directory, posting and printing the status lines, writing the log).

Then it prints what --json costs over the text output: tarno-dbcheck with and
without --json, in turn, RUNS times each (default 3), the best wall time and
the best processor time of each, the differences per database and the size
of the output.

usage: scripts/bench-dbcheck.py [BUILD_DIR] [FILES] [RUNS]
"""
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
count = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3


def find(name):
    for folder, _, files in os.walk(build):
        if name in files:
            return os.path.join(folder, name)
    sys.exit("%s not found under %s: build with tests first (scripts/test.sh)" % (name, build))


bench = find("tarno-dbcheck-bench")
dbcheck = find("tarno-dbcheck")
maker = find("tarno-make-sample")
scratch = tempfile.mkdtemp(prefix="tarno-bench-")
try:
    subprocess.run([maker, os.path.join(scratch, "sample")], check=True, stdout=subprocess.DEVNULL)
    source = os.path.join(scratch, "sample", "_database", "stock.db")
    target = os.path.join(scratch, "installation")
    os.mkdir(target)
    for i in range(count):
        if i % 50000 == 0:  # a file system allows only so many links to one file
            origin = os.path.join(scratch, "origin%d.db" % i)
            shutil.copyfile(source, origin)
        os.link(origin, os.path.join(target, "f%06d.db" % i))
    print("%d files of %d bytes in one directory" % (count, os.path.getsize(source)))

    started = time.monotonic()
    child = subprocess.Popen([bench, "--no-progress", target], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = child.communicate()
    wall = time.monotonic() - started
    # The largest peak of the waited-for children: the checker's (the sample
    # maker before it is far smaller).
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    lines = out.decode("latin-1").splitlines()
    engine = [l for l in err.decode().splitlines() if l.startswith("engine:")]
    inside = float(engine[-1].split(",")[1].split()[0]) if engine else float("nan")
    print("exit status %d, %d output lines; %s" % (child.returncode, len(lines), lines[-1] if lines else ""))
    print("wall time %.2f s, peak memory %.1f MiB" % (wall, usage.ru_maxrss / 1024.0))
    print("inside the engine %.2f s; outside the engine (listing, posting, logging) %.2f s = %.0f%% of the run"
          % (inside, wall - inside, 100.0 * (wall - inside) / wall))

    # Text against JSON Lines, alternating so that both meet the same load.
    # The processor time (both threads, user and system) varies less than
    # the wall time on a shared machine.
    def cpu():
        usage = resource.getrusage(resource.RUSAGE_CHILDREN)
        return usage.ru_utime + usage.ru_stime

    best, best_cpu, size = {}, {}, {}
    for _ in range(runs):
        for mode, options in (("text", ["--no-progress"]), ("json", ["--json"])):
            started, cpu_before = time.monotonic(), cpu()
            child = subprocess.run([dbcheck] + options + [target], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            took, took_cpu = time.monotonic() - started, cpu() - cpu_before
            if child.returncode != 0:
                sys.exit("tarno-dbcheck %s ended with exit status %d" % (" ".join(options), child.returncode))
            best[mode] = min(best.get(mode, took), took)
            best_cpu[mode] = min(best_cpu.get(mode, took_cpu), took_cpu)
            size[mode] = len(child.stdout)
    for mode, name in (("text", "text output"), ("json", "--json")):
        print("%s: best of %d %.2f s wall, %.2f s processor, %.1f MB"
              % (name, runs, best[mode], best_cpu[mode], size[mode] / 1e6))
    extra, extra_cpu = best["json"] - best["text"], best_cpu["json"] - best_cpu["text"]
    print("--json costs %+.2f s wall = %+.1f%% (%+.1f us per database), %+.2f s processor = %+.1f%% (%+.1f us)"
          % (extra, 100.0 * extra / best["text"], 1e6 * extra / count,
             extra_cpu, 100.0 * extra_cpu / best_cpu["text"], 1e6 * extra_cpu / count))
finally:
    shutil.rmtree(scratch, ignore_errors=True)
