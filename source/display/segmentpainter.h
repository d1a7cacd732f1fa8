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

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtGui/QBrush>
#include <QtGui/QColor>
#include <QtGui/QPen>

class QPainter;

// Where the digit cells of a seven-segment display sit in a widget of a given
// size. The geometry is QLCDNumber's, to the pixel.
class SegmentLayout
{
public:
    SegmentLayout(QSize size, int count, bool smallPoint);

    int segmentLength() const { return m_segmentLength; }
    QPoint origin(int cell) const { return {m_xOffset + m_xAdvance * cell, m_yOffset}; }
    // Every pixel a cell can touch, antialiasing included, at any scale; a
    // lit small point reaches into the space after the cell.
    QRect bounds(int cell, bool point) const;

private:
    bool m_smallPoint;
    int m_segmentLength;
    int m_xAdvance;
    int m_xOffset;
    int m_yOffset;
};

// Draws digit cells with QLCDNumber's strokes, in QLCDNumber's order: the same
// polygons and lines, so that antialiasing gives the same pixels.
// How segments look: the one place the display, and its pictures of cells,
// take the look from.
struct SegmentLook
{
    QRgb light = 0;
    QRgb dark = 0;
    QRgb foreground = 0;
    // Segments filled with the foreground colour; their edges drawn in the
    // light and dark colours; a full stop drawn between two cells.
    bool filled = false;
    bool shadowed = false;
    bool smallPoint = false;

    friend bool operator==(const SegmentLook &, const SegmentLook &) = default;
};

class SegmentPainter
{
public:
    // Sets the painter up for the segments: call it after anything else is
    // drawn.
    SegmentPainter(QPainter &painter, const SegmentLook &look);

    void drawCell(QPoint origin, int segmentLength, char character, bool point);

private:
    void drawSegment(QPoint origin, int segment, int segmentLength);

    QPainter &m_painter;
    QPen m_lightPen;
    QPen m_darkPen;
    QBrush m_fill;
    bool m_filled;
    bool m_shadowed;
    bool m_smallPoint;
};
