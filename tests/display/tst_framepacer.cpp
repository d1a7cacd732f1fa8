// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "framepacer.h"

#include <QtTest/QTest>

namespace {
constexpr qint64 ms = 1'000'000;
constexpr qint64 at60Hz = 16'666'667;

// Frames shown on a pacer: the time of every frame it let through, offered
// one every millisecond as the stopwatch's ticks offer them.
QList<qint64> framesOver(FramePacer &pacer, qint64 fromNs, qint64 toNs, qint64 periodNs)
{
    QList<qint64> shown;
    for (qint64 now = fromNs; now < toNs; now += ms) {
        if (pacer.isDue(now)) {
            pacer.frameShown(now, periodNs);
            shown << now;
        }
    }
    return shown;
}
} // namespace

class tst_FramePacer : public QObject
{
    Q_OBJECT

private slots:
    void firstFrameAtOnce();
    void keepsToTheGrid_data();
    void keepsToTheGrid();
    void aLateFrameKeepsOrRestartsTheGrid_data();
    void aLateFrameKeepsOrRestartsTheGrid();
    void aChangeOfRateTakesEffectAtOnce();
    void saysWhenAWaitingFrameIsDue();
};

void tst_FramePacer::firstFrameAtOnce()
{
    FramePacer pacer;
    QVERIFY(pacer.isDue(0));
    QVERIFY(pacer.isDue(123 * ms));
}

// Offered a frame every millisecond, it lets through exactly one per period,
// on the screen's rate and never above it, at rates a whole millisecond does
// not divide.
void tst_FramePacer::keepsToTheGrid_data()
{
    QTest::addColumn<qint64>("periodNs");
    QTest::addColumn<int>("framesPerSecond");

    QTest::newRow("30 Hz") << qint64(33'333'333) << 30;
    QTest::newRow("60 Hz") << at60Hz << 60;
    QTest::newRow("144 Hz") << qint64(6'944'444) << 144;
    QTest::newRow("1 Hz") << qint64(1'000'000'000) << 1;
}

void tst_FramePacer::keepsToTheGrid()
{
    QFETCH(qint64, periodNs);
    QFETCH(int, framesPerSecond);

    FramePacer pacer;
    const QList<qint64> frames = framesOver(pacer, 0, 10'000 * ms, periodNs);
    QCOMPARE(frames.size(), 10 * framesPerSecond);
    // Each frame the first millisecond at or after its place on the grid.
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const qint64 onGrid = i * periodNs;
        QVERIFY2(frames[i] >= onGrid && frames[i] < onGrid + ms,
                 qPrintable(QStringLiteral("frame %1 at %2 ns").arg(i).arg(frames[i])));
    }
}

// A frame shown less than a period after it was due leaves the next on the
// grid, so lateness does not add up; one shown a whole period late or more
// (nothing to show for a while) starts the grid again from itself, so the
// next comes a period later, not at once to catch up.
void tst_FramePacer::aLateFrameKeepsOrRestartsTheGrid_data()
{
    QTest::addColumn<qint64>("lateNs");
    QTest::addColumn<qint64>("nextDueNs");

    // The frame was due at one period, the next on the grid at two.
    QTest::newRow("on time") << qint64(0) << 2 * at60Hz;
    QTest::newRow("4 ms late") << 4 * ms << 2 * at60Hz;
    QTest::newRow("1 ns short of a period late") << at60Hz - 1 << 2 * at60Hz;
    QTest::newRow("exactly one period late") << at60Hz << 3 * at60Hz;
    QTest::newRow("a period and 1 ns late") << at60Hz + 1 << 3 * at60Hz + 1;
    QTest::newRow("half a second late") << 500 * ms << 2 * at60Hz + 500 * ms;
}

void tst_FramePacer::aLateFrameKeepsOrRestartsTheGrid()
{
    QFETCH(qint64, lateNs);
    QFETCH(qint64, nextDueNs);

    FramePacer pacer;
    pacer.frameShown(0, at60Hz);
    const qint64 shown = at60Hz + lateNs;
    QVERIFY(pacer.isDue(shown));
    pacer.frameShown(shown, at60Hz);
    QCOMPARE(shown + pacer.untilDueNs(shown), nextDueNs);
    QVERIFY(!pacer.isDue(nextDueNs - 1));
    QVERIFY(pacer.isDue(nextDueNs));
}

void tst_FramePacer::aChangeOfRateTakesEffectAtOnce()
{
    FramePacer pacer;
    QCOMPARE(framesOver(pacer, 0, 1000 * ms, at60Hz).size(), 60);
    // The output goes to 30 Hz: the next frame after the last one at 60 Hz
    // comes a 60 Hz period later, the ones after at 30 Hz.
    const QList<qint64> frames = framesOver(pacer, 1000 * ms, 2000 * ms, 33'333'333);
    QCOMPARE(frames.size(), 30);
    QVERIFY(frames[2] - frames[1] >= 33 * ms && frames[2] - frames[1] <= 34 * ms);
}

// A value that comes between two frames waits: the pacer says how long, so
// a timer can show it when no later value comes (the last one before Stop).
void tst_FramePacer::saysWhenAWaitingFrameIsDue()
{
    FramePacer pacer;
    pacer.frameShown(0, at60Hz);
    QVERIFY(!pacer.isDue(5 * ms));
    QCOMPARE(pacer.untilDueNs(5 * ms), at60Hz - 5 * ms);
    QCOMPARE(pacer.untilDueNs(at60Hz), 0);
    QVERIFY(pacer.isDue(at60Hz + pacer.untilDueNs(at60Hz)));
}

QTEST_GUILESS_MAIN(tst_FramePacer)
#include "tst_framepacer.moc"
