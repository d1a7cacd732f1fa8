// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "lateframe.h"

#include <QtTest/QTest>

// The window's size, before and after, as the widget has it at each resize
// (the resize event's sizes may be the ones before the last resize).
class tst_LateFrame : public QObject
{
    Q_OBJECT

private slots:
    void givesBackTheRoomALateFrameTook_data();
    void givesBackTheRoomALateFrameTook();
};

void tst_LateFrame::givesBackTheRoomALateFrameTook_data()
{
    QTest::addColumn<QMargins>("previousFrame");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QSize>("previousSize");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("restored"); // invalid: nothing to restore

    const QMargins none;
    const QMargins titleBar(3, 30, 3, 3);
    const QSize designed(237, 67);
    const QSize shrunk(231, 34);
    QTest::newRow("a title bar appears and takes its room") << none << titleBar << designed << shrunk << designed;
    QTest::newRow("a title bar appears around the same size") << none << titleBar << designed << designed << QSize();
    QTest::newRow("the title bar was there before") << titleBar << titleBar << designed << shrunk << QSize();
    QTest::newRow("the first resize, the frame there at once") << none << titleBar << QSize() << shrunk << QSize();
    QTest::newRow("a title bar appears, the size otherwise changed")
            << none << titleBar << designed << QSize(300, 34) << QSize();
    QTest::newRow("the title bar goes") << titleBar << none << shrunk << designed << QSize();
    QTest::newRow("no frame at all") << none << none << designed << shrunk << QSize();
}

void tst_LateFrame::givesBackTheRoomALateFrameTook()
{
    QFETCH(QMargins, previousFrame);
    QFETCH(QMargins, frame);
    QFETCH(QSize, previousSize);
    QFETCH(QSize, size);
    QFETCH(QSize, restored);

    const std::optional<QSize> found = sizeBeforeALateFrame(previousFrame, frame, previousSize, size);
    QCOMPARE(found.value_or(QSize()), restored);
}

QTEST_GUILESS_MAIN(tst_LateFrame)
#include "tst_lateframe.moc"
