// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "periodictimer.h"

#include <QtCore/QThread>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <memory>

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
} // namespace
#endif

// How fast the timer runs is for the benchmark to say; these tests check
// that it runs, stops and restarts.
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
#ifdef KAVRELOTIN_TIMER_LINUX
    void aRefusedKernelTimerFallsBackAndSaysWhy();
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
// not a burst of 50 to catch up: the count is taken from the clock.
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
    QCoreApplication::processEvents();
    const qsizetype delivered = timeouts.size() - before;
    QVERIFY2(delivered >= 1 && delivered <= 3, qPrintable(QString::number(delivered)));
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
             QStringList(u"timerfd_create: "_qs + qt_error_string(EMFILE)
                         + u"; the ticks come from a QTimer, which does not keep their phase"_qs));

    timer->setInterval(1);
    QSignalSpy timeouts(timer.get(), &PeriodicTimer::timeout);
    timer->start();
    QTRY_VERIFY(timeouts.size() >= 3);
}
#endif

QTEST_GUILESS_MAIN(tst_PeriodicTimer)
#include "tst_periodictimer.moc"
