// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

#include "segmentpainter.h"

#include <QtCore/QHash>
#include <QtCore/QSize>
#include <QtGui/QImage>

// Pictures of single digit cells, each drawn once and then copied wherever
// its cell shows the same character again: copying a cell costs a fraction
// of drawing its segments. A copy has exactly the pixels that drawing would
// give only where the cell's pixels are its own, on a plain background, one
// device pixel a point, into an image of the same format; the display checks
// that before it copies. (At other scales Qt's antialiasing of a shape
// depends on what else is being drawn with it, by a level here and there.)
class CellImages
{
public:
    // Everything a cell's picture depends on besides its character.
    struct Look
    {
        SegmentLook segments;
        QSize size;
        int count = 0;
        QRgb background = 0;
        QImage::Format format = QImage::Format_Invalid;

        friend bool operator==(const Look &, const Look &) = default;
    };

    // Forgets the pictures drawn for another look.
    void setLook(const Look &look);

    // The cell's picture, covering its bounds, drawn first if need be.
    const QImage &image(const SegmentLayout &layout, int cell, char character, bool point);

private:
    QImage draw(const SegmentLayout &layout, int cell, char character, bool point) const;

    Look m_look;
    QHash<int, QImage> m_images;
};
