// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "clock.h"

#include <QtCore/QTimeZone>
#include <QtTest/QTest>

#include <cmath>

class tst_Clock : public QObject
{
    Q_OBJECT

private slots:
    void toDays_data();
    void toDays();
    void readsLocalTime();
    void cleanupTestCase();
};

void tst_Clock::toDays_data()
{
    QTest::addColumn<QDateTime>("dateTime");
    QTest::addColumn<double>("expected");

    QTest::newRow("origin") << QDateTime(QDate(1899, 12, 30), QTime(0, 0)) << 0.0;
    QTest::newRow("noon of the next day") << QDateTime(QDate(1899, 12, 31), QTime(12, 0)) << 1.5;
    QTest::newRow("a millisecond before midnight")
            << QDateTime(QDate(2026, 12, 19), QTime(23, 59, 59, 999)) << 46'376.0 - 1 / 86'400'000.0;
    QTest::newRow("an afternoon")
            << QDateTime(QDate(2026, 12, 20), QTime(14, 3, 7, 250)) << 46'376.0 + 50'587'250 / 86'400'000.0;
}

void tst_Clock::toDays()
{
    QFETCH(QDateTime, dateTime);
    QFETCH(double, expected);

    // Exact to well under a millisecond.
    QVERIFY2(std::abs(LocalClock::toDays(dateTime) - expected) < 1e-3 / 86'400'000.0,
             qPrintable(QString::number(LocalClock::toDays(dateTime), 'f', 12)));
}

// The reading is the local time, not UTC: under a zone 5 h 45 min east of
// Greenwich it runs that far ahead of the UTC date and time.
void tst_Clock::readsLocalTime()
{
    qputenv("TZ", "XYZ-05:45");

    const QDateTime utc = QDateTime::currentDateTimeUtc();
    const double reading = LocalClock().now();
    const QDateTime utcAsLocal(utc.date(), utc.time());
    const double hoursAhead = (reading - LocalClock::toDays(utcAsLocal)) * 24;
    QVERIFY2(std::abs(hoursAhead - 5.75) < 1.0 / 3600, qPrintable(QString::number(hoursAhead)));
}

void tst_Clock::cleanupTestCase()
{
    qunsetenv("TZ");
}

QTEST_GUILESS_MAIN(tst_Clock)
#include "tst_clock.moc"
