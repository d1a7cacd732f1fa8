// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "framestyles.h"
#include "tlcdnumber.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAccessible>
#include <QtGui/QBackingStore>
#include <QtGui/QMouseEvent>
#include <QtGui/QPaintEvent>
#include <QtGui/QScreen>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLCDNumber>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

using OptionalButton = std::optional<TLCDNumber::TMouseButton>;
Q_DECLARE_METATYPE(OptionalButton)

namespace {

// The scales the display is drawn at, one offscreen screen each.
constexpr std::array scales{1.0, 1.25, 1.5, 2.0};

// A frame clock the test moves.
struct HandSetFrameClock final : FrameClock
{
    qint64 nowNs() const override { return now; }
    qint64 now = 0;
};

// Both displays the same size and look as in the window, so their pictures
// can be compared.
template <typename Display>
void setUpLikeTheWindow(Display &display)
{
    display.setDigitCount(9);
    display.setSmallDecimalPoint(true);
    display.resize(237, 35);
    QPalette colors = display.palette();
    colors.setColor(QPalette::WindowText, QColor(76, 255, 76));
    colors.setColor(QPalette::Light, QColor(176, 255, 176));
    colors.setColor(QPalette::Dark, QColor(42, 176, 42));
    colors.setColor(QPalette::Window, Qt::black);
    display.setPalette(colors);
    display.setAutoFillBackground(true);
}

// Qt's own LCD number, framed in the classic style as the display is.
struct Reference
{
    Reference()
    {
        setUpLikeTheWindow(display);
        display.setStyle(style.get());
    }
    std::unique_ptr<QStyle> style{QStyleFactory::create(QStringLiteral("Windows"))};
    QLCDNumber display;
};

// How QLCDNumber is told what to show: a number, or a text.
void tell(QLCDNumber &display, const QVariant &shown)
{
    switch (shown.typeId()) {
    case QMetaType::Int:
        display.display(shown.toInt());
        break;
    case QMetaType::Double:
        display.display(shown.toDouble());
        break;
    default:
        display.display(shown.toString());
        break;
    }
}

// What a shown window's backing store holds, in device pixels: what reaches
// the screen after the repaints the widget asked for, whole or in part.
QImage onScreen(QWidget &window)
{
    QCoreApplication::sendPostedEvents();
    const auto *stored = dynamic_cast<const QImage *>(window.backingStore()->paintDevice());
    return stored ? stored->convertToFormat(QImage::Format_RGB32) : QImage();
}

qsizetype differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return qsizetype(a.width()) * a.height();
    qsizetype count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    }
    return count;
}

// Records the region of every paint event a widget receives.
class PaintRecorder : public QObject
{
public:
    explicit PaintRecorder(QWidget *widget) { widget->installEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

// Counts the events a widget receives, by type.
class EventCounter : public QObject
{
public:
    int count(QEvent::Type type) const { return m_counts.value(type); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        ++m_counts[event->type()];
        return false;
    }

private:
    QHash<QEvent::Type, int> m_counts;
};

QImage picture(QWidget &widget)
{
    return widget.grab().toImage();
}

} // namespace

class tst_TLCDNumber : public QObject
{
    Q_OBJECT

private slots:
    void showsValueAsNumberOrText_data();
    void showsValueAsNumberOrText();
    void aNumberTooLongLeavesTheDisplayAsItWas_data();
    void aNumberTooLongLeavesTheDisplayAsItWas();
    void showsTheNewestValueOncePerFrame();
    void borderStyleSetsFrameShapeAndShadow_data();
    void borderStyleSetsFrameShapeAndShadow();
    void borderStyleStartsUnapplied();
    void looksLikeQLCDNumber_data();
    void looksLikeQLCDNumber();
    void copiedCellsLookDrawn_data();
    void copiedCellsLookDrawn();
    void repaintsOnlyTheChangedCells();
    void readsTheTextAgainForNewCells_data();
    void readsTheTextAgainForNewCells();
    void releaseReportsTheButton_data();
    void releaseReportsTheButton();
    void onlyReleasesReport();
    void accessibleNameIsTheText();
    void announcesTheNewestValue();
    void survivesAPaintQtCannotBegin();
};

// The display reads its text the way the number parser does; what it shows
// must look exactly like a plain QLCDNumber told the number or the text.
void tst_TLCDNumber::showsValueAsNumberOrText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QVariant>("shownAs");

