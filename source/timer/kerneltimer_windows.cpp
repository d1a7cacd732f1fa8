// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "kerneltimer.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QAbstractNativeEventFilter>
#include <QtCore/QTimer>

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
// is, so it only marks the expiry due. The event loop hands a due expiry on,
// between events, as it wakes and before it goes to sleep: the routine may
// also have run in a wait inside an event handler, or in the loop's look for
// messages that it makes before sleeping. An expiry whose routine has not run
// yet replaces the one before, so expiries missed while the loop was busy are
// taken as one.
//
// Windows' own modal loops, which move or size a window or track its system
// menu, wait without being alertable, so the routine does not run while one
// lasts. They do deliver Qt's timers, so a precise QTimer ticks instead from
// the moment a window says such a loop begins until it says it has ended.
class WaitableTimer final : public KernelTimer, public QAbstractNativeEventFilter
{
public:
    WaitableTimer(HANDLE timer, QAbstractEventDispatcher *dispatcher, std::function<void()> expired)
        : m_timer(timer), m_dispatcher(dispatcher), m_expired(std::move(expired))
    {
        m_blocking = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                      [this] { handOnDueExpiry(); });
        m_waking = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] { handOnDueExpiry(); });
        m_duringModalLoop.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_duringModalLoop, &QTimer::timeout, &m_duringModalLoop, [this] { m_expired(); });
        dispatcher->installNativeEventFilter(this);
    }
    ~WaitableTimer() override
    {
        m_dispatcher->removeNativeEventFilter(this);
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
        m_duringModalLoop.setInterval(milliseconds);
        if (!SetWaitableTimer(m_timer, &due, milliseconds, &WaitableTimer::expiredOnThisThread, this, FALSE)) {
            m_error = u"SetWaitableTimer: "_qs + qt_error_string();
            return false;
        }
        m_running = true;
        if (m_inModalLoop)
            m_duringModalLoop.start();
        return true;
    }

    void stop() override
    {
        CancelWaitableTimer(m_timer);
        m_running = false;
        m_due = false;
        m_duringModalLoop.stop();
    }

    QString errorString() const override { return m_error; }

    bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override
    {
        switch (static_cast<const MSG *>(message)->message) {
        case WM_ENTERSIZEMOVE:
        case WM_ENTERMENULOOP:
            m_inModalLoop = true;
            if (m_running)
                m_duringModalLoop.start();
            break;
        case WM_EXITSIZEMOVE:
        case WM_EXITMENULOOP:
            m_inModalLoop = false;
            m_duringModalLoop.stop();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // The completion routine, run on this thread inside an alertable wait.
    static void CALLBACK expiredOnThisThread(void *self, DWORD, DWORD)
    {
        static_cast<WaitableTimer *>(self)->m_due = true;
    }

    void handOnDueExpiry()
    {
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
    QTimer m_duringModalLoop;
    // Touched only on this thread, by the routine and by the loop's signals.
    bool m_due = false;
    bool m_running = false;
    bool m_inModalLoop = false;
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
