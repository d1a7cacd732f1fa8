// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "timeseparator.h"

#include <QtTest/QTest>

#include <clocale>
#include <optional>

using OptionalString = std::optional<QString>;
// Lets the optional travel through the test columns, where a missing value and an empty string are
// different cases.
Q_DECLARE_METATYPE(OptionalString)

class tst_TimeSeparator : public QObject
{
    Q_OBJECT

private slots:
    void fromSetting_data();
    void fromSetting();
    void inTimeFormat_data();
    void inTimeFormat();
    void followsTheLocale_data();
    void followsTheLocale();
    void cleanup();
};

// A setting is kept when it is empty or a single character; a missing or longer one gives the
// colon.
void tst_TimeSeparator::fromSetting_data()
{
    QTest::addColumn<OptionalString>("setting");
    QTest::addColumn<QString>("expected");

    QTest::newRow("unreadable") << OptionalString() << ":";
    QTest::newRow("colon") << OptionalString(":") << ":";
    QTest::newRow("full stop") << OptionalString(".") << ".";
    QTest::newRow("empty inserts nothing") << OptionalString("") << "";
    QTest::newRow("two characters") << OptionalString("::") << ":";
    // Two characters like the row above, but here the first is no colon, which tells falling back
    // to the colon apart from taking the first character.
    QTest::newRow("Korean hour mark and space") << OptionalString(u"시 "_qs) << ":";
    // This character takes two UTF-16 code units, so QString::size() is 2; it must still count as
    // one character.
    QTest::newRow("one character outside the BMP") << OptionalString(u"𝄞"_qs) << u"𝄞"_qs;
}

void tst_TimeSeparator::fromSetting()
{
    QFETCH(OptionalString, setting);
    QFETCH(QString, expected);

    // The view points into setting, which lives until the end of the function. A missing setting
    // must become nullopt, not an empty view, since the two give different results.
    const std::optional<QStringView> view = setting ? std::optional<QStringView>(*setting) : std::nullopt;
    QCOMPARE(TimeSeparator::fromSetting(view), expected);
}

void tst_TimeSeparator::inTimeFormat_data()
{
    // The first column is a strftime-style time format, the second the format that %r stands for.
    // The expected text is what lies between the hour and the minutes, or none if that cannot be
    // told.
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QByteArray>("ampmFormat");
    QTest::addColumn<OptionalString>("expected");

    const OptionalString none;
    QTest::newRow("C locale") << QByteArray("%H:%M:%S") << QByteArray() << OptionalString(":");
    QTest::newRow("%T") << QByteArray("%T") << QByteArray() << OptionalString(":");
    QTest::newRow("%R") << QByteArray("%R") << QByteArray() << OptionalString(":");
    QTest::newRow("%r, colons") << QByteArray("%r") << QByteArray("%I:%M:%S %p") << OptionalString(":");
    QTest::newRow("%r, full stops") << QByteArray("%r") << QByteArray("%I.%M.%S %p") << OptionalString(".");
    // With no am/pm format to look into, %r leads nowhere and the result is none.
    QTest::newRow("%r unknown") << QByteArray("%r") << QByteArray() << none;
    QTest::newRow("Finnish") << QByteArray("%H.%M.%S") << QByteArray() << OptionalString(".");
    // Text before the hour and after the minutes does not count: "kl. " and " %z" are ignored,
    // leaving the full stop.
    QTest::newRow("Norwegian, text before the hour") << QByteArray("kl. %H.%M %z") << QByteArray() << OptionalString(".");
    QTest::newRow("%k") << QByteArray("%k:%M:%S") << QByteArray() << OptionalString(":");
    QTest::newRow("%l and am/pm first") << QByteArray("%p %l:%M") << QByteArray() << OptionalString(":");
    QTest::newRow("alternative digits") << QByteArray("%OH:%OM:%OS") << QByteArray() << OptionalString(":");
    // The flag and the width sit between the percent sign and its letter and belong to the field,
    // so only the colon is left.
    QTest::newRow("flags and width") << QByteArray("%-H:%02M") << QByteArray() << OptionalString(":");
    QTest::newRow("Korean") << QByteArray("%H시 %M분 %S초") << QByteArray() << OptionalString(u"시 "_qs);
    QTest::newRow("several characters") << QByteArray("%H h %M") << QByteArray() << OptionalString(" h ");
    // Hour and minutes are both found, with nothing between them: an empty string, not none.
    QTest::newRow("nothing between") << QByteArray("%H%M%S") << QByteArray() << OptionalString("");
    // Reads as %H, %% and %M; the middle pair is a literal percent sign, not a field, unlike the
    // %p three rows below.
    QTest::newRow("escaped percent") << QByteArray("%H%%%M") << QByteArray() << OptionalString("%");
    QTest::newRow("no minutes") << QByteArray("%H") << QByteArray() << none;
    QTest::newRow("minutes before hours") << QByteArray("%M:%H") << QByteArray() << none;
    QTest::newRow("a field between") << QByteArray("%H%p%M") << QByteArray() << none;
    QTest::newRow("empty") << QByteArray() << QByteArray() << none;
    QTest::newRow("dangling percent") << QByteArray("%H:%") << QByteArray() << none;
}

void tst_TimeSeparator::inTimeFormat()
{
    QFETCH(QByteArray, format);
    QFETCH(QByteArray, ampmFormat);
    QFETCH(OptionalString, expected);

    const OptionalString found = TimeSeparator::inTimeFormat(format.toStdString(), ampmFormat.toStdString());
    // Compared first because a failed QCOMPARE leaves the function, so found is sure to hold a
    // value when it is dereferenced below.
    QCOMPARE(found.has_value(), expected.has_value());
    if (expected)
        QCOMPARE(*found, *expected);
}

// The separator comes from the locale's LC_TIME. Locales other than C must
// have been generated on the machine; a missing one is skipped.
void tst_TimeSeparator::followsTheLocale_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("expected");

    QTest::newRow("C") << QByteArray("C") << ":";
    QTest::newRow("English (US)") << QByteArray("en_US.UTF-8") << ":";
    QTest::newRow("German") << QByteArray("de_DE.UTF-8") << ":";
    QTest::newRow("Finnish") << QByteArray("fi_FI.UTF-8") << ".";
    // The hour mark and space that inTimeFormat() finds in a Korean format are two characters,
    // which fromSetting() turns into a colon, the result expected here too.
    QTest::newRow("Korean") << QByteArray("ko_KR.UTF-8") << ":";
}

void tst_TimeSeparator::followsTheLocale()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, expected);

    // setlocale() returns null and leaves the locale as it was when the name is unknown, so going
    // on would test the wrong locale.
    if (!std::setlocale(LC_TIME, locale.constData()))
        QSKIP("This locale is not generated on this machine");
    QCOMPARE(TimeSeparator::system(), expected);
}

void tst_TimeSeparator::cleanup()
{
    // Runs after every row, failed and skipped ones included. The locale belongs to the whole
    // process and would otherwise carry over into the next row.
    std::setlocale(LC_TIME, "C");
}

QTEST_GUILESS_MAIN(tst_TimeSeparator)
#include "tst_timeseparator.moc"
