// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "days.h"
#include "daysof.h"
#include "localclock.h"
#include "localclock_unix.h"

#include <QtCore/QDate>
#include <QtTest/QTest>

#include <cmath>
#include <limits>

// On Unix the clock is the C library's local time, converted from the
// seconds and nanoseconds of the real-time clock.
class tst_LocalClockUnix : public QObject
{
    Q_OBJECT

private slots:
    void readsLocalTime_data();
    void readsLocalTime();
    void readsThroughItsConversion_data();
    void readsThroughItsConversion();
    void readsAnyYearTheConversionGives_data();
    void readsAnyYearTheConversionGives();
    void cleanupTestCase();
};

// On Unix the zone can be chosen per process (TZ; Windows takes its zone
// from the system alone). The reading is the local time, not UTC, and
// follows the zone: under zones
// 5 h 45 min east and 3 h 30 min west of Greenwich it runs that far ahead of
// or behind the UTC date and time.
void tst_LocalClockUnix::readsLocalTime_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<double>("hoursAhead");

    QTest::newRow("UTC") << QByteArray("UTC0") << 0.0;
    QTest::newRow("5:45 east") << QByteArray("XYZ-05:45") << 5.75;
    QTest::newRow("3:30 west") << QByteArray("XYZ+03:30") << -3.5;
}

void tst_LocalClockUnix::readsLocalTime()
{
    QFETCH(QByteArray, zone);
    QFETCH(double, hoursAhead);

    qputenv("TZ", zone);
    // A change of zone is noticed within a second.
    const LocalClock clock;
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    const double reading = clock.now();
    const double ahead = (reading - daysOf(utc)) * 24;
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

// The reading is the local time through the C library's conversion; where that
// fails (for a time too far out for a struct tm), the reading is the UTC time
// counted from the seconds, never what an unconverted struct would give.
void tst_LocalClockUnix::readsThroughItsConversion_data()
{
    QTest::addColumn<int>("conversion");
    QTest::addColumn<double>("hoursAhead");

    QTest::newRow("a conversion an hour ahead") << 0 << 1.0;
    QTest::newRow("a failing conversion falls back to UTC") << 1 << 0.0;
}

void tst_LocalClockUnix::readsThroughItsConversion()
{
    QFETCH(int, conversion);
    QFETCH(double, hoursAhead);

    // 2026-12-20 14:03:07.250 UTC.
    const timespec utc{1'797'775'387, 250'000'000};
    const double reading = readingAt(utc, conversion == 0 ? &anHourAhead : &failingConversion);
    const double expected = Clock::toDays({2026, 12, 20}, 50'587'250) + hoursAhead / 24;
    QVERIFY2(std::abs(reading - expected) < 1e-3 / double(millisecondsPerDay),
             qPrintable(QString::number((reading - expected) * 24, 'f', 9)));
}

namespace {
// The local time the next conversion gives, whatever the UTC time.
std::tm givenLocalTime{};

std::tm *givenConversion(const std::time_t *, std::tm *local)
{
    *local = givenLocalTime;
    return local;
}

// Days since 1899-12-30 of a date in any year, from QDate's count for the
// same day in a year from 2000 to 2399: the calendar repeats every 400
// years, which have 146,097 days.
double daysByCycles(qint64 year, int month, int day)
{
    const qint64 cycles = (year - 2000 >= 0 ? year - 2000 : year - 2399) / 400;
    const QDate inCycle(int(year - cycles * 400), month, day);
    return double(inCycle.toJulianDay() - QDate(1899, 12, 30).toJulianDay()) + double(cycles) * 146'097;
}
} // namespace

// Whatever year the C library's conversion gives, the reading is that day,
// at the edges of the calendar and of an int as well.
void tst_LocalClockUnix::readsAnyYearTheConversionGives_data()
{
    QTest::addColumn<int>("yearsSince1900");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("secondsSinceMidnight");

    QTest::newRow("the day the count begins") << -1 << 12 << 30 << 0;
    QTest::newRow("an afternoon") << 126 << 12 << 20 << 50'587;
    QTest::newRow("the first day of the year 1") << -1899 << 1 << 1 << 0;
    QTest::newRow("the last moment of the year 0") << -1900 << 12 << 31 << 86'399;
    QTest::newRow("the first day of the year 0") << -1900 << 1 << 1 << 0;
    QTest::newRow("a leap day before the year 0") << -1904 << 2 << 29 << 43'200;
    QTest::newRow("the year 2^31") << 2'147'481'748 << 1 << 1 << 0;
    QTest::newRow("the last year an int holds") << std::numeric_limits<int>::max() << 12 << 31 << 86'399;
    QTest::newRow("the first year an int holds") << std::numeric_limits<int>::min() << 1 << 1 << 0;
}

void tst_LocalClockUnix::readsAnyYearTheConversionGives()
{
    QFETCH(int, yearsSince1900);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(int, secondsSinceMidnight);

    givenLocalTime = {};
    givenLocalTime.tm_year = yearsSince1900;
    givenLocalTime.tm_mon = month - 1;
    givenLocalTime.tm_mday = day;
    givenLocalTime.tm_hour = secondsSinceMidnight / 3600;
    givenLocalTime.tm_min = secondsSinceMidnight / 60 % 60;
    givenLocalTime.tm_sec = secondsSinceMidnight % 60;
    const double reading = readingAt(timespec{0, 0}, &givenConversion);

    // Far out, a double holds the day count to a few units in its last
    // place.
    const double expected = daysByCycles(qint64(yearsSince1900) + 1900, month, day)
            + secondsSinceMidnight / 86'400.0;
    const double slack = 4 * std::abs(expected) * std::numeric_limits<double>::epsilon() + 1e-9;
    QVERIFY2(std::abs(reading - expected) <= slack,
             qPrintable(QStringLiteral("read %1, expected %2").arg(reading, 0, 'f', 9).arg(expected, 0, 'f', 9)));
}

void tst_LocalClockUnix::cleanupTestCase()
{
    qunsetenv("TZ");
}

QTEST_GUILESS_MAIN(tst_LocalClockUnix)
#include "tst_localclock_unix.moc"
