// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "main.h"

#include "lateframe.h"
#include "placement.h"
#include "visibleframe.h"
#include "ui_main.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QResizeEvent>
#include <QtGui/QScreen>
#include <QtGui/QWindow>

namespace {
// Reset always shows this, whatever the locale's time separator.
constexpr QStringView zeroText = u"00:00.000";
// The form stores the window's designed place, 485,290, but uic applies only
// the size of a top-level widget's geometry; the window moves itself there,
// or as near as its screen allows.
constexpr QPoint designedPosition(485, 290);

// The member after value, and after the last one the first again.
template<typename Enum>
Enum nextInCycle(Enum value, Enum last)
{
    return value == last ? Enum(0) : static_cast<Enum>(static_cast<int>(value) + 1);
}
} // namespace

TForm1::TForm1(const Clock &clock, QStringView separator, QWidget *parent)
    : QWidget(parent),
      ui(std::make_unique<Ui::TForm1>()),
      m_stopwatch(clock),
      m_elapsedText(separator)
{
    ui->setupUi(this);
    move(designedPosition);
    ui->Button1->setFocus();

    // The stopwatch needs ticks while stopped too: they keep Current moving
    // with the clock, so that a resumed count continues where it stopped.
    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(1);
    connect(&Timer1, &PeriodicTimer::timeout, this, &TForm1::Timer1Timer);
    Timer1.start();
}

TForm1::~TForm1() = default;

// The window is placed once, when it is first shown: by then it has its
// frame, whose size Windows knows (the title bar, at any pixel density).
// Where the window system has moved it already when it made it, it goes
// back to the designed place first.
void TForm1::showEvent(QShowEvent *event)
{
    if (!m_placed && windowHandle()) {
        m_placed = true;
        const QRect seen = visibleFrameGeometry(*windowHandle());
        // move() places Qt's frame, which may lie inside the one seen.
        const QPoint inside = frameGeometry().topLeft() - seen.topLeft();
        const QRect designed(designedPosition - inside, seen.size());
        const QScreen *shown = QGuiApplication::screenAt(designed.topLeft());
        if (!shown)
            shown = QGuiApplication::primaryScreen();
        if (shown)
            move(fittedPosition(designed, shown->availableGeometry()) + inside);
    }
    QWidget::showEvent(event);
}

// A frame that appears after the window was shown may take its room from the
// client area (lateframe.h); the client area gets it back. The sizes are the
// widget's own, not the event's: a resize event may reach the widget after
// the next resize, carrying the size before it.
void TForm1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QWindow *const window = windowHandle();
    if (!window)
        return;
    const QMargins frame = window->frameMargins();
    const std::optional<QSize> before = sizeBeforeALateFrame(m_frame, frame, m_size, size());
    m_frame = frame;
    m_size = size();
    if (before)
        resize(*before);
}

void TForm1::Timer1Timer()
{
    m_stopwatch.tick();
    if (m_stopwatch.isRunning())
        ui->LCDNumber1->setValue(m_elapsedText.format(m_stopwatch.elapsedDays()));
}

void TForm1::Button1Click()
{
    if (m_stopwatch.start())
        ui->LCDNumber1->announceValue();
}

void TForm1::Button2Click()
{
    if (m_stopwatch.toggle())
        ui->LCDNumber1->announceValue();
}

void TForm1::Button3Click()
{
    if (m_stopwatch.reset()) {
        ui->LCDNumber1->setValue(zeroText);
        ui->LCDNumber1->announceValue();
    }
}

void TForm1::LCDNumber1MouseUp(TLCDNumber::TMouseButton button, Qt::KeyboardModifiers, QPoint)
{
    TLCDNumber *const display = ui->LCDNumber1;
    switch (button) {
    case TLCDNumber::mbLeft:
        display->setBorderStyle(nextInCycle(display->borderStyle(), TLCDNumber::bsEmbossed));
        break;
    case TLCDNumber::mbRight:
        display->setSegmentStyle(nextInCycle(display->segmentStyle(), TLCDNumber::ssFlat));
        break;
    case TLCDNumber::mbMiddle:
        break;
    }
}
