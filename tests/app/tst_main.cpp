// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "fakeclock.h"
#include "framestyles.h"
#include "main.h"
#include "placement.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QAccessible>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtTest/QTest>

#include <QtCore/QRandomGenerator>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// The window on a hand-set clock. Ticks are run by hand; the window's own
// timer may tick as well whenever the event loop runs, which changes nothing
// because the clock only moves when the test moves it.
class Window
{
public:
    explicit Window(QStringView separator = u":") : form(clock, separator) {}

    void tickAfter(qint64 milliseconds)
    {
        clock.advance(milliseconds);
        QVERIFY(QMetaObject::invokeMethod(&form, "Timer1Timer"));
    }
    void click(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    // A tick, then a click on Start: a count from zero.
    void startCounting()
    {
        tickAfter(1);
        click(start);
    }
    [[nodiscard]] bool show()
    {
        form.show();
        return QTest::qWaitForWindowExposed(&form);
    }
    // What the display shows, once the frame that shows the newest text has
    // come (a frame at most after the text was assigned).
    QString shown() const
    {
        if (!QTest::qWaitFor([this] { return display->shownValue() == display->valueText(); }, 1000))
            qWarning("the display has not shown its newest text within a second");
        return display->shownValue();
    }
    // The text last assigned, shown or not yet.
    QString value() const { return display->valueText(); }

    FakeClock clock{anAfternoon};
    TForm1 form;
    TLCDNumber *const display = form.findChild<TLCDNumber *>(QStringLiteral("LCDNumber1"));
    QPushButton *const start = form.findChild<QPushButton *>(QStringLiteral("Button1"));
    QPushButton *const stop = form.findChild<QPushButton *>(QStringLiteral("Button2"));
    QPushButton *const reset = form.findChild<QPushButton *>(QStringLiteral("Button3"));
    QScrollArea *const scrollArea = form.findChild<QScrollArea *>();
};

// What the display should show, worked out from the true elapsed time alone:
// the sum of the counting spells as the ticks saw them; Reset zeroes a
// stopped count.
class Oracle
{
public:
    // firstReading: the clock when the window was made.
    explicit Oracle(qint64 firstReading) : m_lastTick(firstReading) {}

    void tick(qint64 clock)
    {
        if (m_running) {
            m_elapsed += clock - m_lastTick;
            m_shown = text(m_elapsed);
        }
        m_lastTick = clock;
    }
    void start() { m_running = true; }
    void stop() { m_running = !m_running; }
    void reset()
    {
        if (m_running)
            return;
        m_elapsed = 0;
        m_shown = QStringLiteral("00:00.000");
    }
    QString shown() const { return m_shown; }

    // Minutes, seconds and milliseconds of the magnitude, hours dropped.
    static QString text(qint64 milliseconds)
    {
        const qint64 t = std::llabs(milliseconds) % 3'600'000;
        return QStringLiteral("%1:%2.%3")
                .arg(t / 60'000, 2, 10, QLatin1Char('0'))
                .arg(t % 60'000 / 1000, 2, 10, QLatin1Char('0'))
                .arg(t % 1000, 3, 10, QLatin1Char('0'));
    }

private:
    bool m_running = false;
    qint64 m_elapsed = 0;
    qint64 m_lastTick;
    QString m_shown = QStringLiteral("00:00.000");
};

QRect geometryInForm(const QWidget *widget, const QWidget *form)
{
    return {widget->mapTo(form, QPoint(0, 0)), widget->size()};
}

} // namespace

class tst_Main : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void windowAsDesigned();
    void windowFitsItsScreen_data();
    void windowFitsItsScreen();
    void componentsAsDesigned_data();
    void componentsAsDesigned();
    void displayAsDesigned();
    void resizing_data();
    void resizing();
    void focusStartsOnStartAndTabsThroughTheButtons();
    void buttonsDriveTheStopwatch();
    void theWindowsOwnTimerDrivesTheDisplay();
    void spaceClicksTheFocusedButton();
    void runningTextUsesTheSeparator_data();
    void runningTextUsesTheSeparator();
    void leftReleasesCycleTheFrame_data();
    void leftReleasesCycleTheFrame();
    void rightReleasesCycleTheSegments_data();
    void rightReleasesCycleTheSegments();
    void everyFrameLooksDifferent();
    void middleReleaseChangesNothing();
    void restylingLeavesTheCountAlone();
    void buttonsDescribeThemselves();
    void randomUseMatchesTheOracle();
};

// A handler name in the form that does not match the window's would only
// show up as a warning when the form is loaded.
void tst_Main::init()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QObject::connect")));
}

