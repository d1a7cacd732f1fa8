// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

#include "kerneltimer.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <chrono>
#include <functional>
#include <memory>

// A timer that keeps its own phase: each expiry is due one interval after the
// previous one was due, however long the handler took. A QTimer waits a full
// interval after each timeout has been handled, so at 1 ms it falls behind
// by the handling time of every timeout (bench/ measures by how much).
//
// It is a kernel timer watched by the event loop (kerneltimer_*.cpp, one for
// each system that has one). Elsewhere, or where the system refuses one, it
// is a precise QTimer; a refusal is logged in the category
// "kavrelotin.timer", with the system's reason.
class PeriodicTimer : public QObject
{
    Q_OBJECT

public:
    // Where the expiries come from: the system's kernel timer where there is
    // one, or always the QTimer.
    enum class Source { KernelTimer, QTimer };

    explicit PeriodicTimer(QObject *parent = nullptr, Source source = Source::KernelTimer);
    // With the kernel timer that makeKernelTimer makes, as KernelTimer::create
    // would: one that a test can make refuse.
    using KernelTimerFactory = std::function<KernelTimer::Created(std::function<void()> expired)>;
    PeriodicTimer(QObject *parent, const KernelTimerFactory &makeKernelTimer);
    ~PeriodicTimer() override;

    void setInterval(int milliseconds);
    int interval() const { return m_interval; }

    void start();
    void stop();
    bool isActive() const { return m_active; }

    // Whether the kernel timer is in use, rather than the QTimer.
    bool keepsPhase() const { return m_kernel != nullptr; }
    // The period the ticks were asked for, of the system where the kernel
    // timer is in use; zero while stopped.
    std::chrono::nanoseconds armedInterval() const;

signals:
    void timeout();

private:
    void arm();
    void fallBack(const QString &failure);

    int m_interval = 1000;
    bool m_active = false;
    std::unique_ptr<KernelTimer> m_kernel;
    QTimer m_fallback{this};
};
