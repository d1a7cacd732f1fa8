// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "categorywarnings.h"
#include "periodictimer.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

// Where the system has no kernel timer the build knows, the periodic timer
// is the QTimer from the start, and says nothing about it.
class tst_KernelTimerGeneric : public QObject
{
    Q_OBJECT

private slots:
    void isTheQTimerWithoutAWord();
};

void tst_KernelTimerGeneric::isTheQTimerWithoutAWord()
{
    const CategoryWarnings warnings("kavrelotin.timer");
    PeriodicTimer timer;
    QVERIFY(!timer.keepsPhase());
    timer.setInterval(1);
    QSignalSpy timeouts(&timer, &PeriodicTimer::timeout);
    timer.start();
    QTRY_VERIFY(timeouts.size() >= 3);
    QCOMPARE(warnings.messages(), QStringList());
}

QTEST_GUILESS_MAIN(tst_KernelTimerGeneric)
#include "tst_kerneltimer_generic.moc"
