// Copyright (C) 2016 The Qt Company Ltd.
// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: LGPL-3.0-only
//
// Follows the drawing code of Qt's QLCDNumber (qtbase, file
// src/widgets/widgets/qlcdnumber.cpp) closely: which segments a character
// lights, their shapes and places, and how a text or a number is read into
// cells. It is licensed, as that file is, under the LGPL-3.0 choice of Qt's
// licence.

#pragma once

#include <QtCore/QStringView>

#include <array>
#include <bitset>
#include <optional>

// What each digit cell of a seven-segment display shows: one character, and
// whether the small decimal point after it is lit. The rules are QLCDNumber's,
// so that the display reads a text or a number exactly as Qt's widget would.
class DigitCells
{
public:
    static constexpr int maxCount = 99;

    DigitCells() = default;
    // count blank cells, except the last, which shows "0".
    explicit DigitCells(int count);

    // A text fills the cells character by character, right-aligned. Without
    // small points a longer text keeps its end; with them a full stop lights
    // the point of the cell before it, and a longer text keeps its start.
    static DigitCells forText(QStringView text, int count, bool smallPoint);
    // A number in decimal, right-aligned; none if it cannot fit.
    static std::optional<DigitCells> forNumber(int number, int count, bool smallPoint);
    static std::optional<DigitCells> forNumber(double number, int count, bool smallPoint);

    int count() const { return m_count; }
    // Latin-1; any other character is 0, which no segment draws.
    char character(int cell) const { return m_characters[cell]; }
    bool point(int cell) const { return m_points[cell]; }

    friend bool operator==(const DigitCells &, const DigitCells &) = default;

private:
    int m_count = 0;
    std::array<char, maxCount> m_characters{};
    std::bitset<maxCount> m_points;
};
