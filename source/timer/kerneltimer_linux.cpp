// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "kerneltimer.h"

#include <QtCore/QSocketNotifier>

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
// A timerfd: readable once it has expired, and reading it gives the number of
// expiries since the last read.
class TimerFd final : public KernelTimer
{
public:
    // Takes ownership of fd, which the destructor closes.
    TimerFd(int fd, std::function<void()> expired)
        : m_fd(fd), m_notifier(fd, QSocketNotifier::Read), m_expired(std::move(expired))
    {
        // A QSocketNotifier is enabled from construction; this one watches only between start()
        // and stop().
        m_notifier.setEnabled(false);
        QObject::connect(&m_notifier, &QSocketNotifier::activated, &m_notifier, [this] { readExpiries(); });
    }
    ~TimerFd() override
    {
        // Must come before the close, or the event loop would still be watching a descriptor
        // number the system may hand out again.
        m_notifier.setEnabled(false);
        ::close(m_fd);
    }

    bool start(int milliseconds) override
    {
        // tv_nsec must stay below one second, so 1500 ms becomes 1 s and 500,000,000 ns.
        const timespec period{milliseconds / 1000, (milliseconds % 1000) * 1'000'000L};
        const itimerspec schedule{period, period};
        if (timerfd_settime(m_fd, 0, &schedule, nullptr) != 0) {
            m_error = u"timerfd_settime: "_s + qt_error_string(errno);
            return false;
        }
        m_notifier.setEnabled(true);
        return true;
    }

    void stop() override
    {
        m_notifier.setEnabled(false);
        // A zero first expiry disarms the timer, and the zero period is what armedInterval() then
        // reads back. Setting it also discards expiries not yet read.
        const itimerspec disarmed{};
        timerfd_settime(m_fd, 0, &disarmed, nullptr);
    }

    QString errorString() const override { return m_error; }

    std::chrono::nanoseconds armedInterval() const override
    {
        itimerspec schedule{};
        timerfd_gettime(m_fd, &schedule);
        return std::chrono::seconds(schedule.it_interval.tv_sec) + std::chrono::nanoseconds(schedule.it_interval.tv_nsec);
    }

private:
    void readExpiries()
    {
        std::uint64_t expiries = 0;
        // After 5 ms of a busy loop at a 1 ms period, one read gives about 5 and resets the count,
        // so m_expired runs once. With nothing to read, the non-blocking read fails and no call is
        // made.
        if (::read(m_fd, &expiries, sizeof expiries) == sizeof expiries && expiries > 0)
            m_expired();
    }

    int m_fd;
    QSocketNotifier m_notifier;
    std::function<void()> m_expired;
    QString m_error;
};
} // namespace

KernelTimer::Created KernelTimer::create(std::function<void()> expired)
{
    // The monotonic clock keeps the period steady when the system time is set.
    const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0)
        return {nullptr, u"timerfd_create: "_s + qt_error_string(errno)};
    return {std::make_unique<TimerFd>(fd, std::move(expired))};
}
