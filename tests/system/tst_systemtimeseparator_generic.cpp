// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "systemtimeseparator.h"
#include "systemtimeseparator_generic.h"
#include "timeseparator.h"

#include <QtCore/QLocale>
#include <QtTest/QTest>

#include <optional>

using namespace Qt::StringLiterals;

using OptionalString = std::optional<QString>;
Q_DECLARE_METATYPE(OptionalString)

// Where the system has no call of its own, the separator is read from Qt's
// time format for the locale.
class tst_SystemTimeSeparatorGeneric : public QObject
{
    Q_OBJECT

public:
    // Qt reads the system's locale once, from the environment; the test
    // runs in Finnish. Qt lets the first of LANGUAGE's languages stand
    // above LC_ALL's, so a user's list (ru_RU:ru) is set aside.
    static void initMain()
    {
        qputenv("LC_ALL", "fi_FI.UTF-8");
        qunsetenv("LANGUAGE");
    }

private slots:
    void inQtTimeFormat_data();
    void inQtTimeFormat();
    void followsQtsTimeFormat();
};

void tst_SystemTimeSeparatorGeneric::inQtTimeFormat_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<OptionalString>("expected");

    const OptionalString none;
    QTest::newRow("C") << "HH:mm:ss" << OptionalString(":");
    QTest::newRow("Finnish") << "H.mm" << OptionalString(".");
    QTest::newRow("twelve hours, am/pm first") << "AP h:mm" << OptionalString(":");
    QTest::newRow("quoted text") << "HH 'h' mm" << OptionalString(" h ");
    QTest::newRow("Chinese, the hour mark") << u"H时mm分"_s << OptionalString(u"时"_s);
    QTest::newRow("nothing between") << "HHmm" << OptionalString("");
    QTest::newRow("no minutes") << "HH" << none;
    QTest::newRow("no hour") << "mm:ss" << none;
    QTest::newRow("empty") << "" << none;
}

void tst_SystemTimeSeparatorGeneric::inQtTimeFormat()
{
    QFETCH(QString, format);
    QFETCH(OptionalString, expected);

    QCOMPARE(TimeSeparator::inQtTimeFormat(format), expected);
}

// Where the system has no call of its own, Qt's time format for the locale
// gives the separator: in Finnish, ".".
void tst_SystemTimeSeparatorGeneric::followsQtsTimeFormat()
{
    QCOMPARE(QLocale::system().name(), u"fi_FI");
    QCOMPARE(TimeSeparator::system(), u".");
}

QTEST_GUILESS_MAIN(tst_SystemTimeSeparatorGeneric)
#include "tst_systemtimeseparator_generic.moc"
