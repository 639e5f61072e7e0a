#!/usr/bin/env python3
"""Runs every whole test binary shuffled, many times, several side by side, and names the seeds
of any run that fails, so a test that fails by chance is found before it reaches CI.

For developers before they stop work; CI does not run it. It takes the test build as it stands
(scripts/test.sh builds it) and the whole-binary tests ctest knows (label "whole": each binary in
one process, the program tests in their shards), each with its own environment and folder, and
runs each of them --runs times with a fresh random seed, --jobs at a time, at a low priority so
other work on the machine goes first. A failing run's output is kept; the report gives the seed
and the command that replays it.

    scripts/shuffled-runs.py                          every binary 50 times, four at a time
    scripts/shuffled-runs.py -R engine -n 50 -j 4     the engine tests alone, four copies side by side
    scripts/shuffled-runs.py -n 5 --nice 10           a quicker look
"""
import argparse
import json
import os
import random
import re
import shlex
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# As scripts/test.sh sets them.
SANITIZER_DEFAULTS = {
    "ASAN_OPTIONS": "detect_leaks=1:abort_on_error=1:strict_string_checks=1",
    "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1",
}


def whole_tests(build, pattern):
    """The ctest tests labelled "whole" whose names match: (name, command, environment, folder)."""
    listing = subprocess.run(["ctest", "--test-dir", build, "-L", "whole", "--show-only=json-v1"],
                             check=True, capture_output=True, text=True).stdout
    tests = []
    for test in json.loads(listing)["tests"]:
        if pattern and not re.search(pattern, test["name"]):
            continue
        environment, folder = {}, None
        for prop in test.get("properties", []):
            if prop["name"] == "ENVIRONMENT":
                for entry in prop["value"]:
                    key, _, value = entry.partition("=")
                    environment[key] = value
            elif prop["name"] == "WORKING_DIRECTORY":
                folder = prop["value"]
        tests.append((test["name"], test["command"], environment, folder))
    return tests


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-n", "--runs", type=int, default=50, help="shuffled runs of each test (50)")
    parser.add_argument("-j", "--jobs", type=int, default=4, help="runs side by side (4)")
    parser.add_argument("-R", "--regex", default="", help="only the ctest names that match")
    parser.add_argument("--build", default=os.path.join(TOP, "build", "test"), help="the test build (build/test)")
    parser.add_argument("--nice", type=int, default=10, help="niceness of the runs (10)")
    parser.add_argument("--timeout", type=int, default=1200, help="seconds one run may take (1200)")
    parser.add_argument("--seed", type=int, default=None, help="seed of the seed picker, to repeat a session")
    options = parser.parse_args()

    tests = whole_tests(options.build, options.regex)
    if not tests:
        sys.exit("no whole-binary tests match (build the tests first: scripts/test.sh)")
    picker = random.Random(options.seed)
    # Round by round, so different binaries run side by side as under ctest -j, and a filter
    # that leaves one binary runs copies of it side by side.
    runs = [(test, picker.randint(1, 99999)) for _ in range(options.runs) for test in tests]
    logs = os.path.join(options.build, "shuffled-runs")
    os.makedirs(logs, exist_ok=True)

    lock = threading.Lock()
    results = {name: [] for name, *_ in tests}  # name -> [(seed, passed, seconds)]
    started = time.monotonic()

    def run(item):
        (name, command, environment, folder), seed = item
        env = dict(os.environ)
        for key, value in SANITIZER_DEFAULTS.items():
            env.setdefault(key, value)
        env.update(environment)
        argv = ["nice", "-n", str(options.nice)] + command + ["--gtest_random_seed=%d" % seed]
        begin = time.monotonic()
        try:
            done = subprocess.run(argv, cwd=folder, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  timeout=options.timeout)
            passed, output = done.returncode == 0, done.stdout
            outcome = "exit %d" % done.returncode
        except subprocess.TimeoutExpired as expired:
            passed, output = False, expired.stdout or b""
            outcome = "timed out after %d s" % options.timeout
        seconds = time.monotonic() - begin
        with lock:
            results[name].append((seed, passed, seconds))
            count = sum(len(r) for r in results.values())
            if not passed:
                path = os.path.join(logs, "%s-seed%d.log" % (name, seed))
                with open(path, "wb") as log:
                    log.write(output)
                replay = " ".join(shlex.quote(a) for a in command + ["--gtest_random_seed=%d" % seed])
                shown = " ".join("%s=%s" % (k, shlex.quote(v)) for k, v in environment.items())
                print("FAILED %s seed %d (%s, %.0f s); output in %s\n  replay: cd %s && %s %s"
                      % (name, seed, outcome, seconds, path, folder, shown, replay), flush=True)
            else:
                print("[%d/%d] %s seed %d passed in %.0f s" % (count, len(runs), name, seed, seconds), flush=True)

    with ThreadPoolExecutor(max_workers=options.jobs) as pool:
        list(pool.map(run, runs))

    print("\n%d runs, %d side by side, in %.0f s:" % (len(runs), options.jobs, time.monotonic() - started))
    failed = False
    for name, outcomes in results.items():
        seeds = [seed for seed, passed, _ in outcomes if not passed]
        longest = max(seconds for _, _, seconds in outcomes)
        print("  %-40s %3d runs, %d failed%s (longest %.0f s)"
              % (name, len(outcomes), len(seeds), ": seeds " + ", ".join(map(str, seeds)) if seeds else "", longest))
        failed = failed or bool(seeds)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
