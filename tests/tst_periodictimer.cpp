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
    void runsStopsAndRestarts();
    void changesIntervalWhileRunning();
};

void tst_PeriodicTimer::runsStopsAndRestarts()
{
    PeriodicTimer timer;
#ifdef Q_OS_LINUX
    QVERIFY(timer.keepsPhase());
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
    PeriodicTimer timer;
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