    QTest::newRow("integer") << "C" << "007" << QVariant(7);
    QTest::newRow("negative integer") << "C" << "-42" << QVariant(-42);
    QTest::newRow("number") << "C" << "0102.345" << QVariant(102.345);
    QTest::newRow("number, German decimal comma") << "de_DE" << "0102,345" << QVariant(102.345);
    QTest::newRow("German group separator is not a number") << "de_DE" << "0102.345" << QVariant("0102.345");
    QTest::newRow("German thousands are not a number") << "de_DE" << "1.234" << QVariant("1.234");
    QTest::newRow("running time") << "C" << "01:02.345" << QVariant("01:02.345");
    QTest::newRow("full stops") << "C" << "01.02.345" << QVariant("01.02.345");
    QTest::newRow("a separator it cannot draw is a gap") << "C" << u"01时02.345"_s << QVariant("01 02.345");
    QTest::newRow("one outside the BMP is one gap too") << "C" << u"01𝄞02.345"_s << QVariant("01 02.345");
    QTest::newRow("zero text") << "C" << "00:00.000" << QVariant("00:00.000");
}

void tst_TLCDNumber::showsValueAsNumberOrText()
{
    QFETCH(QString, locale);
    QFETCH(QString, value);
    QFETCH(QVariant, shownAs);

    TLCDNumber display;
    setUpLikeTheWindow(display);
    display.setLocale(QLocale(locale));
    display.setValue(value);
    QCOMPARE(display.valueText(), value);

    Reference reference;
    tell(reference.display, shownAs);
    QCOMPARE(picture(display), picture(reference.display));
}

// A number with more digits than the cells changes nothing on the display,
// as QLCDNumber shows nothing of a number it cannot hold; the text that
// follows shows again.
void tst_TLCDNumber::aNumberTooLongLeavesTheDisplayAsItWas_data()
{
    QTest::addColumn<QString>("value");

    QTest::newRow("ten digits") << "1234567890";
    QTest::newRow("nine digits and a sign") << "-123456789";
    QTest::newRow("the largest int") << "2147483647";
}

void tst_TLCDNumber::aNumberTooLongLeavesTheDisplayAsItWas()
{
    QFETCH(QString, value);

    // The frames' clock is the test's: however slowly the picture is read,
    // the second text stays held back until the frame that shows the third.
    TLCDNumber display;
    setUpLikeTheWindow(display);
    HandSetFrameClock clock;
    display.setFrameClock(clock);
    display.setValue(u"01:02.345");
    const QImage before = picture(display);
    display.setValue(u"12:34.567");
    display.setValue(value);
    QCOMPARE(display.shownValue(), u"01:02.345");
    clock.now = 17'000'000;
    QTRY_COMPARE(display.shownValue(), value);
    QCOMPARE(display.valueText(), value);
    Reference reference;
    reference.display.display(u"01:02.345"_s);
    reference.display.display(value.toInt());
    QCOMPARE(picture(reference.display), before);
    QCOMPARE(picture(display), before);

    display.setValue(u"00:00.000");
    clock.now = 34'000'000;
    reference.display.display(u"00:00.000"_s);
    QTRY_COMPARE(picture(display), picture(reference.display));
}

