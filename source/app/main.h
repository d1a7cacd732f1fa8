// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

#include "elapsedtext.h"
#include "periodictimer.h"
#include "stopwatch.h"
#include "tlcdnumber.h"
#include <QtWidgets/QWidget>

#include <memory>

namespace Ui {
class TForm1;
}

// The stopwatch window: the display across the top and the Start, Stop and
// Reset buttons below it. Its layout, and the binding of each button and of
// the display to the handler of the same name, come from the stored form.
class TForm1 : public QWidget
{
    Q_OBJECT

public:
    // separator: the locale's time separator for the running display, at
    // most one character.
    TForm1(const Clock &clock, QStringView separator, QWidget *parent = nullptr);
    ~TForm1() override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void Timer1Timer();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void LCDNumber1MouseUp(TLCDNumber::TMouseButton button, Qt::KeyboardModifiers shift, QPoint position);

private:
    std::unique_ptr<Ui::TForm1> ui;
    Stopwatch m_stopwatch;
    ElapsedText m_elapsedText;
    // The frame and the client area's size as at the last resize.
    QMargins m_frame;
    QSize m_size;
    bool m_placed = false;
    // After what it drives, so that it goes first when the window does.
    PeriodicTimer Timer1{this};
};
