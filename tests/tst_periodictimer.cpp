// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "periodictimer.h"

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
#if defined(Q_OS_LINUX) || defined(Q_OS_WIN)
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

QTEST_GUILESS_MAIN(tst_PeriodicTimer)
#include "tst_periodictimer.moc"
