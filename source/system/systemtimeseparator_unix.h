// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

#include <QtCore/QString>

#include <optional>
#include <string_view>

namespace TimeSeparator {

// The text between the hour and the minutes of a C library time format such
// as "%H:%M:%S", or nothing when the format has no hour followed by minutes
// or the text is not valid in its character set. ampmFormat stands in for
// "%r", the locale's twelve-hour format; codeset names the character set of
// both, as nl_langinfo(CODESET) does.
std::optional<QString> inTimeFormat(std::string_view format, std::string_view ampmFormat = {},
                                    const char *codeset = "UTF-8");

} // namespace TimeSeparator
