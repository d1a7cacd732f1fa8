// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "systemtimeseparator.h"
#include "systemtimeseparator_generic.h"
#include "timeseparator.h"

#include <QtCore/QLocale>

#include <algorithm>

// Cuts the locale's separator out of Qt's short time format, then lets fromSetting settle missing
// or overlong text.
std::optional<QString> TimeSeparator::inQtTimeFormat(QStringView format)
{
    const auto isHour = [](QChar c) { return c == u'h' || c == u'H'; };
    const auto hour = std::find_if(format.begin(), format.end(), isHour);
    // With no hour field this is end again, so the check can wait.
    const auto afterHour = std::find_if_not(hour, format.end(), isHour);
    const auto minutes = std::find(afterHour, format.end(), u'm');
    if (hour == format.end() || minutes == format.end())
        return std::nullopt;
    // "HH'h'mm" yields "'h'" here, then "h".
    QString between(afterHour, minutes - afterHour);
    between.remove(u'\'');
    return between;
}

QString TimeSeparator::system()
{
    const std::optional<QString> separator = inQtTimeFormat(QLocale::system().timeFormat(QLocale::ShortFormat));
    // Absent and empty differ: nullopt gives ":", an empty text (from "Hmm") inserts nothing.
    if (!separator)
        return fromSetting(std::nullopt);
    return fromSetting(QStringView(*separator));
}
