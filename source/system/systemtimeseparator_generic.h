// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>

namespace TimeSeparator {

// The text between the hour field and the minutes of a Qt time format such
// as "HH:mm:ss", with its quotes taken out, or nothing when the format has
// no hour followed by minutes.
std::optional<QString> inQtTimeFormat(QStringView format);

} // namespace TimeSeparator
