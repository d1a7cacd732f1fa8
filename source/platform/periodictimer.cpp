// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "periodictimer.h"

#include "kerneltimer.h"

#include <atomic>

PeriodicTimer::PeriodicTimer(QObject *parent, Source source)
    : QObject(parent)
{
    m_fallback.setTimerType(Qt::PreciseTimer);
    m_fallback.setInterval(m_interval);
    connect(&m_fallback, &QTimer::timeout, this, &PeriodicTimer::timeout);
    if (source == Source::QTimer)
        return;
    KernelTimer::Created kernel = KernelTimer::create([this] { emit timeout(); });
    m_kernel = std::move(kernel.timer);
    if (kernel.failure)
        fallBack(kernel.failure);
}

PeriodicTimer::~PeriodicTimer() = default;

void PeriodicTimer::setInterval(int milliseconds)
{
    m_interval = milliseconds;
    m_fallback.setInterval(milliseconds);
    if (m_active)
        arm();
}

void PeriodicTimer::start()
{
    m_active = true;
    arm();
}

void PeriodicTimer::stop()
{
    m_active = false;
    if (m_kernel)
        m_kernel->stop();
    m_fallback.stop();
}

void PeriodicTimer::arm()
{
    if (m_kernel && !m_kernel->start(m_interval))
        fallBack("the system refused to start its timer");
    if (!m_kernel)
        m_fallback.start();
}

// The QTimer takes over for good; the first timer to fall back says so, and
// why, the others say nothing more.
void PeriodicTimer::fallBack(const char *failure)
{
    m_kernel.reset();
    static std::atomic<bool> said = false;
    if (!said.exchange(true))
        qWarning("kavrelotin: %s; ticks come from a QTimer, about 900 a second", failure);
}
