#!/usr/bin/env python3
# Copyright (C) 2026 The Kavrelotin developers.
# SPDX-License-Identifier: MIT
"""Measures the stopwatch against its yardsticks on a virtual X server and
prints a table and one JSON line.

Usage: dbus-run-session -- python3 bench/run.py --build BUILD_DIR [--seconds S] [--rounds N] [--runs N]
"""

import argparse
import json
import os
import random
import select
import statistics
import subprocess
import time

from realwindow import AccessibilityBus, ProgramWindow, XServer, milliseconds, session_environment
from wayland import WaylandSession, WestonSession
import wine_window


def cpu_ns(pid):
    """CPU time a process has used, in ns (from the scheduler's own count)."""
    with open(f"/proc/{pid}/schedstat") as schedstat:
        return int(schedstat.read().split()[0])


def read_line(process, timeout):
    """The next line the process prints, within timeout seconds."""
    ready, _, _ = select.select([process.stdout], [], [], timeout)
    if not ready:
        process.kill()
        raise TimeoutError("the probe printed nothing in time")
    return process.stdout.readline()


def probe(build, server, mode, phase, seconds):
    """Runs the probe once (or, for mode "bare", the bare timer loop);
    returns its figures plus the display server's CPU."""
    exec_ns = time.monotonic_ns()
    if mode == "bare":
        command = [os.path.join(build, "bench", "kavrelotin-bare-timer"), str(seconds)]
    else:
        command = [os.path.join(build, "bench", "kavrelotin-probe"), mode, phase, str(seconds), str(exec_ns)]
    process = subprocess.Popen(command,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                               env=session_environment(server, {"LC_ALL": "C.UTF-8"}))
    line = read_line(process, 30)
    assert line.strip() == "measuring", line
    x_start, wall_start = cpu_ns(server.server_pid), time.monotonic()
    result = json.loads(read_line(process, seconds + 30))
    x_end, wall_end = cpu_ns(server.server_pid), time.monotonic()
    process.wait(timeout=30)
    result["x_cpu_ms_per_s"] = (x_end - x_start) / 1e6 / (wall_end - wall_start)
    result["total_cpu_ms_per_s"] = result["cpu_ms_per_s"] + result["x_cpu_ms_per_s"]
    return result


def interleaved_probes(build, server, runs, seconds, rounds):
    """Every run once a round, the order turned by one each round, so that
    the machine's drifting load falls on all of them alike. Returns each
    run's rounds in order."""
    names = list(runs)
    results = {name: [] for name in names}
    for round_index in range(rounds):
        turn = round_index % len(names)
        for name in names[turn:] + names[:turn]:
            mode, phase = runs[name]
            results[name].append(probe(build, server, mode, phase, seconds))
    return results


