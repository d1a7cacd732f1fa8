// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

// The floor under any 1 ms ticking program here: a bare loop on a periodic
// 1 ms timerfd that reads the local wall clock once per wake-up, as the
// stopwatch's tick does, and nothing else. No Qt, no event loop.
//
//   kavrelotin-bare-timer SECONDS
//
// Like the probe, it prints "measuring" as the measured stretch begins, then
// one JSON line with the same figures.

#include <sys/resource.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

double monotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Usage
{
    double cpuMs;
    long contextSwitches;
};

Usage usageNow()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return {ms(usage.ru_utime) + ms(usage.ru_stime), usage.ru_nvcsw + usage.ru_nivcsw};
}

} // namespace

// main's parameters are the ones the language gives it.
// cppcheck-suppress constParameter
int main(int argc, char *argv[])
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    const itimerspec schedule{{0, 1'000'000}, {0, 1'000'000}};
    if (timer < 0 || timerfd_settime(timer, 0, &schedule, nullptr) != 0)
        return 1;

    std::printf("measuring\n");
    std::fflush(stdout);
    const Usage before = usageNow();
    const double start = monotonicSeconds();
    long wakeups = 0;
    double now = start;
    while (now - start < seconds) {
        std::uint64_t expirations = 0;
        if (read(timer, &expirations, sizeof expirations) != sizeof expirations)
            return 1;
        timespec utc{};
        clock_gettime(CLOCK_REALTIME, &utc);
        tm local{};
        localtime_r(&utc.tv_sec, &local);
        ++wakeups;
        now = monotonicSeconds();
    }
    const Usage after = usageNow();
    const double elapsed = now - start;
    std::printf("{\"ticks_per_s\": %.1f, \"paints_per_s\": 0, \"cpu_ms_per_s\": %.3f, \"wakeups_per_s\": %.1f, "
                "\"rss_kib\": 0, \"first_paint_ms\": 0}\n",
                double(wakeups) / elapsed, (after.cpuMs - before.cpuMs) / elapsed,
                double(after.contextSwitches - before.contextSwitches) / elapsed);
    close(timer);
    return 0;
}
