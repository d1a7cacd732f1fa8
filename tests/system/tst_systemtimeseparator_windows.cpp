// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "systemtimeseparator.h"
#include "timeseparator.h"

#include <QtTest/QTest>

#include <qt_windows.h>

#include <optional>

namespace {
// The user's regional time separator, set for one test through the system's
// own call (which keeps its cache of the settings current) and put back as it
// was afterwards.
class RegionalTimeSeparator
{
public:
    RegionalTimeSeparator()
    {
        wchar_t value[LOCALE_NAME_MAX_LENGTH] = {};
        if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIME, value, LOCALE_NAME_MAX_LENGTH) > 0)
            m_saved = QString::fromWCharArray(value);
    }
    ~RegionalTimeSeparator()
    {
        if (m_saved)
            set(*m_saved);
    }
    RegionalTimeSeparator(const RegionalTimeSeparator &) = delete;
    RegionalTimeSeparator &operator=(const RegionalTimeSeparator &) = delete;

    static bool set(const QString &separator)
    {
        return SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIME, qUtf16Printable(separator));
    }

private:
    std::optional<QString> m_saved;
};
} // namespace

// On Windows the separator is the user's regional setting.
class tst_SystemTimeSeparatorWindows : public QObject
{
    Q_OBJECT

private slots:
    void followsTheRegionalSetting_data();
    void followsTheRegionalSetting();
};

// The separator is the user's regional setting, read through the system's
// locale functions.
void tst_SystemTimeSeparatorWindows::followsTheRegionalSetting_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("expected");

    QTest::newRow("colon") << ":" << ":";
    QTest::newRow("full stop") << "." << ".";
    QTest::newRow("empty inserts nothing") << "" << "";
    QTest::newRow("two characters") << "::" << ":";
    QTest::newRow("longer than the system allows") << "::::::::::::" << ":";
}

void tst_SystemTimeSeparatorWindows::followsTheRegionalSetting()
{
    QFETCH(QString, setting);
    QFETCH(QString, expected);

    const RegionalTimeSeparator restoreAfterwards;
    if (!RegionalTimeSeparator::set(setting))
        QSKIP("The system does not take this setting");
    QCOMPARE(TimeSeparator::system(), expected);
}

QTEST_GUILESS_MAIN(tst_SystemTimeSeparatorWindows)
#include "tst_systemtimeseparator_windows.moc"
