// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "categorywarnings.h"
#include "periodictimer.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QThread>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;

using namespace std::chrono_literals;

namespace {
// A kernel timer the system made but will not start.
class RefusingKernelTimer final : public KernelTimer
{
public:
    bool start(int) override { return false; }
    void stop() override {}
    QString errorString() const override { return u"refused for the test"_s; }
    std::chrono::nanoseconds armedInterval() const override { return {}; }
};
} // namespace

// How fast the timer runs is for the benchmark to say; these tests check
// that it runs, stops and restarts, with the period the system was given,
// and falls back where the kernel timer refuses. What each system's kernel
// timer does besides is tested beside it (tst_kerneltimer_linux.cpp...).
class tst_PeriodicTimer : public QObject
{
    Q_OBJECT

private slots:
    void runsStopsAndRestarts_data() { sources(); }
    void runsStopsAndRestarts();
    void changesIntervalWhileRunning_data() { sources(); }
    void changesIntervalWhileRunning();
    void lateExpiriesComeAsOne_data() { sources(); }
    void lateExpiriesComeAsOne();
    void isArmedWithItsInterval_data();
    void isArmedWithItsInterval();
    void aKernelTimerThatWillNotStartFallsBackAndSaysWhy();

private:
    // Each test runs on the kernel timer and on the precise QTimer.
    static void sources()
    {
        QTest::addColumn<PeriodicTimer::Source>("source");
        QTest::newRow("kernel timer") << PeriodicTimer::Source::KernelTimer;
        QTest::newRow("QTimer") << PeriodicTimer::Source::QTimer;
    }
};

void tst_PeriodicTimer::runsStopsAndRestarts()
{
    QFETCH(PeriodicTimer::Source, source);
    PeriodicTimer timer(nullptr, source);
    if (source == PeriodicTimer::Source::QTimer)
        QVERIFY(!timer.keepsPhase());
    QVERIFY(!timer.isActive());
    timer.setInterval(1);
    QSignalSpy timeouts(&timer, &PeriodicTimer::timeout);

    timer.start();
    QVERIFY(timer.isActive());
    QTRY_VERIFY(timeouts.size() >= 3);

    timer.stop();
    QVERIFY(!timer.isActive());
    QCoreApplication::processEvents();
    const qsizetype stoppedAt = timeouts.size();
    QTest::qWait(20);
    QCOMPARE(timeouts.size(), stoppedAt);

    timer.start();
    QTRY_VERIFY(timeouts.size() > stoppedAt);
}

void tst_PeriodicTimer::changesIntervalWhileRunning()
{
    QFETCH(PeriodicTimer::Source, source);
    PeriodicTimer timer(nullptr, source);
    timer.setInterval(60'000);
    QSignalSpy timeouts(&timer, &PeriodicTimer::timeout);
    timer.start();
    QTest::qWait(20);
    QCOMPARE(timeouts.size(), 0);

    timer.setInterval(1);
    QCOMPARE(timer.interval(), 1);
    QTRY_VERIFY(timeouts.size() >= 2);
}

// A loop kept busy for 50 intervals gets one timeout when it is free again,
// not a burst of 50 to catch up: the count is taken from the clock. (On
// Windows the expiry reaches the loop in the pass after the one that woke
// it, so the loop runs until it comes, and a pass more.)
void tst_PeriodicTimer::lateExpiriesComeAsOne()
{
    QFETCH(PeriodicTimer::Source, source);
    PeriodicTimer timer(nullptr, source);
    timer.setInterval(1);
    QSignalSpy timeouts(&timer, &PeriodicTimer::timeout);
    timer.start();
    QTRY_VERIFY(!timeouts.isEmpty());

    QThread::msleep(50);
    const qsizetype before = timeouts.size();
    const QDeadlineTimer patience(1000);
    while (timeouts.size() == before && !patience.hasExpired())
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const qsizetype delivered = timeouts.size() - before;
    QVERIFY2(delivered >= 1 && delivered <= 3, qPrintable(QString::number(delivered)));
}

// The period the system is given is the interval, in milliseconds, across
// the carry into seconds: not how often the ticks come, which is the
// benchmark's to say, but what it costs follows from it.
void tst_PeriodicTimer::isArmedWithItsInterval_data()
{
    QTest::addColumn<PeriodicTimer::Source>("source");
    QTest::addColumn<int>("milliseconds");
    for (const int milliseconds : {1, 16, 999, 1000, 1500}) {
        QTest::addRow("kernel timer, %d ms", milliseconds) << PeriodicTimer::Source::KernelTimer << milliseconds;
    }
    QTest::newRow("QTimer, 1 ms") << PeriodicTimer::Source::QTimer << 1;
}

void tst_PeriodicTimer::isArmedWithItsInterval()
{
    QFETCH(PeriodicTimer::Source, source);
    QFETCH(int, milliseconds);
    PeriodicTimer timer(nullptr, source);
    if (source == PeriodicTimer::Source::KernelTimer && !timer.keepsPhase())
        QSKIP("no kernel timer on this system");
    timer.setInterval(milliseconds);
    QCOMPARE(timer.armedInterval(), 0ns);

    timer.start();
    QCOMPARE(timer.armedInterval(), std::chrono::milliseconds(milliseconds));
    timer.stop();
    QCOMPARE(timer.armedInterval(), 0ns);
}

// A kernel timer that the system made but will not start: the QTimer ticks
// instead, and the warning says why.
void tst_PeriodicTimer::aKernelTimerThatWillNotStartFallsBackAndSaysWhy()
{
    const CategoryWarnings warnings("kavrelotin.timer");
    PeriodicTimer timer(nullptr, [](const std::function<void()> &) {
        return KernelTimer::Created{std::make_unique<RefusingKernelTimer>()};
    });
    QVERIFY(timer.keepsPhase());
    timer.setInterval(1);
    QSignalSpy timeouts(&timer, &PeriodicTimer::timeout);

    timer.start();
    QVERIFY(!timer.keepsPhase());
    QCOMPARE(warnings.messages(),
             QStringList(u"refused for the test; the ticks come from a QTimer, which does not keep their phase"_s));
    QCOMPARE(timer.armedInterval(), 1ms);
    QTRY_VERIFY(timeouts.size() >= 3);
}

QTEST_GUILESS_MAIN(tst_PeriodicTimer)
#include "tst_periodictimer.moc"
