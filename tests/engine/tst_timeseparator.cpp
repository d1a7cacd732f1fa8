// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "timeseparator.h"

#include <QtTest/QTest>

#include <optional>

using namespace Qt::StringLiterals;

using OptionalString = std::optional<QString>;
// Checks how TimeSeparator::fromSetting turns the locale's raw setting into the text the stopwatch
// inserts. The rows travel through QtTest's data table as OptionalString, which needs this
// declaration to be held in a QVariant.
Q_DECLARE_METATYPE(OptionalString)

// The stopwatch's rule for the locale's setting; the setting itself is the
// platform layer's to read.
class tst_TimeSeparator : public QObject
{
    Q_OBJECT

private slots:
    void fromSetting_data();
    void fromSetting();
};

void tst_TimeSeparator::fromSetting_data()
{
    QTest::addColumn<OptionalString>("setting");
    QTest::addColumn<QString>("expected");

    QTest::newRow("unreadable") << OptionalString() << ":";
    QTest::newRow("colon") << OptionalString(":") << ":";
    QTest::newRow("full stop") << OptionalString(".") << ".";
    QTest::newRow("empty inserts nothing") << OptionalString("") << "";
    QTest::newRow("two characters") << OptionalString("::") << ":";
    QTest::newRow("Korean hour mark and space") << OptionalString(u"시 "_s) << ":";
    // One code point but two UTF-16 units: counted in QChars it would look like two characters and
    // be refused like the Korean row.
    QTest::newRow("one character outside the BMP") << OptionalString(u"𝄞"_s) << u"𝄞"_s;
}

void tst_TimeSeparator::fromSetting()
{
    QFETCH(OptionalString, setting);
    QFETCH(QString, expected);

    // An absent setting must stay apart from an empty one: the first gives ":", the second no
    // separator.
    const std::optional<QStringView> view = setting ? std::optional<QStringView>(*setting) : std::nullopt;
    QCOMPARE(TimeSeparator::fromSetting(view), expected);
}

QTEST_GUILESS_MAIN(tst_TimeSeparator)
#include "tst_timeseparator.moc"
