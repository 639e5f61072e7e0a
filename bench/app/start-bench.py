#!/usr/bin/env python3
"""Times the program's start to the main menu: the processor time (user and system, from
/proc) a "kerbside -F -M -W3" has used when its log says "kxEngine: Using Main", on SDL's offscreen
driver with dummy audio.

Two programs run in alternating rounds, so a busy machine weighs on both alike: the one built in
this tree and the one built from an older revision (by default the one before the fonts' outline
lost its every-neighbour walk). The older one is built on demand from "git archive" into
build/start-old (Release, the program only, through ccache). The sample data is written once by
the tree's kx_make_play_data into build/start-data.

    bench/app/start-bench.py                         # 5 rounds, build/bench against aca7271^
    bench/app/start-bench.py -n 9 --old-rev main     # 9 rounds against main
    bench/app/start-bench.py --old-program path/to/kerbside

Prints each round, then per program the min / median / max of its processor seconds and the
ratio new / old of the medians, and the min / median / max of the rounds' own ratios.
"""
import argparse
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
READY = "kxEngine: Using Main"
TICKS = os.sysconf("SC_CLK_TCK")


def run(command, **kwargs):
    print("+", " ".join(command), file=sys.stderr)
    subprocess.run(command, check=True, **kwargs)


def build_environment():
    env = dict(os.environ)
    env.setdefault("CCACHE_NOHASHDIR", "1")
    return env


def build_new(build):
    env = build_environment()
    env["CCACHE_BASEDIR"] = TOP
    if not os.path.exists(os.path.join(build, "build.ninja")):
        run(["cmake", "-S", TOP, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"], env=env,
            stdout=subprocess.DEVNULL)
    run(["cmake", "--build", build, "-j", os.environ.get("KX_JOBS", "3"), "--target", "kerbside",
         "kx_make_play_data"], env=env)
    return os.path.join(build, "app", "kerbside")


def build_old(revision, folder):
    """Builds the program of the revision into folder, once per revision."""
    commit = subprocess.run(["git", "-C", TOP, "rev-parse", revision + "^{commit}"], check=True,
                            capture_output=True, text=True).stdout.strip()
    source = os.path.join(folder, "src")
    build = os.path.join(folder, "build")
    stamp = os.path.join(folder, "commit")
    if not (os.path.exists(stamp) and open(stamp).read().strip() == commit):
        if os.path.exists(source):
            run(["rm", "-rf", source])
        os.makedirs(source)
        archive = subprocess.Popen(["git", "-C", TOP, "archive", commit], stdout=subprocess.PIPE)
        run(["tar", "-x", "-C", source], stdin=archive.stdout)
        if archive.wait() != 0:
            sys.exit("git archive %s failed" % commit)
        with open(stamp, "w") as out:
            out.write(commit + "\n")
    env = build_environment()
    env["CCACHE_BASEDIR"] = source
    if not os.path.exists(os.path.join(build, "build.ninja")):
        run(["cmake", "-S", source, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
             "-DKX_BUILD_TESTS=OFF", "-DKX_BUILD_BENCH=OFF"], env=env, stdout=subprocess.DEVNULL)
    run(["cmake", "--build", build, "-j", os.environ.get("KX_JOBS", "3"), "--target", "kerbside"], env=env)
    return os.path.join(build, "app", "kerbside")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15; fields[0] here is field 3.
    return (int(fields[11]) + int(fields[12])) / TICKS


def time_start(program, data, limit, finish=False):
    """The processor seconds of one start to the main menu. With finish, the program is then
    asked to quit (SIGTERM, as a player's quit) and waited for, so that what it writes after its
    first frame and at its shutdown (the font and shader caches) is written."""
    log = os.path.join(data, "Console.RTF")
    if os.path.exists(log):
        os.remove(log)
    env = {k: v for k, v in os.environ.items() if not k.startswith(("SDL_", "KX_"))}
    env["SDL_VIDEODRIVER"] = "offscreen"
    env["SDL_AUDIODRIVER"] = "dummy"
    process = subprocess.Popen([program, "-F", "-M", "-W3"], cwd=data, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + limit
    seconds = None
    try:
        while time.monotonic() < deadline and process.poll() is None:
            try:
                with open(log, "rb") as text:
                    if READY.encode() in text.read():
                        seconds = cpu_seconds(process.pid)
                        break
            except FileNotFoundError:
                pass
            time.sleep(0.002)
    finally:
        if finish and seconds is not None and process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=limit)
            except subprocess.TimeoutExpired:
                pass
        if process.poll() is None:
            process.send_signal(signal.SIGKILL)
        process.wait()
    if seconds is None:
        sys.exit("%s did not reach the main menu within %d s (see %s)" % (program, limit, log))
    return seconds


def summary(values):
    return "%.3f / %.3f / %.3f" % (min(values), statistics.median(values), max(values))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-n", "--rounds", type=int, default=5)
    parser.add_argument("--new-build", default=os.path.join(TOP, "build", "bench"))
    parser.add_argument("--new-program", help="a program to time instead of building the tree's")
    parser.add_argument("--old-rev", default="aca7271^")
    parser.add_argument("--old-program", help="a program to time instead of building --old-rev")
    parser.add_argument("--data", default=os.path.join(TOP, "build", "start-data"))
    parser.add_argument("--limit", type=float, default=120.0, help="seconds a start may take")
    args = parser.parse_args()

    new = os.path.abspath(args.new_program) if args.new_program else build_new(args.new_build)
    old = os.path.abspath(args.old_program) if args.old_program else build_old(args.old_rev, os.path.join(TOP, "build", "start-old"))
    if not os.path.exists(os.path.join(args.data, "Data.KXP")):
        maker = os.path.join(args.new_build, "tools", "playdata", "kx_make_play_data")
        run([maker, args.data])

    # One start of each first, unmeasured and ended as a quit ends it: the libraries and the data
    # come into the page cache, and the caches a first start writes are there for the rounds.
    first = time_start(new, args.data, args.limit, finish=True)
    time_start(old, args.data, args.limit, finish=True)
    print("new, first start (writing its caches when they are not yet there): %.3f s" % first)
    news, olds, ratios = [], [], []
    for round_ in range(args.rounds):
        order = [("new", new), ("old", old)] if round_ % 2 == 0 else [("old", old), ("new", new)]
        got = {}
        for name, program in order:
            got[name] = time_start(program, args.data, args.limit)
        news.append(got["new"])
        olds.append(got["old"])
        ratios.append(got["new"] / got["old"])
        print("round %d: new %.3f s, old %.3f s, new/old %.3f" % (round_ + 1, got["new"], got["old"], ratios[-1]))
    print("new CPU-s (min / median / max): %s" % summary(news))
    print("old CPU-s (min / median / max): %s" % summary(olds))
    print("new/old of the medians: %.3f" % (statistics.median(news) / statistics.median(olds)))
    print("new/old per round (min / median / max): %s" % summary(ratios))


if __name__ == "__main__":
    main()
