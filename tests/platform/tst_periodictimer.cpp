// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "periodictimer.h"

#include <QtCore/QThread>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

// How fast the timer runs is for the benchmark to say; these tests check
// that it runs, stops and restarts.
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

private:
    // Each test runs on the kernel timer and on the portable QTimer.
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
#ifdef KAVRELOTIN_TIMER_PORTABLE
    QVERIFY(!timer.keepsPhase());
#else
    QCOMPARE(timer.keepsPhase(), source == PeriodicTimer::Source::KernelTimer);
#endif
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
// not a burst of 50 to catch up: the count is taken from the clock.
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
    QCoreApplication::processEvents();
    const qsizetype delivered = timeouts.size() - before;
    QVERIFY2(delivered >= 1 && delivered <= 3, qPrintable(QString::number(delivered)));
}

QTEST_GUILESS_MAIN(tst_PeriodicTimer)
#include "tst_periodictimer.moc"
