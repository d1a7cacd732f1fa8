// Copyright (C) 2016 The Qt Company Ltd.
// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: LGPL-3.0-only
//
// Follows the drawing code of Qt's QLCDNumber (qtbase, file
// src/widgets/widgets/qlcdnumber.cpp) closely: which segments a character
// lights, their shapes and places, and how a text or a number is read into
// cells. It is licensed, as that file is, under the LGPL-3.0 choice of Qt's
// licence.

#include "digitcells.h"

#include <QtCore/QString>

#include <algorithm>

namespace {
// The characters of a text as the cells show them: one per UTF-16 unit, but
// a character outside the BMP, which takes two, is one gap.
class Characters
{
public:
    explicit Characters(QStringView text) : m_text(text) {}

    bool atEnd() const { return m_next >= m_text.size(); }

    char next()
    {
        const QChar unit = m_text[m_next++];
        if (unit.isHighSurrogate() && !atEnd() && m_text[m_next].isLowSurrogate()) {
            ++m_next;
            return ' ';
        }
        return unit.toLatin1();
    }

private:
    QStringView m_text;
    qsizetype m_next = 0;
};

qsizetype characterCount(QStringView text)
{
    qsizetype count = 0;
    for (Characters characters(text); !characters.atEnd(); characters.next())
        ++count;
    return count;
}
} // namespace

DigitCells::DigitCells(int count)
    : m_count(std::clamp(count, 0, maxCount))
{
    std::fill_n(m_characters.begin(), m_count, ' ');
    if (m_count > 0)
        m_characters[m_count - 1] = '0';
}

DigitCells DigitCells::forText(QStringView text, int count, bool smallPoint)
{
    DigitCells cells(count);
    const int last = cells.m_count - 1;
    std::fill_n(cells.m_characters.begin(), cells.m_count, ' ');
    if (last < 0)
        return cells;

    Characters characters(text);
    if (!smallPoint) {
        const qsizetype length = characterCount(text);
        for (qsizetype skipped = length - cells.m_count; skipped > 0; --skipped)
            characters.next();
        for (int cell = cells.m_count - int(std::min<qsizetype>(length, cells.m_count)); !characters.atEnd(); ++cell)
            cells.m_characters[cell] = characters.next();
        return cells;
    }

    int filled = -1;
    bool lastWasPoint = true;
    while (!characters.atEnd()) {
        const char next = characters.next();
        if (next == '.') {
            // A point with no digit of its own before it gets a blank cell.
            if (lastWasPoint) {
                if (filled == last)
                    break;
                cells.m_characters[++filled] = ' ';
            }
            cells.m_points[filled] = true;
            lastWasPoint = true;
        } else {
            if (filled == last)
                break;
            cells.m_characters[++filled] = next;
            lastWasPoint = false;
        }
    }
    const int shift = last - filled;
    std::copy_backward(cells.m_characters.begin(), cells.m_characters.begin() + filled + 1,
                       cells.m_characters.begin() + cells.m_count);
    std::fill_n(cells.m_characters.begin(), shift, ' ');
    cells.m_points <<= shift;
    return cells;
}

std::optional<DigitCells> DigitCells::forNumber(int number, int count, bool smallPoint)
{
    const qint64 magnitude = number < 0 ? -qint64(number) : qint64(number);
    QString text = QString::asprintf("%*lld", count, static_cast<long long>(magnitude));
    if (number < 0) {
        // The sign goes just before the first digit, into the padding if
        // there is any.
        const auto firstDigit = std::ranges::find_if(text, [](QChar c) { return c != u' '; });
        if (firstDigit != text.begin())
            *(firstDigit - 1) = u'-';
        else
            text.prepend(u'-');
    }
    if (text.size() > count)
        return std::nullopt;
    return forText(text, count, smallPoint);
}

std::optional<DigitCells> DigitCells::forNumber(double number, int count, bool smallPoint)
{
    // As many significant digits as fit, in printf's %g notation; "e+" is
    // written " e", as Qt's LCD number does.
    QString text;
    int precision = count;
    do {
        text = QString::asprintf("%*.*g", count, precision, number);
        const qsizetype exponent = text.indexOf(u'e');
        if (exponent > 0 && exponent + 1 < text.size() && text[exponent + 1] == u'+') {
            text[exponent] = u' ';
            text[exponent + 1] = u'e';
        }
    } while (precision-- > 0 && text.size() > count);
    if (text.size() > count)
        return std::nullopt;
    return forText(text, count, smallPoint);
}
