// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

#include "cellimages.h"
#include "digitcells.h"
#include "framepacer.h"

#include <QtCore/QBasicTimer>
#include <QtCore/QLocale>
#include <QtWidgets/QFrame>

#include <optional>

// The seven-segment display. It shows its Value text, and restyles through
// BorderStyle (the frame) and SegmentStyle (the digits). A text that reads
// as a number is shown as QLCDNumber shows that number, any other as
// QLCDNumber shows that text (see setValue); the cells are drawn to the
// pixel as QLCDNumber draws them, in digitCount cells, but only the cells
// whose character changed are repainted.
//
// Value may change far more often than a screen can show it (the stopwatch
// assigns it every millisecond), so the widget is repainted once per frame of
// the screen it is on, always with the newest text: assigning Value only
// copies the text, and shows it when the next frame is due. The first change
// after a quiet spell is shown at once.
class TLCDNumber : public QFrame
{
    Q_OBJECT
    // The form sets these by their names.
    Q_PROPERTY(QString Value READ valueText WRITE setValue)
    Q_PROPERTY(TBorderStyle BorderStyle READ borderStyle WRITE setBorderStyle)
    Q_PROPERTY(TLCDSegmentStyle SegmentStyle READ segmentStyle WRITE setSegmentStyle)
    Q_PROPERTY(int digitCount READ digitCount WRITE setDigitCount)
    Q_PROPERTY(bool smallDecimalPoint READ smallDecimalPoint WRITE setSmallDecimalPoint)

public:
    enum TBorderStyle {
        bsNone,
        bsSingle,
        bsDouble,
        bsRaisedPanel,
        bsSunkenPanel,
        bsRaised3d,
        bsSunken3d,
        bsEtched,
        bsEmbossed,
    };
    Q_ENUM(TBorderStyle)

    enum TLCDSegmentStyle { ssOutline, ssFilled, ssFlat };
    Q_ENUM(TLCDSegmentStyle)

    enum TMouseButton { mbLeft, mbRight, mbMiddle };
    Q_ENUM(TMouseButton)

    explicit TLCDNumber(QWidget *parent = nullptr);

    // A text that reads as an integer is shown as that integer, one that reads
    // as a floating-point number (in the widget's locale) as that number, and
    // any other text character by character.
    QString valueText() const { return m_value; }
    void setValue(QStringView text);

    // The Value the widget shows now: it trails Value by about a frame.
    QString shownValue() const { return m_shownValue; }

    // Starts at bsEmbossed without being applied, so until the first change
    // the frame is the widget's own default.
    TBorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(TBorderStyle style);

    TLCDSegmentStyle segmentStyle() const { return m_segmentStyle; }
    void setSegmentStyle(TLCDSegmentStyle style);

    // From 0 to 99 cells; 5 to begin with.
    int digitCount() const { return m_cells.count(); }
    void setDigitCount(int count);

    // Whether a full stop lights a point between two cells instead of taking
    // a cell of its own.
    bool smallDecimalPoint() const { return m_smallPoint; }
    void setSmallDecimalPoint(bool small);

    QSize sizeHint() const override;

    // The QFrame shape and shadow that draw a border style.
    static int frameStyleFor(TBorderStyle style);

    // The clock frames are paced by: the monotonic clock, unless a test
    // gives another (it must outlive the display).
    void setFrameClock(const FrameClock &clock);

    // Shows the newest Value at once and tells assistive technology that the
    // text changed. The display's accessible name is always the value it
    // shows, but a change is announced only when the caller says so: a
    // screen reader should hear a start or a stop, not every millisecond.
    void announceValue();

signals:
    // A mouse button was released over the display.
    void MouseUp(TLCDNumber::TMouseButton button, Qt::KeyboardModifiers shift, QPoint position);

protected:
    void changeEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void showValueIfFrameDue();
    void startFrameTimer(qint64 now);
    void showValue();
    std::optional<DigitCells> cellsFor(QStringView text) const;
    void showCells(const DigitCells &cells);
    bool ownsItsPixels(const SegmentLayout &layout, int cell) const;
    qint64 framePeriodNs() const;

    QLocale m_numberLocale;
    DigitCells m_cells{5};
    bool m_smallPoint = false;
    TLCDSegmentStyle m_segmentStyle = ssFilled;
    QString m_value;
    QString m_shownValue;
    // Frames are due on a grid of the screen's frame period; the timer shows
    // a text that no later change brings.
    ElapsedFrameClock m_elapsedClock;
    const FrameClock *m_frameClock = &m_elapsedClock;
    FramePacer m_pacer;
    QBasicTimer m_frameTimer;
    TBorderStyle m_borderStyle = bsEmbossed;
    CellImages m_cellImages;
};
