// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "timeseparator.h"

#include <QtCore/QList>

QString TimeSeparator::fromSetting(std::optional<QStringView> setting)
{
    if (!setting)
        return QStringLiteral(":");
    // Count characters, not UTF-16 units: a separator outside the BMP is one
    // character too.
    const qsizetype characters = setting->toUcs4().size();
    if (characters > 1)
        return QStringLiteral(":");
    return setting->toString();
}
