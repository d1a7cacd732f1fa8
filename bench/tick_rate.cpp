// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

// How many timeouts a second a 1 ms timer delivers here: the window's
// PeriodicTimer against a precise QTimer, each running alone for a while.
// Prints one line per timer and a JSON line. Runs on every platform the
// program is built for (on Windows, under Wine too).
//
//   kavrelotin-tick-rate [SECONDS]

#include "periodictimer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <cstdio>

namespace {

template<typename Timer>
double timeoutsPerSecond(Timer &timer, int milliseconds)
{
    qint64 timeouts = 0;
    QObject::connect(&timer, &Timer::timeout, [&timeouts] { ++timeouts; });
    timer.setInterval(1);
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QElapsedTimer elapsed;
    elapsed.start();
    deadline.start(milliseconds);
    timer.start();
    loop.exec();
    timer.stop();
    return double(timeouts) * 1000.0 / double(elapsed.elapsed());
}

} // namespace

int main(int argc, char *argv[])
{
    const QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 5;

    PeriodicTimer periodic;
    const double periodicRate = timeoutsPerSecond(periodic, seconds * 1000);
    QTimer precise;
    precise.setTimerType(Qt::PreciseTimer);
    const double preciseRate = timeoutsPerSecond(precise, seconds * 1000);

    std::printf("PeriodicTimer (%s): %.0f timeouts/s\n",
                periodic.keepsPhase() ? "kernel timer" : "QTimer fallback", periodicRate);
    std::printf("precise QTimer: %.0f timeouts/s\n", preciseRate);
    std::printf("{\"periodic\": %.1f, \"periodic_keeps_phase\": %s, \"qtimer\": %.1f}\n", periodicRate,
                periodic.keepsPhase() ? "true" : "false", preciseRate);
    return 0;
}
