// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

#include <QtCore/QStringView>

#include <array>

// Turns an elapsed time into the display's text, "mm:ss.zzz": two-digit
// minutes, the time separator, two-digit seconds, ".", three-digit
// milliseconds. The text is written into a buffer the object owns, so
// formatting never allocates; the returned view is valid until the next call.
class ElapsedText
{
public:
    // The separator goes between minutes and seconds as the locale's rule
    // (TimeSeparator::fromSetting) takes a setting: one character as it is
    // (a code point, which may take two UTF-16 units), none for an empty
    // one, and ":" for a longer one.
    explicit ElapsedText(QStringView separator = u":");

    // Rounds days to the nearest millisecond (ties to even), takes the
    // magnitude of a negative value and drops whole days and hours.
    QStringView format(double days);

private:
    // "mm", the separator (up to two UTF-16 units), "ss.zzz".
    std::array<char16_t, 10> m_text{};
    qsizetype m_separatorLength = 0;
};
