// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

// How many timeouts a second a 1 ms timer delivers here: the window's
// PeriodicTimer against a precise QTimer and, on Windows, against two bare
// loops on the same high-resolution waitable timer, without Qt: one that
// waits on the timer, and one that sleeps alertably and counts the timer's
// completion routine, the way the PeriodicTimer is reached there. They take
// turns, for several rounds (the order turned by one each round), so that a
// drifting load falls on all alike. Prints each round, the medians, and a
// JSON line. Runs on every platform the program is built for (on Windows,
// under Wine too).
//
//   kavrelotin-tick-rate [SECONDS [ROUNDS]]

#include "periodictimer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#ifdef Q_OS_WIN
#  include <qt_windows.h>
#endif

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace {

template<typename Timer>
double timeoutsPerSecond(Timer &timer, int milliseconds)
{
    qint64 timeouts = 0;
    const QMetaObject::Connection counting =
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
    QObject::disconnect(counting);
    return double(timeouts) * 1000.0 / double(elapsed.elapsed());
}

#ifdef Q_OS_WIN
// Windows 10 1803's flag, which MinGW-w64's headers lack.
#  ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#    define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#  endif
// The bare loop's completion routine.
void CALLBACK countExpiry(void *expiries, DWORD, DWORD)
{
    ++*static_cast<qint64 *>(expiries);
}

// The floor: a thread that does nothing but wait on a 1 ms high-resolution
// waitable timer, either on the timer itself or, with a completion routine,
// alertably.
enum class Waits { OnTheTimer, ForItsRoutine };
double bareWaitableTimer(int milliseconds, Waits waits)
{
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (!timer)
        return 0;
    LARGE_INTEGER due;
    due.QuadPart = -10'000;
    qint64 expiries = 0;
    if (waits == Waits::OnTheTimer)
        SetWaitableTimer(timer, &due, 1, nullptr, nullptr, FALSE);
    else
        SetWaitableTimer(timer, &due, 1, &countExpiry, &expiries, FALSE);
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < milliseconds) {
        if (waits == Waits::ForItsRoutine)
            SleepEx(100, TRUE);
        else if (WaitForSingleObject(timer, 100) == WAIT_OBJECT_0)
            ++expiries;
    }
    const double rate = double(expiries) * 1000.0 / double(elapsed.elapsed());
    CancelWaitableTimer(timer);
    CloseHandle(timer);
    return rate;
}
#endif

#ifdef Q_OS_WIN
constexpr bool hasBareTimer = true;
#else
// The Linux floor, a bare timerfd loop, is bench/bare_timer.cpp.
constexpr bool hasBareTimer = false;
#endif

enum Row { Bare, BareRoutine, Periodic, Precise, Rows };

double median(std::vector<double> values)
{
    std::ranges::sort(values);
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    const QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 5;
    const int rounds = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 1;
    const int milliseconds = seconds * 1000;

    PeriodicTimer periodic;
    QTimer precise;
    precise.setTimerType(Qt::PreciseTimer);
    constexpr std::array<const char *, Rows> names{"bare waitable timer", "bare completion routine", "PeriodicTimer",
                                                   "precise QTimer"};
    std::array<std::vector<double>, Rows> rates;
    std::vector<double> ratios;
    std::vector<double> routineRatios;
    for (int round = 0; round < rounds; ++round) {
        std::array<double, Rows> measured{};
        for (int turn = 0; turn < Rows; ++turn) {
            const int row = (turn + round) % Rows;
            switch (row) {
            case Bare:
            case BareRoutine:
#ifdef Q_OS_WIN
                measured[row] = bareWaitableTimer(milliseconds, row == Bare ? Waits::OnTheTimer : Waits::ForItsRoutine);
#endif
                break;
            case Periodic:
                measured[Periodic] = timeoutsPerSecond(periodic, milliseconds);
                break;
            case Precise:
                measured[Precise] = timeoutsPerSecond(precise, milliseconds);
                break;
            default:
                Q_UNREACHABLE();
            }
        }
        if (hasBareTimer)
            std::printf("round %d: bare %.0f, bare routine %.0f, ", round + 1, measured[Bare], measured[BareRoutine]);
        else
            std::printf("round %d: ", round + 1);
        std::printf("PeriodicTimer %.0f, precise QTimer %.0f timeouts/s\n", measured[Periodic], measured[Precise]);
        for (int row = 0; row < Rows; ++row)
            rates[row].push_back(measured[row]);
        if (hasBareTimer && measured[Bare] > 0 && measured[BareRoutine] > 0) {
            ratios.push_back(measured[Periodic] / measured[Bare]);
            routineRatios.push_back(measured[Periodic] / measured[BareRoutine]);
        }
    }

    for (int row = 0; row < Rows; ++row) {
        if ((row == Bare || row == BareRoutine) && !hasBareTimer)
            continue;
        std::printf("%s%s: %.0f timeouts/s (median of %d)\n", names[row],
                    row == Periodic ? (periodic.keepsPhase() ? " (kernel timer)" : " (QTimer fallback)") : "",
                    median(rates[row]), rounds);
    }
    const double ratio = ratios.empty() ? 0 : median(ratios);
    const double routineRatio = routineRatios.empty() ? 0 : median(routineRatios);
    if (!ratios.empty()) {
        std::printf("PeriodicTimer / bare: %.3f (median of the rounds' ratios)\n", ratio);
        std::printf("PeriodicTimer / bare routine: %.3f (likewise)\n", routineRatio);
    }
    // Where there is no bare timer here, its figures are null, not zero.
    const QByteArray bare = hasBareTimer ? QByteArray::number(median(rates[Bare]), 'f', 1) : "null";
    const QByteArray bareRoutine = hasBareTimer ? QByteArray::number(median(rates[BareRoutine]), 'f', 1) : "null";
    const QByteArray perBare = hasBareTimer ? QByteArray::number(ratio, 'f', 3) : "null";
    const QByteArray perBareRoutine = hasBareTimer ? QByteArray::number(routineRatio, 'f', 3) : "null";
    std::printf("{\"bare\": %s, \"bare_routine\": %s, \"periodic\": %.1f, \"periodic_keeps_phase\": %s, "
                "\"qtimer\": %.1f, \"periodic_per_bare\": %s, \"periodic_per_bare_routine\": %s}\n",
                bare.constData(), bareRoutine.constData(), median(rates[Periodic]),
                periodic.keepsPhase() ? "true" : "false", median(rates[Precise]), perBare.constData(),
                perBareRoutine.constData());
    return 0;
}