// Many values within one frame: the first is shown at once, the others are
// held back, and the newest is shown when the frame is due, by the display's
// own timer when no later value comes. The frames' clock is the test's, so
// however slowly the test runs, no frame falls due before it says so.
void tst_TLCDNumber::showsTheNewestValueOncePerFrame()
{
    TLCDNumber display;
    setUpLikeTheWindow(display);
    HandSetFrameClock clock;
    display.setFrameClock(clock);
    Reference reference;

    display.setValue(u"00:00.001");
    reference.display.display(u"00:00.001"_s);
    const QImage first = picture(reference.display);
    QCOMPARE(picture(display), first);

    for (int millisecond = 2; millisecond <= 9; ++millisecond) {
        clock.now += 1'000'000;
        display.setValue(QStringLiteral("00:00.00%1").arg(millisecond));
    }
    QCOMPARE(display.valueText(), u"00:00.009");
    QTest::qWait(40); // the frame timer's time, had the frame been due
    QCOMPARE(display.shownValue(), u"00:00.001");
    QCOMPARE(picture(display), first);

    // The frame falls due: the timer shows the newest value, with no further
    // value to bring it.
    clock.now = 17'000'000;
    reference.display.display(u"00:00.009"_s);
    const QImage newest = picture(reference.display);
    QTRY_COMPARE(display.shownValue(), u"00:00.009");
    QCOMPARE(picture(display), newest);
}

void tst_TLCDNumber::borderStyleSetsFrameShapeAndShadow_data()
{
    QTest::addColumn<TLCDNumber::TBorderStyle>("style");
    QTest::addColumn<int>("frameStyle");

    const QMetaEnum names = QMetaEnum::fromType<TLCDNumber::TBorderStyle>();
    // bsEmbossed is the style a display starts with, unapplied: below.
    for (const auto &[style, frameStyle] : frameStyles) {
        if (style != TLCDNumber::bsEmbossed)
            QTest::newRow(names.valueToKey(style)) << style << frameStyle;
    }
}

void tst_TLCDNumber::borderStyleSetsFrameShapeAndShadow()
{
    QFETCH(TLCDNumber::TBorderStyle, style);
    QFETCH(int, frameStyle);

    TLCDNumber display;
    const int lineWidth = display.lineWidth();
    const int midLineWidth = display.midLineWidth();
    display.setBorderStyle(style);
    QCOMPARE(display.borderStyle(), style);
    QCOMPARE(display.frameStyle(), frameStyle);
    QCOMPARE(display.lineWidth(), lineWidth);
    QCOMPARE(display.midLineWidth(), midLineWidth);

    // And back to the last member, drawn as a raised box.
    display.setBorderStyle(TLCDNumber::bsEmbossed);
    QCOMPARE(display.frameStyle(), 0x21);
}

// The starting bsEmbossed is only a stored value: whatever frame the widget
// has stays until the style changes.
void tst_TLCDNumber::borderStyleStartsUnapplied()
{
    TLCDNumber display;
    QCOMPARE(display.borderStyle(), TLCDNumber::bsEmbossed);
    display.setFrameStyle(QFrame::Panel | QFrame::Sunken);
    display.setBorderStyle(TLCDNumber::bsEmbossed);
    QCOMPARE(display.frameStyle(), QFrame::Panel | QFrame::Sunken);
}

// Every frame style, segment style and scale, through a run of texts that
// changes a few cells or all of them: what reaches the screen after each
// change, repainted in part, is Qt's LCD number drawn whole, to the pixel.
void tst_TLCDNumber::looksLikeQLCDNumber_data()
{
    QTest::addColumn<int>("screen");
    QTest::addColumn<TLCDNumber::TBorderStyle>("borderStyle");
    QTest::addColumn<TLCDNumber::TLCDSegmentStyle>("segmentStyle");

    const QMetaEnum borders = QMetaEnum::fromType<TLCDNumber::TBorderStyle>();
    const QMetaEnum segments = QMetaEnum::fromType<TLCDNumber::TLCDSegmentStyle>();
    for (int screen = 0; screen < int(scales.size()); ++screen) {
        for (int border = 0; border < borders.keyCount(); ++border) {
            for (int segment = 0; segment < segments.keyCount(); ++segment) {
                QTest::addRow("%s, %s, scale %g", borders.key(border), segments.key(segment), scales[screen])
                        << screen << TLCDNumber::TBorderStyle(borders.value(border))
                        << TLCDNumber::TLCDSegmentStyle(segments.value(segment));
            }
        }
    }
}

