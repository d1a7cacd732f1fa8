// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "kerneltimer.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QAbstractNativeEventFilter>
#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QTimer>

#include <qt_windows.h>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

// Windows 10 1803's flag, which older SDKs (MinGW-w64's among them) lack.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#  define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {
// Receives the expiries the event loop hands on, as events. An event goes
// through QCoreApplication::notify, as a Linux timer's socket notifier and a
// QTimer's timer event do, so the application's handling of an exception
// from the tick holds here too.
class ExpiryReceiver final : public QObject
{
public:
    explicit ExpiryReceiver(std::function<void()> expired) : m_expired(std::move(expired)) {}

    void deliver()
    {
        QEvent expiry(m_expiryType);
        QCoreApplication::sendEvent(this, &expiry);
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != m_expiryType)
            return QObject::event(event);
        m_expired();
        return true;
    }

private:
    std::function<void()> m_expired;
    const QEvent::Type m_expiryType = static_cast<QEvent::Type>(QEvent::registerEventType());
};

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
// Modal loops that wait without being alertable run no routine while they
// last: Windows' own, which move or size a window or track its menu, and the
// one in which Qt shows the system menu for Alt+Space. They do deliver Qt's
// timers, so a precise QTimer ticks instead while one lasts, once a frame:
// each of its ticks is a message posted to the thread, and at 1 ms, under
// Wine, the ticks went on but the window's new pixels were often not shown
// until the menu closed, as if the loop, never short of messages, never
// came to the wait in which Wine shows them. The count is read from the
// clock, so a frame's ticks lose nothing.
constexpr int modalLoopIntervalMs = 16;

class WaitableTimer final : public KernelTimer, public QAbstractNativeEventFilter
{
public:
    WaitableTimer(HANDLE timer, QAbstractEventDispatcher *dispatcher, std::function<void()> expired)
        : m_timer(timer), m_receiver(std::move(expired))
    {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &m_receiver,
                         [this] { backInTheEventLoop(); });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &m_receiver, [this] { backInTheEventLoop(); });
        m_duringModalLoop.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_duringModalLoop, &QTimer::timeout, &m_receiver, [this] { m_receiver.deliver(); });
        // The filter takes itself off this thread's dispatcher when it is
        // destroyed.
        dispatcher->installNativeEventFilter(this);
    }
    ~WaitableTimer() override
    {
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
        m_duringModalLoop.setInterval(std::max(milliseconds, modalLoopIntervalMs));
        // Windows cannot be asked for a timer's period: the one it was
        // given is kept.
        const LONG period = milliseconds;
        if (!SetWaitableTimer(m_timer, &due, period, &WaitableTimer::expiredOnThisThread, this, FALSE)) {
            m_error = u"SetWaitableTimer: "_s + qt_error_string();
            return false;
        }
        m_period = std::chrono::milliseconds(period);
        m_running = true;
        tickInModalLoops();
        return true;
    }

    void stop() override
    {
        CancelWaitableTimer(m_timer);
        m_running = false;
        m_due = false;
        m_period = {};
        tickInModalLoops();
    }

    QString errorString() const override { return m_error; }
    std::chrono::nanoseconds armedInterval() const override { return m_period; }

    bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override
    {
        const MSG &msg = *static_cast<const MSG *>(message);
        switch (msg.message) {
        case WM_ENTERSIZEMOVE:
        case WM_ENTERMENULOOP:
            m_inWindowsModalLoop = true;
            break;
        case WM_EXITSIZEMOVE:
        case WM_EXITMENULOOP:
            m_inWindowsModalLoop = false;
            break;
        case WM_SYSKEYDOWN:
            // Qt shows the system menu for Alt+Space itself, while it
            // handles this key, and tells the window nothing of its loop
            // (TrackPopupMenuEx with TPM_NONOTIFY). The loop has ended
            // when the event loop next wakes or goes to sleep.
            if (msg.wParam == VK_SPACE && (HIWORD(msg.lParam) & KF_ALTDOWN))
                m_inQtSystemMenu = true;
            break;
        default:
            return false;
        }
        tickInModalLoops();
        return false;
    }

private:
    // The completion routine, run on this thread inside an alertable wait.
    static void CALLBACK expiredOnThisThread(void *self, DWORD, DWORD)
    {
        static_cast<WaitableTimer *>(self)->m_due = true;
    }

    void backInTheEventLoop()
    {
        if (m_inQtSystemMenu) {
            m_inQtSystemMenu = false;
            tickInModalLoops();
        }
        if (!m_due)
            return;
        m_due = false;
        m_receiver.deliver();
    }

    // The QTimer runs while the timer does and a modal loop lasts.
    void tickInModalLoops()
    {
        const bool wanted = m_running && (m_inWindowsModalLoop || m_inQtSystemMenu);
        if (wanted && !m_duringModalLoop.isActive())
            m_duringModalLoop.start();
        else if (!wanted)
            m_duringModalLoop.stop();
    }

    HANDLE m_timer;
    ExpiryReceiver m_receiver;
    QTimer m_duringModalLoop;
    // Touched only on this thread, by the routine and by the loop's signals.
    bool m_due = false;
    bool m_running = false;
    bool m_inWindowsModalLoop = false;
    bool m_inQtSystemMenu = false;
    std::chrono::nanoseconds m_period{};
    QString m_error;
};
} // namespace

KernelTimer::Created KernelTimer::create(std::function<void()> expired)
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return {nullptr, u"no event loop on this thread"_s};
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    // GetLastError() says why; Windows before 10 1803 does not know the flag.
    if (!timer)
        return {nullptr, u"CreateWaitableTimerExW (high resolution): "_s + qt_error_string()};
    return {std::make_unique<WaitableTimer>(timer, dispatcher, std::move(expired))};
}
