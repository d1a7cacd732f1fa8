// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

#include <QtCore/QString>
#include <QtCore/qsystemdetection.h>

#include <optional>
#include <string_view>

// The character the locale puts between hours and minutes, as the stopwatch
// uses it between minutes and seconds.
namespace TimeSeparator {

// The stopwatch's rule for the locale's setting: exactly one character is used
// as it is, an empty setting inserts nothing, and a longer setting, or one that
// could not be read, gives ":".
QString fromSetting(std::optional<QStringView> setting);

#ifndef Q_OS_WIN
// The text between the hour and the minutes of a C library time format such
// as "%H:%M:%S", or nothing when the format has no hour followed by minutes
// or the text is not valid in its character set. ampmFormat stands in for
// "%r", the locale's twelve-hour format; codeset names the character set of
// both, as nl_langinfo(CODESET) does.
std::optional<QString> inTimeFormat(std::string_view format, std::string_view ampmFormat = {},
                                    const char *codeset = "UTF-8");
#endif

// The separator of the current locale, by the rule above. On Unix it comes
// from the C library's LC_TIME, so QCoreApplication (which sets the C locale
// from the environment) must exist first; on Windows from the user's regional
// settings.
QString system();

} // namespace TimeSeparator