void tst_TLCDNumber::looksLikeQLCDNumber()
{
    QFETCH(int, screen);
    QFETCH(TLCDNumber::TBorderStyle, borderStyle);
    QFETCH(TLCDNumber::TLCDSegmentStyle, segmentStyle);
    QScreen *const shownOn = QGuiApplication::screens().value(screen);
    QVERIFY(shownOn);
    QCOMPARE(shownOn->devicePixelRatio(), scales[screen]);

    TLCDNumber display;
    setUpLikeTheWindow(display);
    display.setBorderStyle(borderStyle);
    display.setSegmentStyle(segmentStyle);
    Reference reference;
    reference.display.setFrameStyle(TLCDNumber::frameStyleFor(borderStyle));
    reference.display.setSegmentStyle(QLCDNumber::SegmentStyle(segmentStyle));
    for (QWidget *window : {static_cast<QWidget *>(&display), static_cast<QWidget *>(&reference.display)}) {
        window->setScreen(shownOn);
        window->move(shownOn->geometry().topLeft() + QPoint(40, 40));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    const std::vector<std::pair<QString, QVariant>> run{
            {u"00:00.000"_s, u"00:00.000"_s},
            {u"00:00.019"_s, u"00:00.019"_s},
            {u"59:59.999"_s, u"59:59.999"_s},
            {u"01.02.345"_s, u"01.02.345"_s},
            {u"0102.345"_s, 102.345},
            {u"01𝄞02.345"_s, u"01 02.345"_s},
            {u"00:00.000"_s, u"00:00.000"_s},
    };
    for (const auto &step : run) {
        const QString &value = step.first;
        display.setValue(value);
        QVERIFY(QTest::qWaitFor([&] { return display.shownValue() == value; }, 1000));
        tell(reference.display, step.second);
        const QImage shown = onScreen(display);
        const QImage expected = onScreen(reference.display);
        QCOMPARE(shown.size(), (QSizeF(display.size()) * scales[screen]).toSize());
        if (shown != expected) {
            shown.save(QDir::temp().filePath(u"tlcdnumber-shown.png"_s));
            expected.save(QDir::temp().filePath(u"tlcdnumber-expected.png"_s));
        }
        QVERIFY2(shown == expected, qPrintable(u"%1 pixels differ after %2 (pictures in %3)"_s
                                                       .arg(differingPixels(shown, expected))
                                                       .arg(value, QDir::tempPath())));
    }
}

// Cells are copied from pictures drawn once, where that is exact. At shapes
// other than the window's, where the same character comes with and without
// its point in a cell of its own, and where neighbouring cells share pixels,
// and through restyles between the same texts, every picture on the screen
// is still QLCDNumber's.
void tst_TLCDNumber::copiedCellsLookDrawn_data()
{
    QTest::addColumn<int>("digits");
    QTest::addColumn<QSize>("size");
    // The digit count the shown display is given, between the same texts:
    // other cells, drawn anew.
    QTest::addColumn<int>("laterDigits");

    QTest::newRow("wide cells, each its own") << 5 << QSize(320, 60) << 9;
    QTest::newRow("narrow cells that share pixels") << 9 << QSize(96, 60) << 7;
    QTest::newRow("as in the window") << 9 << QSize(237, 35) << 9;
    QTest::newRow("nine cells, then five") << 9 << QSize(300, 100) << 5;
}

void tst_TLCDNumber::copiedCellsLookDrawn()
{
    QFETCH(int, digits);
    QFETCH(QSize, size);
    QFETCH(int, laterDigits);

    TLCDNumber display;
    setUpLikeTheWindow(display);
    Reference reference;
    for (QWidget *window : {static_cast<QWidget *>(&display), static_cast<QWidget *>(&reference.display)}) {
        window->resize(size);
        window->setProperty("digitCount", digits);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    const auto restyle = [&](TLCDNumber::TLCDSegmentStyle style, QColor segments) {
        display.setSegmentStyle(style);
        reference.display.setSegmentStyle(QLCDNumber::SegmentStyle(style));
        for (QWidget *window : {static_cast<QWidget *>(&display), static_cast<QWidget *>(&reference.display)}) {
            QPalette colors = window->palette();
            colors.setColor(QPalette::WindowText, segments);
            window->setPalette(colors);
        }
    };
    const QColor green(76, 255, 76);
    const QColor amber(255, 176, 0);
    const std::vector<std::function<void()>> restyles{
            [] {},
            [&] { restyle(TLCDNumber::ssFlat, green); },
            [&] { restyle(TLCDNumber::ssFlat, amber); },
            [&] { restyle(TLCDNumber::ssOutline, amber); },
            [&] { restyle(TLCDNumber::ssFilled, green); },
            [&] {
                display.setDigitCount(laterDigits);
                reference.display.setDigitCount(laterDigits);
            },
            [&] {
                // Taller: cells of another size, drawn anew.
                for (QWidget *window : {static_cast<QWidget *>(&display), static_cast<QWidget *>(&reference.display)})
                    window->resize(size.width(), size.height() + 17);
            },
    };
    const QString texts[] = {u"1.1.1"_s, u"11111"_s, u"1.1.1"_s, u"8:8:8"_s, u"88888"_s, u"8.8.8"_s};
    for (const auto &change : restyles) {
        change();
        for (const QString &text : texts) {
            display.setValue(u"-"_s);
            QVERIFY(QTest::qWaitFor([&] { return display.shownValue() == u"-"; }, 1000));
            display.setValue(text);
            QVERIFY(QTest::qWaitFor([&] { return display.shownValue() == text; }, 1000));
            reference.display.display(text);
            const QImage shown = onScreen(display);
            const QImage expected = onScreen(reference.display);
            QVERIFY2(shown == expected, qPrintable(u"%1 pixels differ at %2"_s
                                                           .arg(differingPixels(shown, expected))
                                                           .arg(text)));
        }
    }
}

// A change of the last digits repaints them and their neighbourhood, not the
// frame or the minutes.
void tst_TLCDNumber::repaintsOnlyTheChangedCells()
{
    TLCDNumber display;
    setUpLikeTheWindow(display);
    display.setValue(u"00:00.010");
    display.show();
    QVERIFY(QTest::qWaitForWindowExposed(&display));
    onScreen(display);
    PaintRecorder paints(&display);

    QTest::qWait(20); // past the frame, so the next text is shown at once
    display.setValue(u"00:00.019");
    QCOMPARE(display.shownValue(), u"00:00.019");
    onScreen(display);
    QVERIFY(!paints.painted.isEmpty());
    const QRect painted = paints.painted.boundingRect();
    QVERIFY2(painted.left() > display.width() * 3 / 4 && painted.right() < display.width() - 10,
             qPrintable(u"painted from x = %1 to %2"_s.arg(painted.left()).arg(painted.right())));
}

// Another digit count or kind of point reads the text shown into the new
// cells, as QLCDNumber given that text with those cells shows it.
void tst_TLCDNumber::readsTheTextAgainForNewCells_data()
{
    QTest::addColumn<int>("digitCount");
    QTest::addColumn<bool>("smallPoint");

    QTest::newRow("fewer cells, points of their own") << 6 << false;
    QTest::newRow("more cells, small points") << 12 << true;
    QTest::newRow("too few for the text") << 3 << true;
}

void tst_TLCDNumber::readsTheTextAgainForNewCells()
{
    QFETCH(int, digitCount);
    QFETCH(bool, smallPoint);

    TLCDNumber display;
    setUpLikeTheWindow(display);
    display.setValue(u"01.02.345");
    display.setDigitCount(digitCount);
    display.setSmallDecimalPoint(smallPoint);
    QCOMPARE(display.digitCount(), digitCount);

    Reference reference;
    reference.display.setDigitCount(digitCount);
    reference.display.setSmallDecimalPoint(smallPoint);
    reference.display.display(u"01.02.345"_s);
    QCOMPARE(picture(display), picture(reference.display));
}

// The button reported is read from the state just before the release: middle
// before right before left. Modifiers and position are passed on untouched.
void tst_TLCDNumber::releaseReportsTheButton_data()
{
    QTest::addColumn<Qt::MouseButton>("released");
    QTest::addColumn<Qt::MouseButtons>("stillHeld");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<OptionalButton>("reported");

    const Qt::KeyboardModifiers none;
    const Qt::MouseButtons nothing;
    QTest::newRow("left") << Qt::LeftButton << nothing << none << OptionalButton(TLCDNumber::mbLeft);
    QTest::newRow("right") << Qt::RightButton << nothing << none << OptionalButton(TLCDNumber::mbRight);
    QTest::newRow("middle") << Qt::MiddleButton << nothing << none << OptionalButton(TLCDNumber::mbMiddle);
    QTest::newRow("left with Shift and Ctrl")
            << Qt::LeftButton << nothing << Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::ControlModifier)
            << OptionalButton(TLCDNumber::mbLeft);
    QTest::newRow("left while right is held")
            << Qt::LeftButton << Qt::MouseButtons(Qt::RightButton) << none << OptionalButton(TLCDNumber::mbRight);
    QTest::newRow("right while middle is held")
            << Qt::RightButton << Qt::MouseButtons(Qt::MiddleButton) << none << OptionalButton(TLCDNumber::mbMiddle);
    QTest::newRow("right while left is held")
            << Qt::RightButton << Qt::MouseButtons(Qt::LeftButton) << none << OptionalButton(TLCDNumber::mbRight);
    QTest::newRow("back button") << Qt::BackButton << nothing << none << OptionalButton();
    QTest::newRow("back button while right is held")
            << Qt::BackButton << Qt::MouseButtons(Qt::RightButton) << none << OptionalButton();
}

void tst_TLCDNumber::releaseReportsTheButton()
{
    QFETCH(Qt::MouseButton, released);
    QFETCH(Qt::MouseButtons, stillHeld);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(OptionalButton, reported);

    TLCDNumber display;
    display.resize(237, 35);
    QSignalSpy mouseUp(&display, &TLCDNumber::MouseUp);
    const QPointF position(200, 30);
    QMouseEvent release(QEvent::MouseButtonRelease, position, display.mapToGlobal(position), released,
                        stillHeld, modifiers);
    QApplication::sendEvent(&display, &release);

    QCOMPARE(mouseUp.size(), reported ? 1 : 0);
    if (reported) {
        QCOMPARE(mouseUp[0][0].value<TLCDNumber::TMouseButton>(), *reported);
        QCOMPARE(mouseUp[0][1].value<Qt::KeyboardModifiers>(), modifiers);
        QCOMPARE(mouseUp[0][2].toPoint(), QPoint(200, 30));
    }
}

void tst_TLCDNumber::onlyReleasesReport()
{
    TLCDNumber display;
    display.resize(237, 35);
    display.show();
    QVERIFY(QTest::qWaitForWindowExposed(&display));
    QSignalSpy mouseUp(&display, &TLCDNumber::MouseUp);
    EventCounter events;
    display.installEventFilter(&events);

    QTest::mousePress(&display, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(&display, QPoint(100, 20));
    QCOMPARE(mouseUp.size(), 0);
    QTest::mouseRelease(&display, Qt::LeftButton, {}, QPoint(100, 20));
    QCOMPARE(mouseUp.size(), 1);

    // In a double click only the releases count, not the double-click event.
    QTest::mouseDClick(&display, Qt::RightButton, {}, QPoint(10, 10));
    QVERIFY(events.count(QEvent::MouseButtonDblClick) > 0);
    QCOMPARE(mouseUp.size(), events.count(QEvent::MouseButtonRelease));
}

// A screen reader hears the time text, not the number QLCDNumber would make
// of it, and learns what the text is.
void tst_TLCDNumber::accessibleNameIsTheText()
{
    TLCDNumber display;
    display.setAccessibleDescription(QStringLiteral("Elapsed time"));
    display.setValue(u"01:02.345");
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&display);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::StaticText);
    QCOMPARE(accessible->text(QAccessible::Name), u"01:02.345");
    QCOMPARE(accessible->text(QAccessible::Description), u"Elapsed time");

    display.setValue(u"59:59.999");
    QTRY_COMPARE(accessible->text(QAccessible::Name), u"59:59.999");
}

