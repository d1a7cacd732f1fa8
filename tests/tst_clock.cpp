// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "clock.h"
#include "days.h"

#include <QtCore/QTimeZone>
#include <QtTest/QTest>

#include <cmath>

class tst_Clock : public QObject
{
    Q_OBJECT

private slots:
    void toDays_data();
    void toDays();
    void agreesWithQtsLocalTime();
#ifndef Q_OS_WIN
    void readsLocalTime_data();
    void readsLocalTime();
    void readsThroughItsConversion_data();
    void readsThroughItsConversion();
    void cleanupTestCase();
#endif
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
}

void tst_Clock::toDays()
{
    QFETCH(QDate, date);
    QFETCH(int, milliseconds);
    QFETCH(double, expected);

    // Exact to well under a millisecond.
    const double days = LocalClock::toDays(date, milliseconds);
    QVERIFY2(std::abs(days - expected) < 1e-3 / double(millisecondsPerDay), qPrintable(QString::number(days, 'f', 12)));
}

// Whatever the zone the system is in, the reading is the local date and time
// that Qt reads from the system too.
void tst_Clock::agreesWithQtsLocalTime()
{
    const LocalClock clock;
    const QDateTime before = QDateTime::currentDateTime();
    const double reading = clock.now();
    const QDateTime after = QDateTime::currentDateTime();
    const auto days = [](const QDateTime &local) {
        return LocalClock::toDays(local.date(), local.time().msecsSinceStartOfDay());
    };
    const double millisecond = 1 / double(millisecondsPerDay);
    QVERIFY2(reading >= days(before) - millisecond && reading <= days(after) + millisecond,
             qPrintable(QString::number((reading - days(before)) / millisecond)));
}

#ifndef Q_OS_WIN
// On Unix the zone can be chosen per process (TZ; Windows takes its zone
// from the system alone). The reading is the local time, not UTC, and
// follows the zone: under zones
// 5 h 45 min east and 3 h 30 min west of Greenwich it runs that far ahead of
// or behind the UTC date and time.
void tst_Clock::readsLocalTime_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<double>("hoursAhead");

    QTest::newRow("UTC") << QByteArray("UTC0") << 0.0;
    QTest::newRow("5:45 east") << QByteArray("XYZ-05:45") << 5.75;
    QTest::newRow("3:30 west") << QByteArray("XYZ+03:30") << -3.5;
}

void tst_Clock::readsLocalTime()
{
    QFETCH(QByteArray, zone);
    QFETCH(double, hoursAhead);

    qputenv("TZ", zone);
    // A change of zone is noticed within a second.
    const LocalClock clock;
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    const double reading = clock.now();
    const double ahead = (reading - LocalClock::toDays(utc.date(), utc.time().msecsSinceStartOfDay())) * 24;
    QVERIFY2(std::abs(ahead - hoursAhead) < 1.0 / 3600, qPrintable(QString::number(ahead)));
}

namespace {
std::tm *failingConversion(const std::time_t *, std::tm *)
{
    return nullptr;
}

std::tm *anHourAhead(const std::time_t *utc, std::tm *local)
{
    const std::time_t later = *utc + 3600;
    return gmtime_r(&later, local);
}
} // namespace

// The clock reads local time through the C library's conversion; where that
// fails (for a time too far out for a struct tm), the reading is the UTC time
// counted from the seconds, never what an unconverted struct would give.
void tst_Clock::readsThroughItsConversion_data()
{
    QTest::addColumn<int>("conversion");
    QTest::addColumn<double>("hoursAhead");

    QTest::newRow("a conversion an hour ahead") << 0 << 1.0;
    QTest::newRow("a failing conversion falls back to UTC") << 1 << 0.0;
}

void tst_Clock::readsThroughItsConversion()
{
    QFETCH(int, conversion);
    QFETCH(double, hoursAhead);

    const LocalClock clock(conversion == 0 ? &anHourAhead : &failingConversion);
    const auto utcDays = [] {
        const QDateTime utc = QDateTime::currentDateTimeUtc();
        return LocalClock::toDays(utc.date(), utc.time().msecsSinceStartOfDay());
    };
    const double before = utcDays();
    const double reading = clock.now();
    const double after = utcDays();
    const double hour = 1.0 / 24;
    const double millisecond = 1 / double(millisecondsPerDay);
    QVERIFY2(reading >= before + hoursAhead * hour - millisecond
                     && reading <= after + hoursAhead * hour + millisecond,
             qPrintable(QString::number((reading - before) * 24, 'f', 9)));
}

void tst_Clock::cleanupTestCase()
{
    qunsetenv("TZ");
}
#endif

QTEST_GUILESS_MAIN(tst_Clock)
#include "tst_clock.moc"
