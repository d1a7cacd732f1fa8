// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "days.h"
#include "daysof.h"
#include "localclock.h"

#include <QtTest/QTest>

class tst_LocalClock : public QObject
{
    Q_OBJECT

private slots:
    void agreesWithQtsLocalTime();
};

// Whatever the zone the system is in, the reading is the local date and time
// that Qt reads from the system too.
void tst_LocalClock::agreesWithQtsLocalTime()
{
    const LocalClock clock;
    const QDateTime before = QDateTime::currentDateTime();
    const double reading = clock.now();
    const QDateTime after = QDateTime::currentDateTime();
    const double millisecond = 1 / double(millisecondsPerDay);
    QVERIFY2(reading >= daysOf(before) - millisecond && reading <= daysOf(after) + millisecond,
             qPrintable(QString::number((reading - daysOf(before)) / millisecond)));
}

QTEST_GUILESS_MAIN(tst_LocalClock)
#include "tst_localclock.moc"
