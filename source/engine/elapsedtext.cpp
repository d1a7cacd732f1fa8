// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "elapsedtext.h"

#include "days.h"
#include "timeseparator.h"

#include <algorithm>
#include <cmath>

namespace {

char16_t *putDigits(char16_t *out, int value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    }
    return out + width;
}
} // namespace

ElapsedText::ElapsedText(QStringView separator)
{
    // At most one character, whatever the caller passed.
    const QString used = TimeSeparator::fromSetting(separator);
    m_separatorLength = used.size();
    std::copy_n(used.utf16(), m_separatorLength, m_text.begin() + 2);
    m_text[4 + m_separatorLength] = u'.';
}

QStringView ElapsedText::format(double days)
{
    // rint rounds half to even in the default rounding mode. fmod is exact,
    // so huge values keep their time of day; a value that is not a number at
    // all shows zero rather than whatever the conversion would make of it.
    const double milliseconds = std::rint(days * double(millisecondsPerDay));
    const double timeOfDay = std::isfinite(milliseconds)
            ? std::fmod(std::fabs(milliseconds), double(millisecondsPerDay))
            : 0.0;
    const auto t = static_cast<int>(timeOfDay);

    char16_t *out = putDigits(m_text.data(), t / 60'000 % 60, 2) + m_separatorLength;
    out = putDigits(out, t % 60'000 / 1000, 2);
    putDigits(out + 1, t % 1000, 3);
    return {m_text.data(), 8 + m_separatorLength};
}

