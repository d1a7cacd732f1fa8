// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "days.h"
#include "elapsedtext.h"

#include <QtTest/QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Checks the text made from an elapsed time in days: minutes, seconds and milliseconds, with whole
// hours dropped and the sign ignored. Table rows give their times in milliseconds through the
// helper here, which divides by the length of a day, or directly as day fractions where an exact
// tie is needed. One table varies the time with the default separator, the other varies the
// separator, and a last test formats repeatedly with one object to check that its storage is
// reused.
constexpr double ms(double milliseconds)
{
    return milliseconds / double(millisecondsPerDay);
}
} // namespace

class tst_ElapsedText : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its _data slot by name and runs it once for each row, so both must
    // be renamed together.
    void format_data();
    void format();
    void separator_data();
    void separator();
    void reusesOneBuffer();
};

void tst_ElapsedText::format_data()
{
    QTest::addColumn<double>("days");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zero") << 0.0 << "00:00.000";
    QTest::newRow("half a second") << ms(500) << "00:00.500";
    QTest::newRow("999 ms") << ms(999) << "00:00.999";
    QTest::newRow("1 s") << ms(1'000) << "00:01.000";
    QTest::newRow("59.999 s") << ms(59'999) << "00:59.999";
    QTest::newRow("1 min") << ms(60'000) << "01:00.000";
    QTest::newRow("10:00.010") << ms(600'010) << "10:00.010";
    QTest::newRow("59:59.999") << ms(3'599'999) << "59:59.999";
    QTest::newRow("an hour wraps to zero") << ms(3'600'000) << "00:00.000";
    // 3,723,004 less one hour of 3,600,000 leaves 123,004 ms, which is 2 min 3.004 s.
    QTest::newRow("1 h 2 min 3.004 s drops the hour") << ms(3'723'004) << "02:03.004";
    QTest::newRow("a day less 1 ms") << ms(86'399'999) << "59:59.999";
    QTest::newRow("a day and 1 ms drops the day") << 1.0 + ms(1) << "00:00.001";
    // 50,587,250 ms is 14:03:07.250; the whole days and the 14 hours both drop out.
    QTest::newRow("a clock reading") << 46'376.0 + ms(50'587'250) << "03:07.250";

    // 1/2048 day is exactly 42,187.5 ms and 3/2048 day 126,562.5 ms: ties go
    // to the even neighbour, up in one case and down in the other.
    QTest::newRow("tie rounds up to even") << 1.0 / 2048 << "00:42.188";
    QTest::newRow("tie rounds down to even") << 3.0 / 2048 << "02:06.562";
    QTest::newRow("just under half a millisecond") << ms(0.4999) << "00:00.000";
    QTest::newRow("just over half a millisecond") << ms(0.5001) << "00:00.001";
    // Rounding has to come before the split into fields: 59,999.6 becomes 60,000 and carries into
    // the minutes, where a late rounding could show 60 seconds.
    QTest::newRow("59.9996 s rounds into the next minute") << ms(59'999.6) << "01:00.000";

    QTest::newRow("negative shows its magnitude") << ms(-2'500) << "00:02.500";
    QTest::newRow("negative tie") << -1.0 / 2048 << "00:42.188";
    QTest::newRow("negative zero") << -0.0 << "00:00.000";
    QTest::newRow("just below zero") << ms(-1) << "00:00.001";

    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "00:00.000";
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "00:00.000";
    // Finite, but its count of milliseconds exceeds the range of a double, so it is expected to
    // read as zero like infinity.
    QTest::newRow("largest double") << std::numeric_limits<double>::max() << "00:00.000";
}

void tst_ElapsedText::format()
{
    QFETCH(double, days);
    QFETCH(QString, expected);

    // Built without a separator, so the rows also pin the default, a colon.
    ElapsedText text;
    QCOMPARE(text.format(days), expected);
}

void tst_ElapsedText::separator_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<double>("days");
    QTest::addColumn<QString>("expected");

    QTest::newRow("colon") << ":" << ms(62'345) << "01:02.345";
    QTest::newRow("full stop") << "." << ms(62'345) << "01.02.345";
    QTest::newRow("empty: eight characters") << "" << ms(62'345) << "0102.345";
    QTest::newRow("empty at 59:59.999") << "" << ms(3'599'999) << "5959.999";
    QTest::newRow("outside the BMP: one character, two UTF-16 units")
            << u"𝄞"_s << ms(498) << u"00𝄞00.498"_s;
    // The longest text expected here: ten UTF-16 units, as the separator takes two.
    QTest::newRow("outside the BMP at 59:59.999") << u"𝄞"_s << ms(3'599'999) << u"59𝄞59.999"_s;
    // Longer ones give ":", as the locale's setting would.
    QTest::newRow("two characters") << "h " << ms(62'345) << "01:02.345";
    QTest::newRow("three outside the BMP, six units") << u"𝄞𝄞𝄞"_s << ms(3'599'999) << u"59:59.999"_s;
    const QChar loneHighSurrogate(0xD834);
    QTest::newRow("a lone high surrogate") << QString(loneHighSurrogate) << ms(62'345)
                                           << u"01"_s + loneHighSurrogate + u"02.345"_s;
    // The surrogate has no low half after it, so this counts as two characters and the colon in
    // the result is the fallback.
    QTest::newRow("a lone high surrogate, then text")
            << QString(loneHighSurrogate) + u':' << ms(62'345) << u"01:02.345"_s;
    QTest::newRow("a long text") << "-----------------------" << ms(62'345) << "01:02.345";
}

void tst_ElapsedText::separator()
{
    QFETCH(QString, separator);
    QFETCH(double, days);
    QFETCH(QString, expected);

    ElapsedText text(separator);
    QCOMPARE(text.format(days), expected);
}

// The text is rewritten in place: the view stays where it was, and no
// character of a longer earlier text survives.
void tst_ElapsedText::reusesOneBuffer()
{
    ElapsedText text(u".");
    // Starts from 59.59.999 so that a digit left over would show in the next text, 00.00.001.
    const QStringView first = text.format(ms(3'599'999));
    const QChar *const buffer = first.data();
    QCOMPARE(text.format(ms(1)), u"00.00.001");
    QCOMPARE(text.format(ms(1)).data(), buffer);
}

QTEST_GUILESS_MAIN(tst_ElapsedText)
#include "tst_elapsedtext.moc"
