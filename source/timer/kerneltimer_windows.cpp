// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "kerneltimer.h"

#include <QtCore/QAbstractEventDispatcher>

#include <qt_windows.h>

#include <utility>

// Windows 10 1803's flag, which older SDKs (MinGW-w64's among them) lack.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#  define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {
// A high-resolution waitable timer. A plain one expires on the system's
// 15.6 ms clock; only the high-resolution kind (Windows 10 1803 and later)
// keeps a 1 ms period.
//
// Each expiry queues the timer's completion routine to this thread, which
// runs it the next time the thread waits alertably: Qt's event loop waits so
// whenever it has nothing to do. The routine runs inside whatever wait that
// is, so it only marks the expiry due; the expiry is handed on when the event
// loop wakes, between events. When the routine ran in some other wait, such
// as one inside an event handler, it wakes the event loop too, which would
// otherwise sleep on until the next expiry. An expiry whose routine has not
// run yet replaces the one before, so expiries missed while the loop was busy
// are taken as one.
class WaitableTimer final : public KernelTimer
{
public:
    WaitableTimer(HANDLE timer, QAbstractEventDispatcher *dispatcher, std::function<void()> expired)
        : m_timer(timer), m_dispatcher(dispatcher), m_expired(std::move(expired))
    {
        m_blocking = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                      [this] { m_loopWaits = true; });
        m_waking = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] { handOnDueExpiry(); });
    }
    ~WaitableTimer() override
    {
        QObject::disconnect(m_blocking);
        QObject::disconnect(m_waking);
        // Takes back a completion routine still queued, which would be
        // handed this object.
        CancelWaitableTimer(m_timer);
        CloseHandle(m_timer);
    }

    bool start(int milliseconds) override
    {
        // A negative due time is relative, in units of 100 ns.
        LARGE_INTEGER due;
        due.QuadPart = -10'000LL * milliseconds;
        m_due = false;
        if (!SetWaitableTimer(m_timer, &due, milliseconds, &WaitableTimer::expiredOnThisThread, this, FALSE)) {
            m_error = u"SetWaitableTimer: "_qs + qt_error_string();
            return false;
        }
        return true;
    }

    void stop() override
    {
        CancelWaitableTimer(m_timer);
        m_due = false;
    }

    QString errorString() const override { return m_error; }

private:
    // The completion routine, run on this thread inside an alertable wait.
    static void CALLBACK expiredOnThisThread(void *self, DWORD, DWORD)
    {
        auto *timer = static_cast<WaitableTimer *>(self);
        timer->m_due = true;
        if (!timer->m_loopWaits)
            timer->m_dispatcher->wakeUp();
    }

    void handOnDueExpiry()
    {
        m_loopWaits = false;
        if (!m_due)
            return;
        m_due = false;
        m_expired();
    }

    HANDLE m_timer;
    QAbstractEventDispatcher *m_dispatcher;
    std::function<void()> m_expired;
    QMetaObject::Connection m_blocking;
    QMetaObject::Connection m_waking;
    // Touched only on this thread, by the routine and by the loop's signals.
    bool m_due = false;
    bool m_loopWaits = false;
    QString m_error;
};
} // namespace

KernelTimer::Created KernelTimer::create(std::function<void()> expired)
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return {nullptr, u"no event loop on this thread"_qs};
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    // GetLastError() says why; Windows before 10 1803 does not know the flag.
    if (!timer)
        return {nullptr, u"CreateWaitableTimerExW (high resolution): "_qs + qt_error_string()};
    return {std::make_unique<WaitableTimer>(timer, dispatcher, std::move(expired))};
}
