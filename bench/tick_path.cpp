// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

// The tick path alone, as the window runs it a thousand times a second:
// reading the clock, the subtraction, formatting and assigning the text.
// Each benchmark also reports the heap allocations per tick.

#include "clock.h"
#include "days.h"
#include "elapsedtext.h"
#include "main.h"
#include "periodictimer.h"
#include "stopwatch.h"
#include "localclock.h"
#include "systemtimeseparator.h"
#include "tlcdnumber.h"

#include <QtCore/QDateTime>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLCDNumber>
#include <QtWidgets/QPushButton>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>

// Every heap allocation in the process goes through malloc, Qt's containers
// included; counting them here needs a counter outside any object.
namespace {
std::atomic<long> heapAllocations{0};
}

// The C library's own entry points, which the replacements below forward to.
extern "C" {
void *__libc_malloc(std::size_t size);              // NOLINT(bugprone-reserved-identifier)
void *__libc_calloc(std::size_t nmemb, std::size_t size); // NOLINT(bugprone-reserved-identifier)
void *__libc_realloc(void *ptr, std::size_t size);  // NOLINT(bugprone-reserved-identifier)

void *malloc(std::size_t size)
{
    heapAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

void *calloc(std::size_t nmemb, std::size_t size)
{
    heapAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(nmemb, size);
}

void *realloc(void *ptr, std::size_t size)
{
    heapAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(ptr, size);
}
}

namespace {

// Runs a benchmark body and reports its allocations per iteration.
template<typename Body>
void measure(benchmark::State &state, Body body)
{
    const long before = heapAllocations.load();
    for (auto _ : state)
        body();
    state.counters["allocs_per_tick"] = double(heapAllocations.load() - before) / double(state.iterations());
}

void LocalClockReading(benchmark::State &state)
{
    const LocalClock clock;
    measure(state, [&] { benchmark::DoNotOptimize(clock.now()); });
}
BENCHMARK(LocalClockReading);

void QDateTimeClockReading(benchmark::State &state)
{
    measure(state, [] {
        const QDateTime now = QDateTime::currentDateTime();
        const QDate date = now.date();
        benchmark::DoNotOptimize(
                Clock::toDays({date.year(), date.month(), date.day()}, now.time().msecsSinceStartOfDay()));
    });
}
BENCHMARK(QDateTimeClockReading);

void Formatting(benchmark::State &state)
{
    ElapsedText text;
    double days = 0.0;
    measure(state, [&] {
        days += 1.0 / double(millisecondsPerDay);
        benchmark::DoNotOptimize(text.format(days).data());
    });
}
BENCHMARK(Formatting);

// The window's tick, delivered through its timer's signal as the event loop
// delivers it, stopped and counting.
void WindowTick(benchmark::State &state, bool counting)
{
    const LocalClock clock;
    TForm1 form(clock, TimeSeparator::system());
    auto *timer = form.findChild<PeriodicTimer *>(QStringLiteral("Timer1"));
    timer->stop();
    if (counting)
        form.findChild<QPushButton *>(QStringLiteral("Button1"))->click();
    emit timer->timeout();
    measure(state, [&] { emit timer->timeout(); });
}
BENCHMARK_CAPTURE(WindowTick, stopped, false);
BENCHMARK_CAPTURE(WindowTick, counting, true);

// The plain way: the time from QDateTime, formatted by pattern and handed to
// a QLCDNumber on every tick.
void PlainTick(benchmark::State &state)
{
    QLCDNumber lcd(9);
    lcd.setSmallDecimalPoint(true);
    measure(state, [&] { lcd.display(QTime::currentTime().toString(QStringLiteral("mm:ss.zzz"))); });
}
BENCHMARK(PlainTick);

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