void tst_Main::windowAsDesigned()
{
    Window window;
    QCOMPARE(window.form.objectName(), u"Form1");
    QCOMPARE(window.form.windowTitle(), u"Kavrelotin 1.0");
    QVERIFY(!window.form.windowIcon().isNull());
    QCOMPARE(window.form.pos(), QPoint(485, 290));
    QCOMPARE(window.form.size(), QSize(237, 67));
    QVERIFY(window.form.minimumSize() != window.form.maximumSize());

    const auto *timer = window.form.findChild<PeriodicTimer *>(QStringLiteral("Timer1"));
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 1);
}

// The window opens where it was designed if it fits there, and otherwise no
// further from it than it must to lie wholly on the screen.
void tst_Main::windowFitsItsScreen_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("expected");

    QTest::newRow("fits") << QRect(0, 0, 1280, 800) << QPoint(485, 290);
    QTest::newRow("fits to the pixel") << QRect(0, 0, 722, 357) << QPoint(485, 290);
    QTest::newRow("past the right edge of 640 x 480") << QRect(0, 0, 640, 480) << QPoint(403, 290);
    QTest::newRow("past the bottom") << QRect(0, 0, 800, 320) << QPoint(485, 253);
    QTest::newRow("past both") << QRect(0, 0, 600, 300) << QPoint(363, 233);
    QTest::newRow("beside panels on the left and at the top") << QRect(600, 300, 680, 500) << QPoint(600, 300);
    QTest::newRow("larger than the screen: its top left shows") << QRect(0, 0, 200, 50) << QPoint(0, 0);
    QTest::newRow("larger, beside a panel") << QRect(40, 30, 200, 50) << QPoint(40, 30);
    QTest::newRow("a screen left of the origin") << QRect(-1024, 0, 1024, 768) << QPoint(-237, 290);
}

void tst_Main::windowFitsItsScreen()
{
    QFETCH(QRect, available);
    QFETCH(QPoint, expected);

    QCOMPARE(fittedPosition(QRect(QPoint(485, 290), QSize(237, 67)), available), expected);
}

void tst_Main::componentsAsDesigned_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");

    QTest::newRow("display") << "LCDNumber1" << QRect(0, 0, 237, 35) << QString();
    QTest::newRow("Start") << "Button1" << QRect(2, 40, 75, 25) << "Старт";
    QTest::newRow("Stop") << "Button2" << QRect(80, 40, 75, 25) << "Стоп";
    QTest::newRow("Reset") << "Button3" << QRect(158, 40, 75, 25) << "Отмена";
}

void tst_Main::componentsAsDesigned()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);

    Window window;
    QVERIFY(window.show());
    const auto *component = window.form.findChild<QWidget *>(name);
    QVERIFY(component);
    QCOMPARE(geometryInForm(component, &window.form), geometry);
    if (const auto *button = qobject_cast<const QPushButton *>(component))
        QCOMPARE(button->text(), caption);
}

void tst_Main::displayAsDesigned()
{
    Window window;
    TLCDNumber *display = window.display;
    QCOMPARE(display->valueText(), u"00:00.000");
    QCOMPARE(display->digitCount(), 9);
    QVERIFY(display->smallDecimalPoint());
    QCOMPARE(display->segmentStyle(), TLCDNumber::ssFilled);
    QCOMPARE(display->borderStyle(), TLCDNumber::bsEmbossed);
    QCOMPARE(display->frameStyle(), QFrame::Box | QFrame::Raised);
    QCOMPARE(display->focusPolicy(), Qt::NoFocus);

    // A black background of its own, with segments that stand out from it.
    QVERIFY(display->autoFillBackground());
    const QPalette palette = display->palette();
    QCOMPARE(palette.color(display->backgroundRole()), QColor(Qt::black));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Light, QPalette::Dark})
        QVERIFY2(palette.color(role).lightness() > 80, qPrintable(QString::number(role)));
}

