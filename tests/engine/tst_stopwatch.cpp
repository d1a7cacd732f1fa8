// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "fakeclock.h"
#include "stopwatch.h"

#include <QtTest/QTest>

#include <cmath>

namespace {

// A stopwatch on a hand-set clock; ticks run only when the test says so.
struct StopwatchOnAFakeClock
{
    explicit StopwatchOnAFakeClock(qint64 start = anAfternoon) : clock(start) {}

    void tickAt(qint64 milliseconds)
    {
        clock.setMilliseconds(milliseconds);
        stopwatch.tick();
    }
    void tickAfter(qint64 milliseconds) { tickAt(clock.milliseconds() + milliseconds); }
    // A tick, then Start: a count from zero.
    void startCounting()
    {
        stopwatch.tick();
        stopwatch.start();
    }

    // Current in milliseconds; while counting, that is the elapsed time.
    qint64 current() const
    {
        return std::llround(stopwatch.elapsedDays() * double(millisecondsPerDay));
    }

    FakeClock clock;
    Stopwatch stopwatch{clock};
};

} // namespace

// A click on one of the buttons, for tables of click sequences.
enum class Click { Start, Stop, Reset };
using Clicks = QList<Click>;
Q_DECLARE_METATYPE(Clicks)

// What a person at the stopwatch does: click a button, or let time pass with
// a tick at the end of it, or without one (events that wait in the queue).
enum class Step { Start, Stop, Reset, Tick, Wait };
using Steps = QList<Step>;
Q_DECLARE_METATYPE(Steps)

namespace {

QString describe(const Steps &steps)
{
    static constexpr const char *names[] = {"Start", "Stop", "Reset", "tick", "wait"};
    QStringList words;
    for (const Step step : steps)
        words << QLatin1String(names[static_cast<int>(step)]);
    return words.isEmpty() ? QStringLiteral("nothing") : words.join(QLatin1String(", "));
}

// The stopwatch a person expects, kept as a total and the moment the running
// spell began. A click takes effect at the last tick, as the real one does.
struct ExpectedStopwatch
{
    void start()
    {
        if (!running) {
            running = true;
            spellStart = lastTick;
        }
    }
    void toggle()
    {
        if (running) {
            total += lastTick - spellStart;
            running = false;
        } else {
            start();
        }
    }
    void reset()
    {
        if (!running)
            total = 0;
    }
    qint64 elapsedAt(qint64 reading) const { return running ? total + reading - spellStart : total; }

    qint64 lastTick = 0;
    bool running = false;
    qint64 total = 0;
    qint64 spellStart = 0;
};

// Runs the steps on a stopwatch and on the model; says where they first
// differ, or nothing. A final Start shows the count the steps left behind.
QString firstDifferenceFromExpected(const Steps &steps)
{
    StopwatchOnAFakeClock fixture;
    ExpectedStopwatch expected{fixture.clock.milliseconds()};
    const auto difference = [&](const char *what, qint64 real, qint64 wanted) {
        if (real == wanted)
            return QString();
        return QStringLiteral("after %1: %2 %3, expected %4").arg(describe(steps), QLatin1String(what)).arg(real).arg(wanted);
    };
    for (qsizetype position = 0; position < steps.size(); ++position) {
        const qint64 duration = 1'000 * (position + 1) + 7;
        switch (steps[position]) {
        case Step::Start:
            fixture.stopwatch.start();
            expected.start();
            break;
        case Step::Stop:
            fixture.stopwatch.toggle();
            expected.toggle();
            break;
        case Step::Reset:
            fixture.stopwatch.reset();
            expected.reset();
            break;
        case Step::Tick:
            fixture.tickAfter(duration);
            expected.lastTick = fixture.clock.milliseconds();
            if (expected.running && fixture.current() != expected.elapsedAt(expected.lastTick))
                return difference("the count is", fixture.current(), expected.elapsedAt(expected.lastTick));
            break;
        case Step::Wait:
            fixture.clock.advance(duration - 5);
            break;
        }
        if (fixture.stopwatch.isRunning() != expected.running)
            return difference("running is", fixture.stopwatch.isRunning(), expected.running);
    }
    fixture.stopwatch.start();
    expected.start();
    fixture.tickAfter(3);
    return difference("then Start counts", fixture.current(), expected.elapsedAt(fixture.clock.milliseconds()));
}

} // namespace