def median_run(rounds):
    """The run with the median total CPU: single runs on a shared machine
    vary by ten per cent and more."""
    ordered = sorted(rounds, key=lambda run: run["total_cpu_ms_per_s"])
    median = dict(ordered[len(ordered) // 2])
    median["rounds"] = len(rounds)
    return median


def paired_ratio(numerators, denominators, measure=lambda run: run["total_cpu_ms_per_s"]):
    """The median of the ratios of runs made in the same round."""
    return statistics.median(measure(a) / measure(b) for a, b in zip(numerators, denominators))


def wayland_runs(build, seconds, rounds):
    """The window on a headless sway: stopped, counting and the frame floor
    at 60 Hz, side by side, and counting at output rates of 30 and 144 Hz."""
    results = {}
    for hertz in (30, 60, 144):
        with WaylandSession(refresh=hertz) as session:
            runs = {f"wayland_counting_{hertz}hz": ("window", "counting")}
            if hertz == 60:
                runs.update(wayland_stopped_60hz=("window", "stopped"),
                            wayland_frame_floor_60hz=("frame-floor", "counting"))
            results.update(interleaved_probes(build, session, runs, seconds, rounds))
    # A compositor that leaves the decorations to the client: Qt's title
    # bar, and with it Qt's EGL set-up, stay there.
    with WestonSession() as session:
        results.update(interleaved_probes(build, session, {"weston_stopped": ("window", "stopped")}, seconds, rounds))
    return results


def windows_tick_rate(windows_build, seconds):
    """The 1 ms timers of the Windows build, under Wine. A new Wine session
    starts its own services for some seconds, which halve the rate meanwhile:
    a first run settles the session, and the measured one follows within the
    seconds the Wine server waits before it exits."""
    command = [os.path.join(windows_build, "tests", "wine-run"),
               os.path.join(windows_build, "kavrelotin-tick-rate.exe")]
    subprocess.run([*command, "5"], capture_output=True, check=True)
    output = subprocess.run([*command, str(int(seconds)), "3"], capture_output=True, text=True, check=True).stdout
    return json.loads(output.strip().splitlines()[-1])


def tick_path(build):
    """The micro-benchmarks: ns and heap allocations per tick."""
    program = os.path.join(build, "bench", "kavrelotin-tick-path")
    output = subprocess.run([program, "--benchmark_format=json", "--benchmark_min_time=0.5"],
                            capture_output=True, text=True, check=True).stdout
    return {b["name"]: {"ns": b["real_time"], "allocs_per_tick": b["allocs_per_tick"]}
            for b in json.loads(output)["benchmarks"]}


def accuracy(build, server, runs):
    """Start and Stop through real X events on the real program: how far the
    frozen display is from the interval measured around the events."""
    app = ProgramWindow(server, os.path.join(build, "source", "kavrelotin"), env={"LC_ALL": "C.UTF-8"})
    deviations = []
    try:
        generator = random.Random(1)
        for _ in range(runs):
            start = app.click(app.start)
            time.sleep(generator.uniform(0.05, 0.4))
            stop = app.click(app.stop)
            shown = milliseconds(app.settled_text(0.03))
            middle = ((stop[0] + stop[1]) - (start[0] + start[1])) / 2 * 1000
            deviations.append(shown - middle)
            # The count is zeroed by the first tick after Reset; a Start
            # handled before that tick would resume the frozen count.
            app.click(app.reset)
            time.sleep(0.02)
    finally:
        app.close()
    magnitudes = [abs(d) for d in deviations]
    return {"runs": runs, "median_abs_ms": statistics.median(magnitudes), "worst_abs_ms": max(magnitudes),
            "mean_ms": statistics.mean(deviations)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--seconds", type=float, default=5)
    parser.add_argument("--runs", type=int, default=40)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--windows-build",
                        help="also the tick rate of this Windows build, and its window stopped, under Wine")
    args = parser.parse_args()

    with AccessibilityBus(), XServer() as server:
        runs = {
            "bare_timer": ("bare", "stopped"),
            "idle_timer": ("idle-timer", "stopped"),
            "idle_periodic": ("idle-periodic", "stopped"),
            "plain_counting": ("plain", "counting"),
            "window_stopped": ("window", "stopped"),
            "window_counting": ("window", "counting"),
            "frame_floor": ("frame-floor", "counting"),
        }
        rounds = interleaved_probes(args.build, server, runs, args.seconds, args.rounds)
        tick_figures = tick_path(args.build)
        accuracy_figures = accuracy(args.build, server, args.runs)
        if args.windows_build:
            windows_stopped = wine_window.stopped_windows(server, [args.windows_build], args.seconds, 3)[args.windows_build]
    rounds.update(wayland_runs(args.build, args.seconds, args.rounds))
    figures = {name: median_run(runs) for name, runs in rounds.items()}
    figures["tick_path"] = tick_figures
    figures["accuracy"] = accuracy_figures
    if args.windows_build:
        figures["windows_tick_rate"] = windows_tick_rate(args.windows_build, args.seconds)
        figures["windows_window_stopped"] = windows_stopped

    idle, plain = figures["idle_timer"], figures["plain_counting"]
    stopped, counting = figures["window_stopped"], figures["window_counting"]
    ticks = figures["tick_path"]
    wayland_stopped = figures["wayland_stopped_60hz"]

    def per_wakeup(run):
        return run["cpu_ms_per_s"] / run["wakeups_per_s"]

    figures["ratios"] = {
        "counting_cpu_vs_plain": paired_ratio(rounds["window_counting"], rounds["plain_counting"]),
        "counting_cpu_vs_stopped": paired_ratio(rounds["window_counting"], rounds["window_stopped"]),
        "wayland_counting_cpu_vs_stopped": paired_ratio(rounds["wayland_counting_60hz"],
                                                        rounds["wayland_stopped_60hz"]),
        # What an empty repaint of the last digits' place costs, once a frame,
        # against the stopped window: the least counting ÷ stopped can be.
        "frame_floor_vs_stopped": paired_ratio(rounds["frame_floor"], rounds["window_stopped"]),
        "wayland_frame_floor_vs_stopped": paired_ratio(rounds["wayland_frame_floor_60hz"],
                                                       rounds["wayland_stopped_60hz"]),
        "stopped_cpu_vs_idle_timer": paired_ratio(rounds["window_stopped"], rounds["idle_timer"]),
        # CPU per wake-up: the stopped window against the bare timer loop.
        "stopped_per_wakeup_vs_bare": paired_ratio(rounds["window_stopped"], rounds["bare_timer"], per_wakeup),
        "window_tick_vs_plain_tick": ticks["WindowTick/counting"]["ns"] / ticks["PlainTick"]["ns"],
    }

    def row(name, figure):
        return (f"| {name:<28} | {figure['ticks_per_s']:7.0f} | {figure['paints_per_s']:6.0f} "
                f"| {figure['cpu_ms_per_s'] / 10:6.2f} % | {figure['x_cpu_ms_per_s'] / 10:6.2f} % "
                f"| {figure['wakeups_per_s']:7.0f} | {figure['rss_kib'] / 1024:5.1f} MiB "
                f"| {figure['first_paint_ms']:6.1f} ms |")

    print(f"Each row: the median of {args.rounds} runs of {args.seconds:g} s, one a round; ratios: the median of"
          " the ratios within a round.")
    print(f"Screen refresh rate: {counting['refresh_hz']:.0f} Hz; timer keeps its phase: {counting['keeps_phase']}")
    print("| run                          | ticks/s | paints/s | app CPU | server CPU | wake-ups/s | resident | first frame |")
    print("|---|---|---|---|---|---|---|---|")
    print(row("bare timerfd loop, no Qt", figures["bare_timer"]))
    print(row("bare window, idle 1 ms QTimer", idle))
    print(row("same, idle PeriodicTimer", figures["idle_periodic"]))
    print(row("plain repaint every tick", plain))
    print(row("stopwatch, stopped", stopped))
    print(row("stopwatch, counting", counting))
    print(row("frame floor: empty repaint", figures["frame_floor"]))
    print(row("Wayland (sway), stopped", wayland_stopped))
    print(row("Wayland (weston), stopped", figures["weston_stopped"]))
    print(row("Wayland, frame floor, 60 Hz", figures["wayland_frame_floor_60hz"]))
    for hertz in (30, 60, 144):
        print(row(f"Wayland, counting, {hertz} Hz", figures[f"wayland_counting_{hertz}hz"]))
    print()
    print("| screen | repaints/s counting | ÷ refresh rate | CPU per repaint (app + server) |")
    print("|---|---|---|---|")
    for name, figure, hertz in [("Xvfb", counting, counting["refresh_hz"])] + [
            (f"sway {h} Hz", figures[f"wayland_counting_{h}hz"], h) for h in (30, 60, 144)]:
        extra = figure["total_cpu_ms_per_s"] - (stopped if name == "Xvfb" else wayland_stopped)["total_cpu_ms_per_s"]
        print(f"| {name} | {figure['paints_per_s']:.1f} | {figure['paints_per_s'] / hertz:.3f} "
              f"| {extra / figure['paints_per_s'] * 1000:.0f} µs |")
    print()
    print("| display server | resident | first frame |")
    print("|---|---|---|")
    for name, figure in (("X11 (Xvfb)", stopped), ("Wayland, sway (decorates windows)", wayland_stopped),
                         ("Wayland, weston (leaves them to Qt)", figures["weston_stopped"])):
        print(f"| {name} | {figure['rss_kib'] / 1024:.1f} MiB | {figure['first_paint_ms']:.0f} ms |")
    print()
    print("| tick path | ns per tick | heap allocations per tick |")
    print("|---|---|---|")
    for name, figure in ticks.items():
        print(f"| {name} | {figure['ns']:.0f} | {figure['allocs_per_tick']:.6f} |")
    print()
    a = figures["accuracy"]
    print(f"Accuracy over {a['runs']} real Start/Stop pairs: frozen display vs measured interval, "
          f"median |difference| {a['median_abs_ms']:.2f} ms, worst {a['worst_abs_ms']:.2f} ms, "
          f"mean {a['mean_ms']:+.2f} ms")
    r = figures["ratios"]
    print(f"Stopped, CPU per wake-up ÷ the bare timerfd loop's: {r['stopped_per_wakeup_vs_bare']:.2f}")
    print(f"Counting ÷ stopped (app + display server): X11 {r['counting_cpu_vs_stopped']:.2f}, "
          f"Wayland {r['wayland_counting_cpu_vs_stopped']:.2f}")
    print(f"Frame floor ÷ stopped: X11 {r['frame_floor_vs_stopped']:.2f}, "
          f"Wayland {r['wayland_frame_floor_vs_stopped']:.2f}")
    if "windows_tick_rate" in figures:
        w = figures["windows_tick_rate"]
        print(f"Windows build under Wine, medians of three alternating rounds: bare waitable timer "
              f"{w['bare']:.0f} timeouts/s, its bare completion routine {w['bare_routine']:.0f}, PeriodicTimer "
              f"{w['periodic']:.0f} (kernel timer: {w['periodic_keeps_phase']}; {w['periodic_per_bare']:.3f} of "
              f"the bare timer), precise QTimer {w['qtimer']:.0f}")
        print(f"Windows window stopped under Wine: {wine_window.summary(figures['windows_window_stopped'])}")
    print(f"Counting CPU (app + X) vs plain repaint: {r['counting_cpu_vs_plain']:.3f}; "
          f"stopped CPU vs idle-timer floor: {r['stopped_cpu_vs_idle_timer']:.3f}; "
          f"tick path vs plain tick: {r['window_tick_vs_plain_tick']:.3f}")
    print(json.dumps(figures, sort_keys=True))


if __name__ == "__main__":
    main()
