// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

#include <QtCore/QObject>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>

// A timer that keeps its own phase: each expiry is due one interval after the
// previous one was due, however long the handler took. A QTimer waits a full
// interval after each timeout has been handled, so at 1 ms it delivers only
// about 900 timeouts a second; this one delivers close to 1000.
//
// On Linux it is a kernel timerfd watched by the event loop. Elsewhere, or if
// the kernel refuses one, it is a precise QTimer (on Windows, intervals this
// short already run on the multimedia timer, which keeps its phase).
class PeriodicTimer : public QObject
{
    Q_OBJECT

public:
    explicit PeriodicTimer(QObject *parent = nullptr);
    ~PeriodicTimer() override;

    void setInterval(int milliseconds);
    int interval() const { return m_interval; }

    void start();
    void stop();
    bool isActive() const { return m_active; }

    // Whether the kernel timer is in use, rather than the QTimer.
    bool keepsPhase() const { return m_timerFd >= 0; }

signals:
    void timeout();

private:
    void expire();

    int m_interval = 1000;
    bool m_active = false;
    int m_timerFd = -1;
    QSocketNotifier m_notifier{QSocketNotifier::Read, this};
    QTimer m_fallback{this};
};
