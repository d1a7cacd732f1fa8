#!/usr/bin/env python3
# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
"""What the Windows build's window costs under Wine while stopped: its CPU,
the Wine server's, and its threads' context switches (its wake-ups, counted
as bench/run counts them on Linux), read from /proc while the window stands
on a virtual X server. Several builds take turns, round after round, in one
settled Wine session.

Usage: PYTHONPATH=tests/e2e /usr/bin/python3 bench/wine_window.py WINDOWS_BUILD... [--seconds S] [--rounds N]
"""

import argparse
import glob
import json
import os
import statistics
import subprocess
import time

from realwindow import TITLE, XServer, session_environment, wait_until


def threads_of(pid):
    """CPU in ns and context switches of each of the process's threads."""
    figures = {}
    for task in glob.glob(f"/proc/{pid}/task/*"):
        try:
            with open(f"{task}/schedstat") as schedstat:
                cpu = int(schedstat.read().split()[0])
            with open(f"{task}/status") as status:
                switches = sum(int(line.split()[1]) for line in status
                               if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")))
        except (FileNotFoundError, ProcessLookupError):
            continue
        figures[os.path.basename(task)] = (cpu, switches)
    return figures


def program_pid(name):
    """The Linux process Wine runs the program in, by its name."""
    found = subprocess.run(["pgrep", "-x", name], capture_output=True, text=True).stdout.split()
    return int(found[0]) if len(found) == 1 else None


def wineserver_pid():
    found = subprocess.run(["pgrep", "-x", "wineserver64"], capture_output=True, text=True).stdout.split()
    if len(found) != 1:
        found = subprocess.run(["pgrep", "-x", "wineserver"], capture_output=True, text=True).stdout.split()
    return int(found[0])


def measure(server, build, seconds):
    """One run of the build's kavrelotin.exe, left stopped."""
    wine_run = os.path.join(build, "tests", "wine-run")
    process = subprocess.Popen([wine_run, os.path.join(build, "kavrelotin.exe")], env=session_environment(server),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_until(lambda: server.find_window(None, TITLE), timeout=60, what="the window")
        pid = wait_until(lambda: program_pid("kavrelotin.exe"), timeout=10, what="its process")
        # The start's own work (fonts, the first frames) is over by then.
        time.sleep(2)
        wineserver = wineserver_pid()
        before, server_before, start = threads_of(pid), threads_of(wineserver), time.monotonic()
        time.sleep(seconds)
        after, server_after, end = threads_of(pid), threads_of(wineserver), time.monotonic()
    finally:
        process.kill()
        process.wait(timeout=30)
    elapsed = end - start

    def delta(first, second, index):
        return sum(second[tid][index] - first[tid][index] for tid in second if tid in first)

    app_ms = delta(before, after, 0) / 1e6 / elapsed
    server_ms = delta(server_before, server_after, 0) / 1e6 / elapsed
    switches = delta(before, after, 1) / elapsed
    main_switches = (after[str(pid)][1] - before[str(pid)][1]) / elapsed
    return {"app_cpu_ms_per_s": app_ms, "wineserver_cpu_ms_per_s": server_ms, "wakeups_per_s": switches,
            "gui_thread_wakeups_per_s": main_switches,
            "cpu_us_per_wakeup": (app_ms + server_ms) * 1000 / switches}


def summary(figure):
    """One build's figures in a line."""
    return (f"app {figure['app_cpu_ms_per_s']:.1f} ms/s, Wine server {figure['wineserver_cpu_ms_per_s']:.1f} ms/s, "
            f"{figure['wakeups_per_s']:.0f} wake-ups/s ({figure['gui_thread_wakeups_per_s']:.0f} on the GUI thread), "
            f"{figure['cpu_us_per_wakeup']:.1f} µs per wake-up")


def stopped_windows(server, builds, seconds, rounds):
    """Each build's window, stopped, in turns: the medians of each figure."""
    environment = session_environment(server)
    wine_run = os.path.join(builds[0], "tests", "wine-run")
    subprocess.run([wine_run, "--idle"], env=environment, check=True, timeout=120)
    subprocess.run([wine_run, "--settled"], env=environment, check=True, timeout=120)
    # The session lives on between the runs as long as one follows within
    # ten seconds of the last.
    runs = {build: [] for build in builds}
    for round_number in range(rounds):
        order = builds[round_number % len(builds):] + builds[:round_number % len(builds)]
        for build in order:
            runs[build].append(measure(server, build, seconds))
    return {build: {key: statistics.median(run[key] for run in runs[build]) for key in runs[build][0]}
            for build in builds}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("builds", nargs="+")
    parser.add_argument("--seconds", type=float, default=5)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    with XServer() as server:
        figures = stopped_windows(server, args.builds, args.seconds, args.rounds)
    for build, figure in figures.items():
        print(f"{build}: {summary(figure)}")
    print(json.dumps(figures, sort_keys=True))


if __name__ == "__main__":
    main()
