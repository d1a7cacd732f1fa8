// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "kerneltimer.h"

#include <QtCore/QWinEventNotifier>

#include <qt_windows.h>

#include <utility>

// Windows 10 1803's flag, which older SDKs (MinGW-w64's among them) lack.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#  define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {
// A high-resolution waitable timer. A plain one expires on the system's
// 15.6 ms clock; only the high-resolution kind (Windows 10 1803 and later)
// keeps a 1 ms period. It resets itself when the wait is satisfied, so
// expiries missed while the loop was busy are taken as one.
class WaitableTimer final : public KernelTimer
{
public:
    WaitableTimer(HANDLE timer, std::function<void()> expired)
        : m_timer(timer), m_notifier(timer), m_expired(std::move(expired))
    {
        m_notifier.setEnabled(false);
        QObject::connect(&m_notifier, &QWinEventNotifier::activated, &m_notifier, [this] { m_expired(); });
    }
    ~WaitableTimer() override
    {
        m_notifier.setEnabled(false);
        CancelWaitableTimer(m_timer);
        CloseHandle(m_timer);
    }

    bool start(int milliseconds) override
    {
        // A negative due time is relative, in units of 100 ns.
        LARGE_INTEGER due;
        due.QuadPart = -10'000LL * milliseconds;
        if (!SetWaitableTimer(m_timer, &due, milliseconds, nullptr, nullptr, FALSE)) {
            m_error = u"SetWaitableTimer: "_qs + qt_error_string();
            return false;
        }
        m_notifier.setEnabled(true);
        return true;
    }

    void stop() override
    {
        m_notifier.setEnabled(false);
        CancelWaitableTimer(m_timer);
    }

    QString errorString() const override { return m_error; }

private:
    HANDLE m_timer;
    QWinEventNotifier m_notifier;
    std::function<void()> m_expired;
    QString m_error;
};
} // namespace

KernelTimer::Created KernelTimer::create(std::function<void()> expired)
{
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    // GetLastError() says why; Windows before 10 1803 does not know the flag.
    if (!timer)
        return {nullptr, u"CreateWaitableTimerExW (high resolution): "_qs + qt_error_string()};
    return {std::make_unique<WaitableTimer>(timer, std::move(expired))};
}
