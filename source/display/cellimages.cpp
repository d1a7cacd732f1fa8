// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "cellimages.h"

#include <QtGui/QPainter>

void CellImages::setLook(const Look &look)
{
    if (look == m_look)
        return;
    m_look = look;
    m_images.clear();
}

const QImage &CellImages::image(const SegmentLayout &layout, int cell, char character, bool point)
{
    const int key = (cell << 9) | (static_cast<unsigned char>(character) << 1) | int(point);
    auto found = m_images.find(key);
    if (found == m_images.end()) {
        // A stopwatch needs some twenty pictures a cell; a text that keeps
        // bringing new characters only makes them be drawn again.
        constexpr qsizetype maxImages = 512;
        if (m_images.size() >= maxImages)
            m_images.clear();
        found = m_images.insert(key, draw(layout, cell, character, point));
    }
    return *found;
}

// Drawn with the same strokes, on the same background, as the display
// draws the cell, so that antialiasing gives the same pixels.
QImage CellImages::draw(const SegmentLayout &layout, int cell, char character, bool point) const
{
    const QRect bounds = layout.bounds(cell, point);
    QImage picture(bounds.size(), m_look.format);
    picture.fill(QColor::fromRgba(m_look.background));
    QPainter painter(&picture);
    painter.translate(-bounds.topLeft());
    SegmentPainter segments(painter, m_look.segments);
    segments.drawCell(layout.origin(cell), layout.segmentLength(), character, point);
    return picture;
}
