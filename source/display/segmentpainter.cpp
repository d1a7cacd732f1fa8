// Copyright (C) 2016 The Qt Company Ltd.
// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: LGPL-3.0-only
//
// Follows the drawing code of Qt's QLCDNumber (qtbase, file
// src/widgets/widgets/qlcdnumber.cpp) closely: which segments a character
// lights, their shapes and places, and how a text or a number is read into
// cells. It is licensed, as that file is, under the LGPL-3.0 choice of Qt's
// licence.

#include "segmentpainter.h"

#include <QtCore/QLine>
#include <QtGui/QPainter>

#include <algorithm>
#include <array>

namespace {
enum class Shade { Light, Dark };

struct Edge
{
    QPoint to;
    Shade shade;
};

// A segment's outline: edges that run one after another from start and end
// back at it, each in the shade of the light falling on it.
struct Outline
{
    QPoint start;
    std::array<Edge, 6> edges{};
    int edgeCount = 0;

    void lineTo(int x, int y, Shade shade) { edges[edgeCount++] = {start + QPoint(x, y), shade}; }
};

// Segments 0 to 6 are the usual seven (top, upper left, upper right, middle,
// lower left, lower right, bottom); 7 is the decimal point, 8 and 9 the dots
// of a colon.
Outline outline(int segment, QPoint origin, int length, bool smallPoint)
{
    using enum Shade;
    const int width = length / 5;
    Outline shape;
    switch (segment) {
    case 0:
        shape.start = origin;
        shape.lineTo(length - 1, 0, Light);
        shape.lineTo(length - width - 1, width, Dark);
        shape.lineTo(width, width, Dark);
        shape.lineTo(0, 0, Dark);
        break;
    case 1:
        shape.start = origin + QPoint(0, 1);
        shape.lineTo(width, width, Light);
        shape.lineTo(width, length - width / 2 - 2, Dark);
        shape.lineTo(0, length - 2, Dark);
        shape.lineTo(0, 0, Light);
        break;
    case 2:
        shape.start = origin + QPoint(length - 1, 1);
        shape.lineTo(0, length - 2, Dark);
        shape.lineTo(-width, length - width / 2 - 2, Dark);
        shape.lineTo(-width, width, Light);
        shape.lineTo(0, 0, Light);
        break;
    case 3:
        shape.start = origin + QPoint(0, length);
        shape.lineTo(width, -width / 2, Light);
        shape.lineTo(length - width - 1, -width / 2, Light);
        shape.lineTo(length - 1, 0, Light);
        // An odd width does not halve evenly; the lower edge makes up for it.
        if (width & 1) {
            shape.lineTo(length - width - 3, width / 2 + 1, Dark);
            shape.lineTo(width + 2, width / 2 + 1, Dark);
        } else {
            shape.lineTo(length - width - 1, width / 2, Dark);
            shape.lineTo(width, width / 2, Dark);
        }
        shape.lineTo(0, 0, Dark);
        break;
    case 4:
        shape.start = origin + QPoint(0, length + 1);
        shape.lineTo(width, width / 2, Light);
        shape.lineTo(width, length - width - 2, Dark);
        shape.lineTo(0, length - 2, Dark);
        shape.lineTo(0, 0, Light);
        break;
    case 5:
        shape.start = origin + QPoint(length - 1, length + 1);
        shape.lineTo(0, length - 2, Dark);
        shape.lineTo(-width, length - width - 2, Dark);
        shape.lineTo(-width, width / 2, Light);
        shape.lineTo(0, 0, Light);
        break;
    case 6:
        shape.start = origin + QPoint(0, length * 2);
        shape.lineTo(width, -width, Light);
        shape.lineTo(length - width - 1, -width, Light);
        shape.lineTo(length - 1, 0, Light);
        shape.lineTo(0, 0, Dark);
        break;
    default: {
        // The small squares: a point sits after the digit when it takes no
        // cell of its own, under it when it does.
        const QPoint offset = segment == 8 ? QPoint(length / 2 - width / 2 + 1, length / 2 + width)
                : segment == 9             ? QPoint(length / 2 - width / 2 + 1, 3 * length / 2 + width)
                : smallPoint               ? QPoint(length + width / 2, length * 2)
                                           : QPoint(length / 2, length * 2);
        shape.start = origin + offset;
        shape.lineTo(width, 0, Dark);
        shape.lineTo(width, -width, Dark);
        shape.lineTo(0, -width, Light);
        shape.lineTo(0, 0, Light);
        break;
    }
    }
    return shape;
}

// The segments that draw a character, as digits; none for a character the
// display cannot show.
const char *segmentsOf(char character)
{
    static const char *const digits[] = {"012456", "25",  "02346",   "02356",  "1235",
                                         "01356",  "013456", "025", "0123456", "012356"};
    static const char *const hexLetters[] = {"012345", "13456", "0146", "23456", "01346", "0134"};
    if (character >= '0' && character <= '9')
        return digits[character - '0'];
    if (character >= 'A' && character <= 'F')
        return hexLetters[character - 'A'];
    if (character >= 'a' && character <= 'f')
        return hexLetters[character - 'a'];
    switch (character) {
    case '-':
        return "3";
    case 'O':
        return digits[0];
    case 'g':
        return digits[9];
    case '.':
        return "7";
    case 'h':
        return "1345";
    case 'H':
        return "12345";
    case 'l':
    case 'L':
        return "146";
    case 'o':
        return "3456";
    case 'p':
    case 'P':
        return "01234";
    case 'r':
    case 'R':
        return "34";
    case 's':
    case 'S':
        return digits[5];
    case 'u':
        return "456";
    case 'U':
        return "12456";
    case 'y':
    case 'Y':
        return "12356";
    case ':':
        return "89";
    case '\'':
        return "0123";
    default:
        return "";
    }
}
} // namespace

