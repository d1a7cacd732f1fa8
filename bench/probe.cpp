// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

// Hosts the stopwatch window, or one of two yardsticks, and measures what it
// costs while it runs: ticks and repaints per second, CPU time, wake-ups,
// resident memory and the time to the first painted frame.
//
//   kavrelotin-probe MODE PHASE SECONDS EXEC_NS
//     MODE     window      the stopwatch window itself
//              idle-timer  a bare window with a 1 ms QTimer that does nothing
//              idle-periodic  the same with the window's own PeriodicTimer
//              plain       a QLCDNumber given the time text and repainted on
//                          every tick of a 1 ms QTimer
//              frame-floor a bare window on the window's PeriodicTimer that,
//                          counting, repaints the last two digits' place once
//                          per frame and draws nothing there but background
//     PHASE    counting | stopped
//     EXEC_NS  CLOCK_MONOTONIC, in ns, just before the process was started
//
// It prints "measuring" when the measured stretch begins, then one JSON line.

#include "application.h"
#include "framepacer.h"
#include "main.h"
#include "periodictimer.h"
#include "localclock.h"
#include "systemtimeseparator.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTime>
#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtWidgets/QLCDNumber>
#include <QtWidgets/QPushButton>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>

namespace {

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

struct Usage
{
    double cpuMs = 0;
    long contextSwitches = 0;

    static Usage now()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
        return {ms(usage.ru_utime) + ms(usage.ru_stime), usage.ru_nvcsw + usage.ru_nivcsw};
    }
};

long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Counts the events of one type that reach an object.
class EventCounter : public QObject
{
public:
    EventCounter(QObject *watched, QEvent::Type type) : m_type(type) { watched->installEventFilter(this); }
    qint64 count = 0;
    qint64 firstAtNs = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type) {
            if (count++ == 0)
                firstAtNs = monotonicNs();
        }
        return false;
    }

private:
    QEvent::Type m_type;
};

// What is measured: a window, the widget whose repaints count, and how to
// make it count. Each host counts its ticks into the given counter.
struct Host
{
    std::unique_ptr<QWidget> window;
    QWidget *display = nullptr;
    std::function<void()> startCounting = [] {};
    bool keepsPhase = false;
};

Host hostWindow(const Clock &clock, qint64 &ticks)
{
    Host host;
    auto form = std::make_unique<TForm1>(clock, TimeSeparator::system());
    host.display = form->findChild<QWidget *>(QStringLiteral("LCDNumber1"));
    auto *timer = form->findChild<PeriodicTimer *>(QStringLiteral("Timer1"));
    QObject::connect(timer, &PeriodicTimer::timeout, timer, [&ticks] { ++ticks; });
    host.keepsPhase = timer->keepsPhase();
    auto *start = form->findChild<QPushButton *>(QStringLiteral("Button1"));
    host.startCounting = [start] { start->click(); };
    host.window = std::move(form);
    return host;
}

std::unique_ptr<QWidget> bareWindow()
{
    auto window = std::make_unique<QWidget>();
    window->resize(237, 67);
    return window;
}

QTimer *startQTimer(QWidget *window, qint64 &ticks)
{
    auto *timer = new QTimer(window);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, timer, [&ticks] { ++ticks; });
    timer->start();
    return timer;
}

Host hostIdleTimer(qint64 &ticks)
{
    Host host;
    host.window = bareWindow();
    host.display = host.window.get();
    startQTimer(host.window.get(), ticks);
    return host;
}

Host hostIdlePeriodicTimer(qint64 &ticks)
{
    Host host;
    host.window = bareWindow();
    host.display = host.window.get();
    auto *timer = new PeriodicTimer(host.window.get());
    timer->setInterval(1);
    QObject::connect(timer, &PeriodicTimer::timeout, timer, [&ticks] { ++ticks; });
    timer->start();
    host.keepsPhase = timer->keepsPhase();
    return host;
}

Host hostPlainRepaint(qint64 &ticks)
{
    Host host;
    host.window = bareWindow();
    auto *lcd = new QLCDNumber(9, host.window.get());
    lcd->setGeometry(0, 0, 237, 35);
    lcd->setSmallDecimalPoint(true);
    host.display = lcd;
    auto running = std::make_shared<bool>(false);
    QObject::connect(startQTimer(host.window.get(), ticks), &QTimer::timeout, lcd, [lcd, running] {
        if (*running)
            lcd->display(QTime::currentTime().toString(QStringLiteral("mm:ss.zzz")));
    });
    host.startCounting = [running] { *running = true; };
    return host;
}

