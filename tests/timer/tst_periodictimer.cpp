// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "periodictimer.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QThread>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;

using namespace std::chrono_literals;

namespace {
// The warnings logged in one category while it lives.
class CategoryWarnings
{
public:
    explicit CategoryWarnings(const char *category)
    {
        s_category = category;
        s_messages.clear();
        m_previous = qInstallMessageHandler(&record);
    }
    ~CategoryWarnings() { qInstallMessageHandler(m_previous); }
    CategoryWarnings(const CategoryWarnings &) = delete;
    CategoryWarnings &operator=(const CategoryWarnings &) = delete;

    QStringList messages() const { return s_messages; }

private:
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtWarningMsg && qstrcmp(context.category, s_category) == 0)
            s_messages.append(message);
    }
    static inline const char *s_category = nullptr;
    static inline QStringList s_messages;
    QtMessageHandler m_previous = nullptr;
};

// A kernel timer the system made but will not start.
class RefusingKernelTimer final : public KernelTimer
{
public:
    bool start(int) override { return false; }
    void stop() override {}
    QString errorString() const override { return u"refused for the test"_s; }
    std::chrono::nanoseconds armedInterval() const override { return {}; }
};
} // namespace

#ifdef KAVRELOTIN_TIMER_WINDOWS
#  include <QtCore/QAbstractEventDispatcher>
#  include <QtCore/QElapsedTimer>
#  include <QtCore/QEventLoop>
#  include <QtCore/QTimer>

#  include <qt_windows.h>

#  include <functional>
#  include <vector>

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
#endif

#ifdef KAVRELOTIN_TIMER_LINUX
#  include <sys/resource.h>
#  include <fcntl.h>
#  include <unistd.h>

#  include <cerrno>
#  include <vector>

namespace {
// Every file descriptor the process may still open, taken for as long as it
// lives, under a lowered limit so that they are few.
class NoFileDescriptorsLeft
{
public:
    NoFileDescriptorsLeft()
    {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = 256;
        setrlimit(RLIMIT_NOFILE, &lowered);
        for (int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0; fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC))
            m_taken.push_back(fd);
    }
    ~NoFileDescriptorsLeft()
    {
        for (const int fd : m_taken)
            ::close(fd);
        setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    NoFileDescriptorsLeft(const NoFileDescriptorsLeft &) = delete;
    NoFileDescriptorsLeft &operator=(const NoFileDescriptorsLeft &) = delete;

private:
    rlimit m_saved{};
    std::vector<int> m_taken;
};

} // namespace
#endif

// How fast the timer runs is for the benchmark to say; these tests check
// that it runs, stops and restarts, with the period the system was given,
// and falls back where the system refuses.
class tst_PeriodicTimer : public QObject
{
    Q_OBJECT

private slots:
    void runsStopsAndRestarts_data() { sources(); }
    void runsStopsAndRestarts();
    void changesIntervalWhileRunning_data() { sources(); }
    void changesIntervalWhileRunning();
    void lateExpiriesComeAsOne_data() { sources(); }
    void lateExpiriesComeAsOne();
    void isArmedWithItsInterval_data();
    void isArmedWithItsInterval();
    void aKernelTimerThatWillNotStartFallsBackAndSaysWhy();
#ifdef KAVRELOTIN_TIMER_LINUX
    void aRefusedKernelTimerFallsBackAndSaysWhy();
#endif
#ifdef KAVRELOTIN_TIMER_WINDOWS
    void aHandlerThatWaitsAlertablyIsNotInterrupted();
    void ticksGoOnInWindowsOwnModalLoops_data();
    void ticksGoOnInWindowsOwnModalLoops();
#endif

private:
    // Each test runs on the kernel timer and on the precise QTimer.
    static void sources()
    {
        QTest::addColumn<PeriodicTimer::Source>("source");
        QTest::newRow("kernel timer") << PeriodicTimer::Source::KernelTimer;
        QTest::newRow("QTimer") << PeriodicTimer::Source::QTimer;
    }
};

void tst_PeriodicTimer::runsStopsAndRestarts()
{
    QFETCH(PeriodicTimer::Source, source);
    PeriodicTimer timer(nullptr, source);
#ifdef KAVRELOTIN_TIMER_GENERIC
    QVERIFY(!timer.keepsPhase());
#else
    QCOMPARE(timer.keepsPhase(), source == PeriodicTimer::Source::KernelTimer);
#endif
    QVERIFY(!timer.isActive());
    timer.setInterval(1);
    QSignalSpy timeouts(&timer, &PeriodicTimer::timeout);

    timer.start();
    QVERIFY(timer.isActive());
    QTRY_VERIFY(timeouts.size() >= 3);

    timer.stop();
    QVERIFY(!timer.isActive());
    QCoreApplication::processEvents();
    const qsizetype stoppedAt = timeouts.size();
    QTest::qWait(20);
    QCOMPARE(timeouts.size(), stoppedAt);

    timer.start();
    QTRY_VERIFY(timeouts.size() > stoppedAt);
}