// An announcement made within a frame of the last change names the newest
// value, and that value is on the screen from then on, not the one of the
// last frame. (The offscreen platform has no screen reader to send the
// announcement to; the end-to-end suites listen for it.)
void tst_TLCDNumber::announcesTheNewestValue()
{
    TLCDNumber display;
    setUpLikeTheWindow(display);
    display.setValue(u"00:01.000");
    display.setValue(u"00:01.004");
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&display);
    QCOMPARE(accessible->text(QAccessible::Name), u"00:01.000");

    display.announceValue();
    QCOMPARE(accessible->text(QAccessible::Name), u"00:01.004");
    Reference reference;
    reference.display.display(u"00:01.004"_s);
    QCOMPARE(picture(display), picture(reference.display));
}

// Where Qt cannot paint (an 8-bit X screen gives it no paint engine), it
// warns and the display draws nothing, as a plain widget does.
void tst_TLCDNumber::survivesAPaintQtCannotBegin()
{
    TLCDNumber display;
    setUpLikeTheWindow(display);
    display.setValue(u"01:02.345");
    // Outside the backing store's repaint, a widget has no paint engine.
    QPaintEvent event(display.rect());
    QTest::ignoreMessage(QtWarningMsg, "QWidget::paintEngine: Should no longer be called");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^QPainter::begin: .*engine == 0"_s));
    QCoreApplication::sendEvent(&display, &event);
    QCOMPARE(display.valueText(), u"01:02.345");
}

