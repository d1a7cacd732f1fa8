// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "categorywarnings.h"
#include "periodictimer.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <sys/resource.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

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

// The periodic timer on Linux: a timerfd, and the QTimer where the system
// will not make one.
class tst_KernelTimerLinux : public QObject
{
    Q_OBJECT

private slots:
    void isATimerfd();
    void aRefusedTimerfdFallsBackAndSaysWhy();
};

void tst_KernelTimerLinux::isATimerfd()
{
    const CategoryWarnings warnings("kavrelotin.timer");
    const PeriodicTimer timer;
    QVERIFY(timer.keepsPhase());
    QCOMPARE(warnings.messages(), QStringList());
}

// Where the system refuses its timer (here it has no file descriptor left
// for a timerfd), the QTimer ticks instead, and the warning says so in the
// timer's category, with the system's reason.
void tst_KernelTimerLinux::aRefusedTimerfdFallsBackAndSaysWhy()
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

QTEST_GUILESS_MAIN(tst_KernelTimerLinux)
#include "tst_kerneltimer_linux.moc"