// The display is aligned to the top: it takes the whole width and keeps its
// height, the buttons keep their places, and a client area smaller than the
// buttons' extent scrolls instead of clipping them. A scroll bar takes room
// from the other direction, so a window just large enough one way gets both
// bars once the other way is too small; the sizes below hold for the scroll
// bars of every widget style. The tests run once for each style the program
// can run with (-style, as a user chooses one), each in a process of its own.
void tst_Main::resizing_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("horizontalScrollBar");
    QTest::addColumn<bool>("verticalScrollBar");

    const QByteArray style = QApplication::style()->name().toUtf8();
    QTest::addRow("%s, wider and taller", style.constData()) << QSize(400, 120) << false << false;
    QTest::addRow("%s, the buttons' extent", style.constData()) << QSize(233, 65) << false << false;
    QTest::addRow("%s, a pixel too narrow", style.constData()) << QSize(232, 120) << true << false;
    QTest::addRow("%s, a pixel too low", style.constData()) << QSize(320, 64) << false << true;
    QTest::addRow("%s, too narrow, and the bar leaves too little height", style.constData())
            << QSize(232, 66) << true << true;
    QTest::addRow("%s, much smaller", style.constData()) << QSize(150, 50) << true << true;
}

void tst_Main::resizing()
{
    QFETCH(QSize, size);
    QFETCH(bool, horizontalScrollBar);
    QFETCH(bool, verticalScrollBar);

    Window window;
    QVERIFY(window.show());
    window.form.resize(size);
    QTRY_COMPARE(window.form.size(), size);

    QTRY_COMPARE(window.scrollArea->horizontalScrollBar()->isVisible(), horizontalScrollBar);
    QTRY_COMPARE(window.scrollArea->verticalScrollBar()->isVisible(), verticalScrollBar);
    const QWidget *clientArea = window.scrollArea->widget();
    const int visibleWidth = window.scrollArea->viewport()->width();
    QTRY_COMPARE(window.display->size(), QSize(std::max(233, visibleWidth), 35));
    QCOMPARE(clientArea->width(), window.display->width());
    QCOMPARE(geometryInForm(window.start, clientArea), QRect(2, 40, 75, 25));
    QCOMPARE(geometryInForm(window.stop, clientArea), QRect(80, 40, 75, 25));
    QCOMPARE(geometryInForm(window.reset, clientArea), QRect(158, 40, 75, 25));
}

void tst_Main::focusStartsOnStartAndTabsThroughTheButtons()
{
    Window window;
    window.form.show();
    QVERIFY(QTest::qWaitForWindowActive(&window.form));
    QCOMPARE(QApplication::focusWidget(), window.start);

    for (QPushButton *next : {window.stop, window.reset, window.start}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), window.reset);
}