// The offscreen platform, with one screen for each scale. Qt scales them
// itself, as on X11 and Windows: the offscreen platform's own pixel ratio
// would leave its backing store at one pixel a point.
int main(int argc, char *argv[])
{
    QJsonArray screens;
    QStringList factors;
    for (int i = 0; i < int(scales.size()); ++i) {
        screens.append(QJsonObject{{"name", QStringLiteral("scale %1").arg(scales[i])},
                                   {"x", 1000 * i}, {"y", 0}, {"width", 1000}, {"height", 800}});
        factors.append(QString::number(scales[i]));
    }
    qputenv("QT_SCREEN_SCALE_FACTORS", factors.join(u';').toLatin1());
    // The platform reads its configuration from a file named without a
    // drive, so the test works from a folder of its own.
    QTemporaryDir folder;
    QFile configuration(folder.filePath(u"screens.json"_s));
    if (!folder.isValid() || !configuration.open(QIODevice::WriteOnly)
        || configuration.write(QJsonDocument(QJsonObject{{"screens", screens}}).toJson()) < 0)
        qFatal("cannot write the screen configuration");
    configuration.close();
    QDir::setCurrent(folder.path());

    std::vector<char *> arguments(argv, argv + argc);
    char platformOption[] = "-platform";
    char platform[] = "offscreen:configfile=screens.json";
    arguments.insert(arguments.end(), {platformOption, platform});
    int count = int(arguments.size());
    // The application takes its own options out, leaving the test's.
    QApplication application(count, arguments.data());
    tst_TLCDNumber test;
    return QTest::qExec(&test, count, arguments.data());
}
#include "tst_tlcdnumber.moc"
