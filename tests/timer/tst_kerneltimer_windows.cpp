// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "categorywarnings.h"
#include "periodictimer.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtTest/QTest>

#include <qt_windows.h>

#include <functional>
#include <vector>

namespace {
// What Qt's window procedure hands the native event filters when a window
// gets the message.
void windowGets(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
{
    MSG sent{};
    sent.message = message;
    sent.wParam = wParam;
    sent.lParam = lParam;
    qintptr result = 0;
    QAbstractEventDispatcher::instance()->filterNativeEvent("windows_generic_MSG", &sent, &result);
}

// A loop as Windows' own modal ones are: it waits for messages without being
// alertable, and dispatches them, until its time is up or it has seen enough.
void runModalLoop(int milliseconds, const std::function<bool()> &enough = [] { return false; })
{
    const QDeadlineTimer lasts(milliseconds);
    while (!lasts.hasExpired() && !enough()) {
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(lasts.remainingTime()), QS_ALLINPUT) != WAIT_OBJECT_0)
            continue;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}
} // namespace

// The periodic timer on Windows: a high-resolution waitable timer, whose
// completion routine runs in the GUI thread's alertable waits, and whose
// ticks go on in the modal loops of Windows itself.
class tst_KernelTimerWindows : public QObject
{
    Q_OBJECT

private slots:
    void isAWaitableTimer();
    void aHandlerThatWaitsAlertablyIsNotInterrupted();
    void ticksGoOnInWindowsOwnModalLoops_data();
    void ticksGoOnInWindowsOwnModalLoops();
};

void tst_KernelTimerWindows::isAWaitableTimer()
{
    const CategoryWarnings warnings("kavrelotin.timer");
    const PeriodicTimer timer;
    QVERIFY(timer.keepsPhase());
    QCOMPARE(warnings.messages(), QStringList());
}

// The timer's expiries reach this thread in any alertable wait, also one
// inside an event handler. The timeout still comes between events, after the
// handler, and at once: the loop does not sleep on with it due until the next
// expiry. The handler here is a posted event, after which the loop would go
// straight to sleep, and it sleeps until a completion routine has run in its
// sleep: the timer's, for the next expiry.
void tst_KernelTimerWindows::aHandlerThatWaitsAlertablyIsNotInterrupted()
{
    constexpr int interval = 200;
    PeriodicTimer timer;
    timer.setInterval(interval);
    QElapsedTimer sinceFirst;
    std::vector<qint64> timeouts;
    bool inHandler = false;
    int timeoutsInHandler = 0;
    bool routineRanInHandler = false;
    qint64 handlerEnded = -1;
    const auto sleepUntilTheNextExpiry = [&] {
        inHandler = true;
        const QDeadlineTimer patience(2 * interval);
        while (!routineRanInHandler && !patience.hasExpired())
            routineRanInHandler = SleepEx(DWORD(patience.remainingTime()), TRUE) == WAIT_IO_COMPLETION;
        inHandler = false;
        handlerEnded = sinceFirst.elapsed();
    };
    // A loop that sleeps when it has nothing to do, as the program's does
    // (QTRY_ and qWait poll without sleeping).
    QEventLoop loop;
    connect(&timer, &PeriodicTimer::timeout, this, [&] {
        if (inHandler)
            ++timeoutsInHandler;
        if (timeouts.empty()) {
            sinceFirst.start();
            QMetaObject::invokeMethod(this, sleepUntilTheNextExpiry, Qt::QueuedConnection);
        }
        timeouts.push_back(sinceFirst.elapsed());
        if (timeouts.size() == 2)
            loop.quit();
    });
    QTimer::singleShot(10 * interval, &loop, &QEventLoop::quit);
    timer.start();
    loop.exec();

    QVERIFY(routineRanInHandler);
    QCOMPARE_GE(timeouts.size(), 2u);
    QCOMPARE(timeoutsInHandler, 0);
    // After the handler, and long before the next expiry would bring it.
    QCOMPARE_GE(timeouts[1], handlerEnded);
    QCOMPARE_LT(timeouts[1] - handlerEnded, interval / 2);
}

void tst_KernelTimerWindows::ticksGoOnInWindowsOwnModalLoops_data()
{
    QTest::addColumn<uint>("entering");
    QTest::addColumn<WPARAM>("key");
    QTest::addColumn<uint>("leaving");
    QTest::addColumn<bool>("startedInTheLoop");
    QTest::newRow("moving or sizing a window") << uint(WM_ENTERSIZEMOVE) << WPARAM(0) << uint(WM_EXITSIZEMOVE) << false;
    QTest::newRow("a window's menu") << uint(WM_ENTERMENULOOP) << WPARAM(0) << uint(WM_EXITMENULOOP) << false;
    QTest::newRow("started while moving") << uint(WM_ENTERSIZEMOVE) << WPARAM(0) << uint(WM_EXITSIZEMOVE) << true;
    // Qt opens this menu itself, while it handles the key, and no message
    // says when its loop ends: the event loop's next pass does.
    QTest::newRow("the system menu Qt opens for Alt+Space")
            << uint(WM_SYSKEYDOWN) << WPARAM(VK_SPACE) << 0u << false;
}

// In a modal loop that waits without being alertable the timer's completion
// routine cannot run; from the message that starts one to the message that
// ends it (or, for the menu Qt opens, to the event loop's next pass), the
// ticks come from the loop's dispatching, and then no longer. A timer started
// while such a loop runs ticks in it too.
void tst_KernelTimerWindows::ticksGoOnInWindowsOwnModalLoops()
{
    QFETCH(uint, entering);
    QFETCH(WPARAM, key);
    QFETCH(uint, leaving);
    QFETCH(bool, startedInTheLoop);
    PeriodicTimer timer;
    timer.setInterval(1);
    int timeouts = 0;
    connect(&timer, &PeriodicTimer::timeout, this, [&timeouts] { ++timeouts; });
    if (!startedInTheLoop) {
        timer.start();
        QTRY_VERIFY(timeouts > 0);
    }

    // With Alt held, as the key's message says.
    windowGets(entering, key, key ? LPARAM(KF_ALTDOWN) << 16 : 0);
    if (startedInTheLoop)
        timer.start();
    int before = timeouts;
    runModalLoop(5000, [&] { return timeouts - before >= 10; });
    const int inTheLoop = timeouts - before;
    if (leaving)
        windowGets(leaving);
    QCoreApplication::processEvents();
    before = timeouts;
    runModalLoop(50);
    const int afterTheLoop = timeouts - before;

    QCOMPARE_GE(inTheLoop, 10);
    QCOMPARE(afterTheLoop, 0);
}
QTEST_GUILESS_MAIN(tst_KernelTimerWindows)
#include "tst_kerneltimer_windows.moc"
