// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "clock.h"
#include "days.h"

#include <QtCore/QDate>
#include <QtTest/QTest>

#include <cmath>

namespace {
// For dates after the year 0, where QDate counts years the same way.
Clock::Date dateOf(QDate date)
{
    return {date.year(), date.month(), date.day()};
}
} // namespace

// Readings in days from a date and a time of day. Years at the edges of the
// calendar are the local clock's test, where the C library gives them.
class tst_Clock : public QObject
{
    Q_OBJECT

private slots:
    void toDays_data();
    void toDays();
};

void tst_Clock::toDays_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("milliseconds");
    QTest::addColumn<double>("expected");

    QTest::newRow("origin") << QDate(1899, 12, 30) << 0 << 0.0;
    QTest::newRow("noon of the next day") << QDate(1899, 12, 31) << 43'200'000 << 1.5;
    QTest::newRow("a millisecond before midnight")
            << QDate(2026, 12, 19) << 86'399'999 << 46'376.0 - 1 / double(millisecondsPerDay);
    QTest::newRow("an afternoon") << QDate(2026, 12, 20) << 50'587'250 << 46'376.0 + 50'587'250 / double(millisecondsPerDay);
    QTest::newRow("before the origin") << QDate(1899, 12, 29) << 0 << -1.0;
    QTest::newRow("a leap day") << QDate(2000, 2, 29) << 0 << 36'585.0;
    QTest::newRow("no leap day in 2100") << QDate(2100, 3, 1) << 0 << 73'110.0;
}

void tst_Clock::toDays()
{
    QFETCH(QDate, date);
    QFETCH(int, milliseconds);
    QFETCH(double, expected);

    // Exact to well under a millisecond.
    const double days = Clock::toDays(dateOf(date), milliseconds);
    QVERIFY2(std::abs(days - expected) < 1e-3 / double(millisecondsPerDay), qPrintable(QString::number(days, 'f', 12)));
}

QTEST_GUILESS_MAIN(tst_Clock)
#include "tst_clock.moc"
