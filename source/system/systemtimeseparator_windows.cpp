// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "systemtimeseparator.h"
#include "timeseparator.h"

#include <qt_windows.h>

#include <iterator>

QString TimeSeparator::system()
{
    wchar_t setting[8] = {};
    const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STIME, setting, int(std::size(setting)));
    if (length == 0) {
        // A separator too long for the buffer falls back to ":" just the same.
        return fromSetting(std::nullopt);
    }
    return fromSetting(QStringView(reinterpret_cast<const char16_t *>(setting), length - 1));
}
