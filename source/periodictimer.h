// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

#include <QtCore/QObject>
#include <QtCore/QTimer>

#if defined(Q_OS_LINUX)
#  include <QtCore/QSocketNotifier>
#elif defined(Q_OS_WIN)
#  include <QtCore/QWinEventNotifier>
#endif

// A timer that keeps its own phase: each expiry is due one interval after the
// previous one was due, however long the handler took. A QTimer waits a full
// interval after each timeout has been handled, so at 1 ms it delivers only
// about 900 timeouts a second; this one delivers close to 1000.
//
// It is a kernel timer watched by the event loop: a timerfd on Linux, a
// high-resolution waitable timer on Windows. Elsewhere, or where the system
// refuses one, it is a precise QTimer.
class PeriodicTimer : public QObject
{
    Q_OBJECT

public:
    // Where the expiries come from: the system's kernel timer where there is
    // one, or always the portable QTimer.
    enum class Source { KernelTimer, QTimer };

    explicit PeriodicTimer(QObject *parent = nullptr, Source source = Source::KernelTimer);
    ~PeriodicTimer() override;

    void setInterval(int milliseconds);
    int interval() const { return m_interval; }

    void start();
    void stop();
    bool isActive() const { return m_active; }

    // Whether the kernel timer is in use, rather than the QTimer.
    bool keepsPhase() const;

signals:
    void timeout();

private:
    void arm(int milliseconds) const;
    void expire();

    int m_interval = 1000;
    bool m_active = false;
#if defined(Q_OS_LINUX)
    int m_timerFd = -1;
    QSocketNotifier m_notifier{QSocketNotifier::Read, this};
#elif defined(Q_OS_WIN)
    Qt::HANDLE m_waitableTimer = nullptr;
    QWinEventNotifier m_notifier{this};
#endif
    QTimer m_fallback{this};
};