void tst_PeriodicTimer::changesIntervalWhileRunning()
{
    QFETCH(PeriodicTimer::Source, source);
    PeriodicTimer timer(nullptr, source);
    timer.setInterval(60'000);
    QSignalSpy timeouts(&timer, &PeriodicTimer::timeout);
    timer.start();
    QTest::qWait(20);
    QCOMPARE(timeouts.size(), 0);

    timer.setInterval(1);
    QCOMPARE(timer.interval(), 1);
    QTRY_VERIFY(timeouts.size() >= 2);
}

// A loop kept busy for 50 intervals gets one timeout when it is free again,
// not a burst of 50 to catch up: the count is taken from the clock. (On
// Windows the expiry reaches the loop in the pass after the one that woke
// it, so the loop runs until it comes, and a pass more.)
void tst_PeriodicTimer::lateExpiriesComeAsOne()
{
    QFETCH(PeriodicTimer::Source, source);
    PeriodicTimer timer(nullptr, source);
    timer.setInterval(1);
    QSignalSpy timeouts(&timer, &PeriodicTimer::timeout);
    timer.start();
    QTRY_VERIFY(!timeouts.isEmpty());

    QThread::msleep(50);
    const qsizetype before = timeouts.size();
    const QDeadlineTimer patience(1000);
    while (timeouts.size() == before && !patience.hasExpired())
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const qsizetype delivered = timeouts.size() - before;
    QVERIFY2(delivered >= 1 && delivered <= 3, qPrintable(QString::number(delivered)));
}

// The period the system is given is the interval, in milliseconds, across
// the carry into seconds: not how often the ticks come, which is the
// benchmark's to say, but what it costs follows from it.
void tst_PeriodicTimer::isArmedWithItsInterval_data()
{
    QTest::addColumn<PeriodicTimer::Source>("source");
    QTest::addColumn<int>("milliseconds");
    for (const int milliseconds : {1, 16, 999, 1000, 1500}) {
        QTest::addRow("kernel timer, %d ms", milliseconds) << PeriodicTimer::Source::KernelTimer << milliseconds;
    }
    QTest::newRow("QTimer, 1 ms") << PeriodicTimer::Source::QTimer << 1;
}

void tst_PeriodicTimer::isArmedWithItsInterval()
{
    QFETCH(PeriodicTimer::Source, source);
    QFETCH(int, milliseconds);
    PeriodicTimer timer(nullptr, source);
    if (source == PeriodicTimer::Source::KernelTimer && !timer.keepsPhase())
        QSKIP("no kernel timer on this system");
    timer.setInterval(milliseconds);
    QCOMPARE(timer.armedInterval(), 0ns);

    timer.start();
    QCOMPARE(timer.armedInterval(), std::chrono::milliseconds(milliseconds));
    timer.stop();
    QCOMPARE(timer.armedInterval(), 0ns);
}

// A kernel timer that the system made but will not start: the QTimer ticks
// instead, and the warning says why.
void tst_PeriodicTimer::aKernelTimerThatWillNotStartFallsBackAndSaysWhy()
{
    const CategoryWarnings warnings("kavrelotin.timer");
    PeriodicTimer timer(nullptr, [](const std::function<void()> &) {
        return KernelTimer::Created{std::make_unique<RefusingKernelTimer>()};
    });
    QVERIFY(timer.keepsPhase());
    timer.setInterval(1);
    QSignalSpy timeouts(&timer, &PeriodicTimer::timeout);

    timer.start();
    QVERIFY(!timer.keepsPhase());
    QCOMPARE(warnings.messages(),
             QStringList(u"refused for the test; the ticks come from a QTimer, which does not keep their phase"_s));
    QCOMPARE(timer.armedInterval(), 1ms);
    QTRY_VERIFY(timeouts.size() >= 3);
}

#ifdef KAVRELOTIN_TIMER_LINUX
// Where the system refuses its timer (here it has no file descriptor left
// for a timerfd), the QTimer ticks instead, and the warning says so in the
// timer's category, with the system's reason.
void tst_PeriodicTimer::aRefusedKernelTimerFallsBackAndSaysWhy()
{
    const CategoryWarnings warnings("kavrelotin.timer");
    std::unique_ptr<PeriodicTimer> timer;
    {
        const NoFileDescriptorsLeft exhausted;
        timer = std::make_unique<PeriodicTimer>();
    }
    QVERIFY(!timer->keepsPhase());
    QCOMPARE(warnings.messages(),
             QStringList(u"timerfd_create: "_s + qt_error_string(EMFILE)
                         + u"; the ticks come from a QTimer, which does not keep their phase"_s));

    timer->setInterval(1);
    QSignalSpy timeouts(timer.get(), &PeriodicTimer::timeout);
    timer->start();
    QTRY_VERIFY(timeouts.size() >= 3);
}
#endif

#ifdef KAVRELOTIN_TIMER_WINDOWS
// The timer's expiries reach this thread in any alertable wait, also one
// inside an event handler. The timeout still comes between events, after the
// handler, and at once: the loop does not sleep on with it due until the next
// expiry. The handler here is a posted event, after which the loop would go
// straight to sleep, and it sleeps until a completion routine has run in its
// sleep: the timer's, for the next expiry.
void tst_PeriodicTimer::aHandlerThatWaitsAlertablyIsNotInterrupted()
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

void tst_PeriodicTimer::ticksGoOnInWindowsOwnModalLoops_data()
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
void tst_PeriodicTimer::ticksGoOnInWindowsOwnModalLoops()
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
#endif

QTEST_GUILESS_MAIN(tst_PeriodicTimer)
#include "tst_periodictimer.moc"
