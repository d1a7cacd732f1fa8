// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

#include <QtCore/QString>

#include <optional>

// The character the locale puts between hours and minutes, as the stopwatch
// uses it between minutes and seconds. The system's setting is read by the
// system layer (systemtimeseparator.h).
namespace TimeSeparator {

// The stopwatch's rule for the locale's setting: exactly one character is used
// as it is, an empty setting inserts nothing, and a longer setting, or one that
// could not be read, gives ":".
QString fromSetting(std::optional<QStringView> setting);

} // namespace TimeSeparator