// Nothing runs the tick by hand here: the window's own timer reads the clock
// and brings the count to the display.
void tst_Main::theWindowsOwnTimerDrivesTheDisplay()
{
    Window window;
    QVERIFY(window.show());
    window.click(window.start);
    window.clock.advance(61'234);
    QTRY_COMPARE(window.shown(), u"01:01.234");
}

// Start, Stop, Stop, Reset while counting, Stop, Reset, Start: the count
// runs, freezes, resumes from the frozen value, ignores Reset while
// counting, returns to zero and restarts from zero.
void tst_Main::buttonsDriveTheStopwatch()
{
    Window window;
    QVERIFY(window.show());

    window.startCounting();
    QCOMPARE(window.shown(), u"00:00.000");
    window.tickAfter(61'234);
    QCOMPARE(window.shown(), u"01:01.234");

    window.click(window.stop);
    window.tickAfter(5'000);
    window.tickAfter(1);
    QCOMPARE(window.shown(), u"01:01.234");

    window.click(window.stop);
    window.tickAfter(100);
    QCOMPARE(window.shown(), u"01:01.334");

    window.click(window.reset);
    QCOMPARE(window.shown(), u"01:01.334");
    window.tickAfter(1);
    QCOMPARE(window.shown(), u"01:01.335");

    window.click(window.stop);
    window.click(window.reset);
    QCOMPARE(window.shown(), u"00:00.000");
    window.tickAfter(2'000);
    QCOMPARE(window.shown(), u"00:00.000");

    window.click(window.start);
    window.tickAfter(5);
    QCOMPARE(window.shown(), u"00:00.005");

    // The captions and enabled states never change.
    QCOMPARE(window.stop->text(), u"Стоп");
    QVERIFY(window.start->isEnabled() && window.stop->isEnabled() && window.reset->isEnabled());
}

void tst_Main::spaceClicksTheFocusedButton()
{
    Window window;
    window.form.show();
    QVERIFY(QTest::qWaitForWindowActive(&window.form));
    window.tickAfter(1);
    QTest::keyClick(window.start, Qt::Key_Space);
    window.tickAfter(250);
    QCOMPARE(window.shown(), u"00:00.250");
}

// The running text takes the locale's separator; Reset always shows a colon.
void tst_Main::runningTextUsesTheSeparator_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("running");

    QTest::newRow("colon") << ":" << "01:02.345";
    QTest::newRow("full stop") << "." << "01.02.345";
    QTest::newRow("none") << "" << "0102.345";
}

void tst_Main::runningTextUsesTheSeparator()
{
    QFETCH(QString, separator);
    QFETCH(QString, running);

    Window window(separator);
    QCOMPARE(window.shown(), u"00:00.000");
    window.startCounting();
    window.tickAfter(62'345);
    QCOMPARE(window.shown(), running);
    window.click(window.stop);
    window.click(window.reset);
    QCOMPARE(window.shown(), u"00:00.000");
}

void tst_Main::leftReleasesCycleTheFrame_data()
{
    QTest::addColumn<int>("releases");
    QTest::addColumn<TLCDNumber::TBorderStyle>("style");
    QTest::addColumn<int>("frameStyle");

    // The first release removes the frame; the ninth brings the raised box
    // back, now applied; the tenth goes round again.
    const QMetaEnum names = QMetaEnum::fromType<TLCDNumber::TBorderStyle>();
    for (int releases = 1; releases <= 10; ++releases) {
        const auto &[style, frameStyle] = frameStyles[(releases - 1) % frameStyles.size()];
        QTest::addRow("%d: %s", releases, names.valueToKey(style)) << releases << style << frameStyle;
    }
}

void tst_Main::leftReleasesCycleTheFrame()
{
    QFETCH(int, releases);
    QFETCH(TLCDNumber::TBorderStyle, style);
    QFETCH(int, frameStyle);

    Window window;
    QVERIFY(window.show());
    for (int i = 0; i < releases; ++i)
        QTest::mouseClick(window.display, Qt::LeftButton, {}, QPoint(10 + 20 * i, 10));
    QCOMPARE(window.display->borderStyle(), style);
    QCOMPARE(window.display->frameStyle(), frameStyle);
    QCOMPARE(window.display->segmentStyle(), TLCDNumber::ssFilled);
}

void tst_Main::rightReleasesCycleTheSegments_data()
{
    QTest::addColumn<int>("releases");
    QTest::addColumn<TLCDNumber::TLCDSegmentStyle>("style");

    QTest::newRow("1: ssFlat") << 1 << TLCDNumber::ssFlat;
    QTest::newRow("2: ssOutline") << 2 << TLCDNumber::ssOutline;
    QTest::newRow("3: back to ssFilled") << 3 << TLCDNumber::ssFilled;
    QTest::newRow("4: ssFlat again") << 4 << TLCDNumber::ssFlat;
}

void tst_Main::rightReleasesCycleTheSegments()
{
    QFETCH(int, releases);
    QFETCH(TLCDNumber::TLCDSegmentStyle, style);

    Window window;
    QVERIFY(window.show());
    const int frameStyle = window.display->frameStyle();
    for (int i = 0; i < releases; ++i)
        QTest::mouseClick(window.display, Qt::RightButton, Qt::ShiftModifier, QPoint(200, 5 + 5 * i));
    QCOMPARE(window.display->segmentStyle(), style);
    QCOMPARE(window.display->borderStyle(), TLCDNumber::bsEmbossed);
    QCOMPARE(window.display->frameStyle(), frameStyle);
}

// Whatever the application's style, each of the nine frames can be told
// apart on screen, raised and sunken panels included; the ninth release
// brings back the look of the start.
void tst_Main::everyFrameLooksDifferent()
{
    Window window;
    QVERIFY(window.show());
    const auto look = [&window] {
        const QImage image = window.display->grab().toImage();
        return QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes());
    };

    const QByteArray atStart = look();
    QSet<QByteArray> looks{atStart};
    for (int release = 1; release <= 8; ++release) {
        QTest::mouseClick(window.display, Qt::LeftButton);
        looks.insert(look());
    }
    QCOMPARE(looks.size(), 9);
    QTest::mouseClick(window.display, Qt::LeftButton);
    QCOMPARE(look(), atStart);
}

void tst_Main::middleReleaseChangesNothing()
{
    Window window;
    QVERIFY(window.show());
    QTest::mouseClick(window.display, Qt::MiddleButton);
    QCOMPARE(window.display->borderStyle(), TLCDNumber::bsEmbossed);
    QCOMPARE(window.display->segmentStyle(), TLCDNumber::ssFilled);
}

void tst_Main::restylingLeavesTheCountAlone()
{
    Window window;
    QVERIFY(window.show());
    window.startCounting();
    window.tickAfter(1'500);
    QTest::mouseClick(window.display, Qt::LeftButton);
    QTest::mouseClick(window.display, Qt::RightButton);
    QCOMPARE(window.shown(), u"00:01.500");
    window.tickAfter(500);
    QCOMPARE(window.shown(), u"00:02.000");

    window.click(window.stop);
    QTest::mouseClick(window.display, Qt::LeftButton);
    window.tickAfter(700);
    QCOMPARE(window.shown(), u"00:02.000");
    window.click(window.start);
    window.tickAfter(1);
    QCOMPARE(window.shown(), u"00:02.001");
}

void tst_Main::buttonsDescribeThemselves()
{
    Window window;
    for (const QPushButton *button : {window.start, window.stop, window.reset}) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(const_cast<QPushButton *>(button));
        QCOMPARE(accessible->role(), QAccessible::Button);
        QCOMPARE(accessible->text(QAccessible::Name), button->text());
        QVERIFY(!accessible->text(QAccessible::Description).isEmpty());
    }
    QCOMPARE(QAccessible::queryAccessibleInterface(window.display)->text(QAccessible::Description), u"Elapsed time");
}

// Long random sequences of clicks, restyling and ticks at irregular
// intervals, with the clock now and then set back or forward, checked against
// the oracle at every step. KAVRELOTIN_RANDOM_SEED and KAVRELOTIN_RANDOM_STEPS
// choose another sequence or a longer one.
void tst_Main::randomUseMatchesTheOracle()
{
    const quint32 seed = qEnvironmentVariableIsSet("KAVRELOTIN_RANDOM_SEED")
            ? quint32(qEnvironmentVariableIntValue("KAVRELOTIN_RANDOM_SEED"))
            : 20261220u;
    const int steps = qEnvironmentVariableIsSet("KAVRELOTIN_RANDOM_STEPS")
            ? qEnvironmentVariableIntValue("KAVRELOTIN_RANDOM_STEPS")
            : 20'000;
    QRandomGenerator random(seed);

    Window window;
    Oracle oracle(window.clock.milliseconds());
    int leftReleases = 0;
    int rightReleases = 0;
    for (int step = 0; step < steps; ++step) {
        const int choice = random.bounded(100);
        QString action;
        if (choice < 60) {
            const qint64 pause = random.bounded(51);
            action = QStringLiteral("tick after %1 ms").arg(pause);
            window.tickAfter(pause);
            oracle.tick(window.clock.milliseconds());
        } else if (choice < 67) {
            action = QStringLiteral("Start");
            window.click(window.start);
            oracle.start();
        } else if (choice < 74) {
            action = QStringLiteral("Stop");
            window.click(window.stop);
            oracle.stop();
        } else if (choice < 80) {
            action = QStringLiteral("Reset");
            window.click(window.reset);
            oracle.reset();
        } else if (choice < 89) {
            action = QStringLiteral("left release");
            QTest::mouseClick(window.display, Qt::LeftButton);
            ++leftReleases;
        } else if (choice < 98) {
            action = QStringLiteral("right release");
            QTest::mouseClick(window.display, Qt::RightButton);
            ++rightReleases;
        } else {
            const qint64 jump = qint64(random.bounded(2 * 7'200'000)) - 7'200'000;
            action = QStringLiteral("clock set by %1 ms").arg(jump);
            window.clock.advance(jump);
        }

        const QString where = QStringLiteral("seed %1, step %2 (%3)").arg(seed).arg(step).arg(action);
        QVERIFY2(window.value() == oracle.shown(),
                 qPrintable(QStringLiteral("%1: shows %2, expected %3").arg(where, window.value(), oracle.shown())));
        QVERIFY2(window.display->borderStyle() == TLCDNumber::TBorderStyle((8 + leftReleases) % 9), qPrintable(where));
        QVERIFY2(window.display->segmentStyle() == TLCDNumber::TLCDSegmentStyle((1 + rightReleases) % 3),
                 qPrintable(where));
    }
    qInfo("%d random steps from seed %u", steps, seed);
}

QTEST_MAIN(tst_Main)
#include "tst_main.moc"
