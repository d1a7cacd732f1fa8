// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "systemtimeseparator.h"
#include "timeseparator.h"

#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>

// Qt's time format for the locale, such as "HH:mm:ss": the text between the
// hour field and the minutes, quotes taken out.
QString TimeSeparator::system()
{
    const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    qsizetype hour = format.indexOf(QRegularExpression(u"[hH]"_qs));
    if (hour < 0)
        return fromSetting(std::nullopt);
    while (hour < format.size() && (format[hour] == u'h' || format[hour] == u'H'))
        ++hour;
    const qsizetype minutes = format.indexOf(u'm', hour);
    if (minutes < 0)
        return fromSetting(std::nullopt);
    QString between = format.mid(hour, minutes - hour);
    between.remove(u'\'');
    return fromSetting(QStringView(between));
}