SegmentLayout::SegmentLayout(QSize size, int count, bool smallPoint)
    : m_smallPoint(smallPoint)
{
    const int digitSpace = smallPoint ? 2 : 1;
    const int lengthByWidth = size.width() * 5 / (count * (5 + digitSpace) + digitSpace);
    const int lengthByHeight = size.height() * 5 / 12;
    m_segmentLength = std::min(lengthByWidth, lengthByHeight);
    m_xAdvance = m_segmentLength * (5 + digitSpace) / 5;
    m_xOffset = (size.width() - count * m_xAdvance + m_segmentLength / 5) / 2;
    m_yOffset = (size.height() - m_segmentLength * 2) / 2;
}

QRect SegmentLayout::bounds(int cell, bool point) const
{
    const int width = m_segmentLength / 5;
    const int right = m_smallPoint && point ? m_segmentLength + width / 2 + width : m_segmentLength - 1;
    // Edges run through pixel centres, a pixel wide, with square caps: a
    // slanted end reaches 0.71 of a pixel past its corner. So antialiasing
    // touches one pixel more on each side, and at a scale s that is at least
    // 0.79 s device pixels inside the margin: more than the half pixel that
    // rounding the margin to device pixels can take away.
    constexpr int margin = 1;
    const QPoint topLeft = origin(cell);
    return QRect(topLeft, topLeft + QPoint(right, 2 * m_segmentLength)).adjusted(-margin, -margin, margin, margin);
}

SegmentPainter::SegmentPainter(QPainter &painter, const SegmentLook &look)
    : m_painter(painter)
    , m_lightPen(QColor::fromRgba(look.light))
    , m_darkPen(QColor::fromRgba(look.dark))
    , m_fill(QColor::fromRgba(look.foreground))
    , m_filled(look.filled)
    , m_shadowed(look.shadowed)
    , m_smallPoint(look.smallPoint)
{
    m_painter.setRenderHint(QPainter::Antialiasing);
    // Edges are one pixel wide: centred on pixels, they stay sharp.
    if (m_shadowed)
        m_painter.translate(0.5, 0.5);
}

void SegmentPainter::drawCell(QPoint origin, int segmentLength, char character, bool point)
{
    for (const char *segment = segmentsOf(character); *segment; ++segment)
        drawSegment(origin, *segment - '0', segmentLength);
    if (m_smallPoint && point)
        drawSegment(origin, 7, segmentLength);
}

void SegmentPainter::drawSegment(QPoint origin, int segment, int segmentLength)
{
    const Outline shape = outline(segment, origin, segmentLength, m_smallPoint);
    if (m_filled) {
        std::array<QPoint, 6> corners;
        std::transform(shape.edges.begin(), shape.edges.begin() + shape.edgeCount, corners.begin(),
                       [](const Edge &edge) { return edge.to; });
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(m_fill);
        m_painter.drawPolygon(corners.data(), shape.edgeCount);
        m_painter.setBrush(Qt::NoBrush);
    }
    if (m_shadowed) {
        QPoint from = shape.start;
        for (int i = 0; i < shape.edgeCount; ++i) {
            const Edge &edge = shape.edges[i];
            m_painter.setPen(edge.shade == Shade::Light ? m_lightPen : m_darkPen);
            m_painter.drawLine(QLine(from, edge.to));
            from = edge.to;
        }
    }
}