class tst_Stopwatch : public QObject
{
    Q_OBJECT

private slots:
    void startsStoppedAtZero();
    void countsFromZero_data();
    void countsFromZero();
    void startTakesTheLastTickNotTheClick();
    void stopAndResumeContinueTheCount_data();
    void stopAndResumeContinueTheCount();
    void startOrResetWhileCountingChangesNothing_data();
    void startOrResetWhileCountingChangesNothing();
    void restartAfterResetCountsFromZero_data();
    void restartAfterResetCountsFromZero();
    void switchesWithoutATickBetween_data();
    void switchesWithoutATickBetween();
    void aZeroedCountStaysZeroThroughQuickClicks();
    void everyShortSequenceCountsAsExpected_data();
    void everyShortSequenceCountsAsExpected();
    void clockChangesMoveTheCount_data();
    void clockChangesMoveTheCount();
    void longRunsKeepEveryMillisecond_data();
    void longRunsKeepEveryMillisecond();
};

void tst_Stopwatch::startsStoppedAtZero()
{
    StopwatchOnAFakeClock fixture;
    QVERIFY(!fixture.stopwatch.isRunning());
    QCOMPARE(fixture.stopwatch.elapsedDays(), 0.0);
}

// A first start behaves like a resume from a frozen zero, wherever the clock
// stands and however long the count runs.
void tst_Stopwatch::countsFromZero_data()
{
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("duration");

    constexpr qint64 day = millisecondsPerDay;
    QTest::newRow("one millisecond") << anAfternoon << qint64(1);
    QTest::newRow("an hour and more") << anAfternoon << qint64(3'723'004);
    QTest::newRow("across midnight") << 46'376 * day - 1'500 << qint64(3'000);
    QTest::newRow("a week") << anAfternoon << 7 * day + 1;
    QTest::newRow("near the clock's origin") << qint64(0) << qint64(59'999);
    QTest::newRow("far in the future") << 2'900'000 * day + 123 << qint64(61'001);
}

void tst_Stopwatch::countsFromZero()
{
    QFETCH(qint64, start);
    QFETCH(qint64, duration);

    StopwatchOnAFakeClock fixture(start);
    fixture.startCounting();
    QVERIFY(fixture.stopwatch.isRunning());
    fixture.tickAfter(duration);
    QCOMPARE(fixture.current(), duration);
}

void tst_Stopwatch::startTakesTheLastTickNotTheClick()
{
    StopwatchOnAFakeClock fixture;
    fixture.stopwatch.tick();
    fixture.clock.advance(7); // the click comes 7 ms after the last tick
    QVERIFY(fixture.stopwatch.start());
    fixture.tickAfter(3);
    QCOMPARE(fixture.current(), 10);
    QVERIFY2(!fixture.stopwatch.start(), "Start while counting switches nothing");

    // Likewise a stop keeps the value of the last tick.
    fixture.tickAfter(90);
    fixture.clock.advance(5);
    QVERIFY(fixture.stopwatch.toggle());
    fixture.tickAfter(1'000);
    QVERIFY(fixture.stopwatch.start());
    fixture.tickAfter(1);
    QCOMPARE(fixture.current(), 101);
}

// Three counting spells separated by pauses, resumed with Start or Stop: the
// count is the sum of the spells as the ticks saw them, and nothing while
// paused.
void tst_Stopwatch::stopAndResumeContinueTheCount_data()
{
    QTest::addColumn<bool>("resumeWithStop");
    QTest::newRow("resume with Start") << false;
    QTest::newRow("resume with Stop") << true;
}

void tst_Stopwatch::stopAndResumeContinueTheCount()
{
    QFETCH(bool, resumeWithStop);

    StopwatchOnAFakeClock fixture;
    fixture.startCounting();
    qint64 counted = 0;
    const qint64 spells[] = {1'500, 58'499, 1};
    for (const qint64 spell : spells) {
        fixture.tickAfter(spell);
        counted += spell;
        QCOMPARE(fixture.current(), counted);

        fixture.stopwatch.toggle();
        QVERIFY(!fixture.stopwatch.isRunning());
        for (const qint64 pause : {1, 250, 4'000})
            fixture.tickAfter(pause);

        if (resumeWithStop)
            fixture.stopwatch.toggle();
        else
            fixture.stopwatch.start();
        QVERIFY(fixture.stopwatch.isRunning());
    }
    fixture.tickAfter(0);
    QCOMPARE(fixture.current(), 60'000);
}

// Start and Reset while counting are ignored: the count goes on untouched.
void tst_Stopwatch::startOrResetWhileCountingChangesNothing_data()
{
    QTest::addColumn<bool>("reset");
    QTest::newRow("Start") << false;
    QTest::newRow("Reset") << true;
}

void tst_Stopwatch::startOrResetWhileCountingChangesNothing()
{
    QFETCH(bool, reset);

    StopwatchOnAFakeClock fixture;
    fixture.startCounting();
    fixture.tickAfter(400);
    if (reset)
        QVERIFY(!fixture.stopwatch.reset());
    else
        QVERIFY(!fixture.stopwatch.start());
    QCOMPARE(fixture.current(), 400);
    QVERIFY(fixture.stopwatch.isRunning());
    fixture.tickAfter(600);
    QCOMPARE(fixture.current(), 1'000);
}

// After Reset a restart counts from zero, whether or not a tick came
// between: a start takes the last tick's reading as its zero.
void tst_Stopwatch::restartAfterResetCountsFromZero_data()
{
    QTest::addColumn<bool>("tickBeforeRestart");
    QTest::addColumn<bool>("restartWithStop");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("tick, then Start") << true << false << qint64(20);
    QTest::newRow("tick, then Stop") << true << true << qint64(20);
    QTest::newRow("Start before any tick") << false << false << qint64(40);
    QTest::newRow("Stop before any tick") << false << true << qint64(40);
}

void tst_Stopwatch::restartAfterResetCountsFromZero()
{
    QFETCH(bool, tickBeforeRestart);
    QFETCH(bool, restartWithStop);
    QFETCH(qint64, expected);

    StopwatchOnAFakeClock fixture;
    fixture.startCounting();
    fixture.tickAfter(5'000);
    fixture.stopwatch.toggle();
    fixture.tickAfter(30'000);

    QVERIFY(fixture.stopwatch.reset());
    QVERIFY(!fixture.stopwatch.isRunning());
    if (tickBeforeRestart)
        fixture.tickAfter(20);
    else
        fixture.clock.advance(20);

    if (restartWithStop)
        fixture.stopwatch.toggle();
    else
        fixture.stopwatch.start();
    fixture.tickAfter(20);
    QCOMPARE(fixture.current(), expected);
}

// Clicks that reach the stopwatch with no tick between them (two events
// handled in one pass of the event loop) still take the value of the last
// tick: the count neither jumps nor turns into a clock reading.
void tst_Stopwatch::switchesWithoutATickBetween_data()
{
    QTest::addColumn<Clicks>("clicks");
    QTest::addColumn<bool>("running");
    QTest::addColumn<qint64>("expected");

    // Counting for 1.5 s when the clicks come, then 0.25 s to the next tick.
    using enum Click;
    QTest::newRow("Stop, Stop") << Clicks{Stop, Stop} << true << qint64(1'750);
    QTest::newRow("Stop, Start") << Clicks{Stop, Start} << true << qint64(1'750);
    QTest::newRow("Stop, Stop, Stop") << Clicks{Stop, Stop, Stop} << false << qint64(1'500);
    QTest::newRow("Stop, Reset, Start counts from zero") << Clicks{Stop, Reset, Start} << true << qint64(250);
    QTest::newRow("Stop, Stop, Stop, Stop") << Clicks{Stop, Stop, Stop, Stop} << true << qint64(1'750);
}

void tst_Stopwatch::switchesWithoutATickBetween()
{
    QFETCH(Clicks, clicks);
    QFETCH(bool, running);
    QFETCH(qint64, expected);

    StopwatchOnAFakeClock fixture;
    fixture.startCounting();
    fixture.tickAfter(1'500);
    for (const Click click : clicks) {
        switch (click) {
        case Click::Start:
            fixture.stopwatch.start();
            break;
        case Click::Stop:
            fixture.stopwatch.toggle();
            break;
        case Click::Reset:
            QVERIFY(fixture.stopwatch.reset());
            break;
        }
    }
    QCOMPARE(fixture.stopwatch.isRunning(), running);
    fixture.tickAfter(250);
    if (!running) {
        fixture.stopwatch.start();
        fixture.tickAfter(0);
    }
    QCOMPARE(fixture.current(), expected);
}

// A count zeroed by a tick after Reset stays zero through quick clicks: a
// Start and a Stop with no tick between them, then a resumed count.
void tst_Stopwatch::aZeroedCountStaysZeroThroughQuickClicks()
{
    StopwatchOnAFakeClock fixture;
    fixture.startCounting();
    fixture.tickAfter(1'500);
    fixture.stopwatch.toggle();
    fixture.tickAfter(10);
    QVERIFY(fixture.stopwatch.reset());
    fixture.tickAfter(10);
    fixture.stopwatch.start();
    fixture.stopwatch.toggle();
    fixture.tickAfter(500);
    fixture.stopwatch.start();
    fixture.tickAfter(7);
    QCOMPARE(fixture.current(), 7);
}

// Every sequence of up to four steps, from each of the stopwatch's states,
// against a plain model of what a person expects: the count shown while it
// runs, and the frozen count a final Start resumes from. Ticks and waits last
// a different time at every position, so a count taken from the wrong moment
// shows.
void tst_Stopwatch::everyShortSequenceCountsAsExpected_data()
{
    QTest::addColumn<Steps>("beginning");

    using enum Step;
    QTest::newRow("new") << Steps{};
    QTest::newRow("counting") << Steps{Tick, Start, Tick};
    QTest::newRow("stopped") << Steps{Tick, Start, Tick, Stop, Tick};
    QTest::newRow("stopped and reset, no tick since") << Steps{Tick, Start, Tick, Stop, Tick, Reset};
    QTest::newRow("stopped and reset, ticked since") << Steps{Tick, Start, Tick, Stop, Tick, Reset, Tick};
}

void tst_Stopwatch::everyShortSequenceCountsAsExpected()
{
    QFETCH(Steps, beginning);

    constexpr int longest = 4;
    constexpr int kinds = 5;
    int sequences = 1;
    for (int length = 0; length < longest; ++length)
        sequences = sequences * kinds + 1;

    for (int number = 0; number < sequences; ++number) {
        // Sequences numbered in base `kinds`, shortest first.
        Steps steps = beginning;
        for (int rest = number; rest > 0; rest = (rest - 1) / kinds)
            steps.append(static_cast<Step>((rest - 1) % kinds));
        const QString failure = firstDifferenceFromExpected(steps);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
}

// The count follows the local clock: setting it back or forward while
// counting moves the elapsed time by the same amount, below zero too.
void tst_Stopwatch::clockChangesMoveTheCount_data()
{
    QTest::addColumn<qint64>("jump");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("back ten seconds") << qint64(-10'000) << qint64(20'000);
    QTest::newRow("back an hour, before the start") << qint64(-3'600'000) << qint64(-3'570'000);
    QTest::newRow("back to 2.5 s before the start") << qint64(-32'500) << qint64(-2'500);
    QTest::newRow("forward a day") << millisecondsPerDay << millisecondsPerDay + 30'000;
}

void tst_Stopwatch::clockChangesMoveTheCount()
{
    QFETCH(qint64, jump);
    QFETCH(qint64, expected);

    StopwatchOnAFakeClock fixture;
    fixture.startCounting();
    fixture.tickAfter(30'000);
    fixture.tickAfter(jump);
    QCOMPARE(fixture.current(), expected);
}

// Days and weeks of counting, ticked once a second (plus a stray
// millisecond, so every position within the second comes up), stay exact to
// the millisecond. The clock's readings are doubles counted in days: up to
// 2^25 days after the origin (the year 93767 or so) a reading is within
// 0.16 ms of the true instant, so a difference of two is within 0.32 ms and
// rounds to the right millisecond; beyond that the last digit may drift.
void tst_Stopwatch::longRunsKeepEveryMillisecond_data()
{
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("duration");

    constexpr qint64 day = millisecondsPerDay;
    QTest::newRow("a day") << anAfternoon << day;
    QTest::newRow("late one evening to the next morning") << 46'376 * day - 3'723'004 << qint64(10 * 3'600'000 + 59'999);
    QTest::newRow("a week") << anAfternoon << 7 * day + 3'599'999;
    QTest::newRow("two weeks from the origin") << qint64(0) << 14 * day + 1;
    QTest::newRow("a day, just short of 2^25 days") << ((qint64(1) << 25) - 2) * day + 999 << day + 1'001;
}

void tst_Stopwatch::longRunsKeepEveryMillisecond()
{
    QFETCH(qint64, start);
    QFETCH(qint64, duration);

    StopwatchOnAFakeClock fixture(start);
    fixture.startCounting();
    constexpr qint64 step = 1'001;
    for (qint64 elapsed = step; elapsed < duration; elapsed += step) {
        fixture.tickAt(start + elapsed);
        if (fixture.current() != elapsed)
            QFAIL(qPrintable(QStringLiteral("%1 ms shown as %2 ms").arg(elapsed).arg(fixture.current())));
    }
    fixture.tickAt(start + duration);
    QCOMPARE(fixture.current(), duration);
}

QTEST_GUILESS_MAIN(tst_Stopwatch)
#include "tst_stopwatch.moc"