// What a frame costs before anything is drawn in it: the display's place,
// repainted where the last two digits are, once per frame of the screen, on
// the same 1 ms timer; the repaint fills the background and nothing else.
Host hostFrameFloor(qint64 &ticks)
{
    struct Frames
    {
        ElapsedFrameClock clock;
        FramePacer pacer;
        bool running = false;
    };
    Host host;
    host.window = bareWindow();
    auto *place = new QWidget(host.window.get());
    place->setGeometry(0, 0, 237, 35);
    place->setAutoFillBackground(true);
    host.display = place;
    auto frames = std::make_shared<Frames>();
    auto *timer = new PeriodicTimer(host.window.get());
    timer->setInterval(1);
    QObject::connect(timer, &PeriodicTimer::timeout, place, [&ticks, place, frames] {
        ++ticks;
        const qint64 now = frames->clock.nowNs();
        if (!frames->running || !frames->pacer.isDue(now))
            return;
        place->update(166, 2, 39, 31);
        frames->pacer.frameShown(now, static_cast<qint64>(1e9 / place->screen()->refreshRate()));
    });
    timer->start();
    host.keepsPhase = timer->keepsPhase();
    host.startCounting = [frames] { frames->running = true; };
    return host;
}

} // namespace

int main(int argc, char *argv[])
{
    Application::choosePlatformDefaults();
    Application app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: kavrelotin-probe window|idle-timer|idle-periodic|plain|frame-floor counting|stopped SECONDS EXEC_NS\n");
        return 2;
    }
    const QString &mode = args[1];
    const bool counting = args[2] == u"counting";
    const double seconds = args[3].toDouble();
    const qint64 execNs = args[4].toLongLong();

    const LocalClock clock;
    qint64 ticks = 0;
    Host host = mode == u"window"          ? hostWindow(clock, ticks)
            : mode == u"idle-periodic"     ? hostIdlePeriodicTimer(ticks)
            : mode == u"plain"             ? hostPlainRepaint(ticks)
            : mode == u"frame-floor"       ? hostFrameFloor(ticks)
                                           : hostIdleTimer(ticks);

    EventCounter paints(host.display, QEvent::Paint);
    host.window->show();

    qint64 ticksAtStart = 0;
    qint64 paintsAtStart = 0;
    Usage usageAtStart;
    QElapsedTimer stretch;
    QJsonObject result;

    // Settle, start counting if asked, settle again, then measure.
    QTimer phase;
    phase.setSingleShot(true);
    int step = 0;
    QObject::connect(&phase, &QTimer::timeout, &phase, [&] {
        switch (step++) {
        case 0:
            if (counting)
                host.startCounting();
            phase.start(300);
            break;
        case 1:
            ticksAtStart = ticks;
            paintsAtStart = paints.count;
            usageAtStart = Usage::now();
            stretch.start();
            std::printf("measuring\n");
            std::fflush(stdout);
            phase.start(int(seconds * 1000));
            break;
        default: {
            const double elapsed = double(stretch.nsecsElapsed()) / 1e9;
            const Usage usage = Usage::now();
            result = {
                {"mode", mode},
                {"phase", counting ? "counting" : "stopped"},
                {"seconds", elapsed},
                {"ticks_per_s", double(ticks - ticksAtStart) / elapsed},
                {"paints_per_s", double(paints.count - paintsAtStart) / elapsed},
                {"cpu_ms_per_s", (usage.cpuMs - usageAtStart.cpuMs) / elapsed},
                {"wakeups_per_s", double(usage.contextSwitches - usageAtStart.contextSwitches) / elapsed},
                {"rss_kib", double(residentKiB())},
                {"first_paint_ms", double(paints.firstAtNs - execNs) / 1e6},
                {"refresh_hz", host.window->screen()->refreshRate()},
                {"keeps_phase", host.keepsPhase},
            };
            QCoreApplication::quit();
            break;
        }
        }
    });
    phase.start(700);

    const int exitCode = app.exec();
    std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    return exitCode;
}
