// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

#include <QtCore/QBasicTimer>
#include <QtCore/QElapsedTimer>
#include <QtWidgets/QLCDNumber>

// The seven-segment display. It shows its Value text, and restyles through
// BorderStyle (the frame) and SegmentStyle (the digits).
//
// Value may change far more often than a screen can show it (the stopwatch
// assigns it every millisecond), so the widget is repainted once per frame of
// the screen it is on, always with the newest text: assigning Value only
// copies the text, and shows it when the next frame is due. The first change
// after a quiet spell is shown at once.
class TLCDNumber : public QLCDNumber
{
    Q_OBJECT
    // The form sets these by their names; the accessors are named apart from
    // QLCDNumber's value() and segmentStyle(), which mean other things.
    Q_PROPERTY(QString Value READ valueText WRITE setValue)
    Q_PROPERTY(TBorderStyle BorderStyle READ borderStyle WRITE setBorderStyle)
    Q_PROPERTY(TLCDSegmentStyle SegmentStyle READ lcdSegmentStyle WRITE setSegmentStyle)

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

    TLCDSegmentStyle lcdSegmentStyle() const;
    // uic sets the SegmentStyle property through a setter of that name, so
    // it overloads QLCDNumber's own, which stays usable beside it.
    void setSegmentStyle(TLCDSegmentStyle style);
    using QLCDNumber::setSegmentStyle;

    // The QFrame shape and shadow that draw a border style.
    static int frameStyleFor(TBorderStyle style);

    // Tells assistive technology that the text changed. The display's
    // accessible name is always the value it shows, but a change is announced
    // only when the caller says so: a screen reader should hear a start or a
    // stop, not every millisecond.
    void announceValue();

signals:
    // A mouse button was released over the display.
    void MouseUp(TLCDNumber::TMouseButton button, Qt::KeyboardModifiers shift, QPoint position);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void showValueIfFrameDue();
    void showValue();
    qint64 framePeriodNs() const;

    QString m_value;
    QString m_shownValue;
    // Frames are due on a grid of the screen's frame period, measured on the
    // monotonic clock; the timer shows a text that no later change brings.
    QElapsedTimer m_frameClock;
    qint64 m_nextFrameNs = 0;
    QBasicTimer m_frameTimer;
    TBorderStyle m_borderStyle = bsEmbossed;
};
