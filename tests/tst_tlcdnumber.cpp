// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "tlcdnumber.h"

#include <QtGui/QAccessible>
#include <QtGui/QMouseEvent>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <optional>

using OptionalButton = std::optional<TLCDNumber::TMouseButton>;
// Lets a test column hold either a button or none, where none means that no signal is expected.
Q_DECLARE_METATYPE(OptionalButton)

namespace {

// Both displays the same size and look, so their pictures can be compared.
void setUpLikeTheWindow(QLCDNumber &display)
{
    // Nine places are enough for the longest texts used here, such as "01:02.345" with its nine
    // characters. The small decimal point is drawn between two digits and takes no place of its
    // own.
    display.setDigitCount(9);
    display.setSmallDecimalPoint(true);
    display.resize(237, 35);
}

// Counts the events a widget receives, by type.
class EventCounter : public QObject
{
public:
    int count(QEvent::Type type) const { return m_counts.value(type); }

protected:
    // Sees each event before the watched widget does; returning false passes it on, so counting
    // does not change how the widget behaves.
    bool eventFilter(QObject *, QEvent *event) override
    {
        // operator[] starts a new type at 0, and value() in count() gives 0 for a type that never
        // came.
        ++m_counts[event->type()];
        return false;
    }

private:
    QHash<QEvent::Type, int> m_counts;
};

// grab() renders the widget without a window on the screen, so tests that compare pictures need no
// show().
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
    void showsTheNewestValueOncePerFrame();
    void borderStyleSetsFrameShapeAndShadow_data();
    void borderStyleSetsFrameShapeAndShadow();
    void borderStyleStartsUnapplied();
    void segmentStyle_data();
    void segmentStyle();
    void releaseReportsTheButton_data();
    void releaseReportsTheButton();
    void onlyReleasesReport();
    void accessibleNameIsTheText();
};

// The display reads its text the way the number parser does; what it shows
// must look exactly like a plain QLCDNumber told the number or the text.
void tst_TLCDNumber::showsValueAsNumberOrText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("value");
    // The type inside the QVariant matters as much as its value: it decides which display()
    // overload the reference is given, for an int, a double or a text.
    QTest::addColumn<QVariant>("shownAs");

    // Read as a number, the text loses its leading zeros: "007" must look like 7, not like the
    // three digits.
    QTest::newRow("integer") << "C" << "007" << QVariant(7);
    QTest::newRow("negative integer") << "C" << "-42" << QVariant(-42);
    QTest::newRow("number") << "C" << "0102.345" << QVariant(102.345);
    QTest::newRow("number, German decimal comma") << "de_DE" << "0102,345" << QVariant(102.345);
    // In German the full stop separates groups and the comma is the decimal sign. This text is
    // therefore shown as it stands, leading zero included, although the same text is the number
    // 102.345 in the C locale.
    QTest::newRow("German group separator is not a number") << "de_DE" << "0102.345" << QVariant("0102.345");
    QTest::newRow("German thousands are not a number") << "de_DE" << "1.234" << QVariant("1.234");
    QTest::newRow("running time") << "C" << "01:02.345" << QVariant("01:02.345");
    QTest::newRow("full stops") << "C" << "01.02.345" << QVariant("01.02.345");
    QTest::newRow("a separator it cannot draw is a gap") << "C" << u"01时02.345"_qs << QVariant("01 02.345");
    // The character is two UTF-16 code units in the QString; replacing unit by unit would leave
    // two gaps and push the digits apart.
    QTest::newRow("one outside the BMP is one gap too") << "C" << u"01𝄞02.345"_qs << QVariant("01 02.345");
    QTest::newRow("zero text") << "C" << "00:00.000" << QVariant("00:00.000");
}

void tst_TLCDNumber::showsValueAsNumberOrText()
{
    QFETCH(QString, locale);
    QFETCH(QString, value);
    QFETCH(QVariant, shownAs);

    TLCDNumber display;
    setUpLikeTheWindow(display);
    // Set before the value, so that the text is read under the row's locale from the start.
    display.setLocale(QLocale(locale));
    display.setValue(value);
    // The text is kept as given even where a number is drawn: for "007" this is still "007".
    QCOMPARE(display.valueText(), value);

    QLCDNumber reference;
    setUpLikeTheWindow(reference);
    // Picks the overload by the stored type, since passing everything as text would draw "7" from
    // a string and no longer compare with QLCDNumber's own drawing of numbers.
    switch (shownAs.typeId()) {
    case QMetaType::Int:
        reference.display(shownAs.toInt());
        break;
    case QMetaType::Double:
        reference.display(shownAs.toDouble());
        break;
    default:
        reference.display(shownAs.toString());
        break;
    }
    QCOMPARE(picture(display), picture(reference));
}

// Many values within one frame: the first is shown at once, the others are
// held back, and the newest is shown when the frame is due.
void tst_TLCDNumber::showsTheNewestValueOncePerFrame()
{
    TLCDNumber display;
    setUpLikeTheWindow(display);
    QLCDNumber reference;
    setUpLikeTheWindow(reference);

    display.setValue(u"00:00.001");
    reference.display(u"00:00.001"_qs);
    // Kept as an image because the reference display is given another text further down.
    const QImage first = picture(reference);
    QCOMPARE(picture(display), first);

    // Sets 00:00.002 to 00:00.009 without going back to the event loop, so the held-back value is
    // still waiting when the checks below run.
    for (int millisecond = 2; millisecond <= 9; ++millisecond)
        display.setValue(QStringLiteral("00:00.00%1").arg(millisecond));
    // valueText() follows each setValue() at once, while shownValue() and the picture stay at the
    // first value until the frame is due.
    QCOMPARE(display.valueText(), u"00:00.009");
    QCOMPARE(display.shownValue(), u"00:00.001");
    QCOMPARE(picture(display), first);

    reference.display(u"00:00.009"_qs);
    const QImage newest = picture(reference);
    // QTRY_COMPARE runs the event loop between attempts, which gives the delayed update its
    // chance. The picture of the reference is taken once beforehand, so only the display is drawn
    // again.
    QTRY_COMPARE(picture(display), newest);
    QCOMPARE(display.shownValue(), u"00:00.009");
}

void tst_TLCDNumber::borderStyleSetsFrameShapeAndShadow_data()
{
    QTest::addColumn<TLCDNumber::TBorderStyle>("style");
    QTest::addColumn<int>("frameStyle");

    // A QFrame style is a shape in the low four bits plus a shadow in the next four. For
    // bsSunkenPanel, 0x36 is Sunken (0x30) with StyledPanel (0x06).
    QTest::newRow("bsNone") << TLCDNumber::bsNone << 0x00;
    QTest::newRow("bsSingle") << TLCDNumber::bsSingle << 0x11;
    QTest::newRow("bsDouble") << TLCDNumber::bsDouble << 0x13;
    QTest::newRow("bsRaisedPanel") << TLCDNumber::bsRaisedPanel << 0x26;
    QTest::newRow("bsSunkenPanel") << TLCDNumber::bsSunkenPanel << 0x36;
    QTest::newRow("bsRaised3d") << TLCDNumber::bsRaised3d << 0x23;
    QTest::newRow("bsSunken3d") << TLCDNumber::bsSunken3d << 0x33;
    QTest::newRow("bsEtched") << TLCDNumber::bsEtched << 0x31;
}

// bsEmbossed has no row of its own: a new display already stores it, and setting it again changes
// no frame. It is therefore reached from another style at the end of each row.
void tst_TLCDNumber::borderStyleSetsFrameShapeAndShadow()
{
    QFETCH(TLCDNumber::TBorderStyle, style);
    QFETCH(int, frameStyle);

    TLCDNumber display;
    // Read from the untouched display, so the checks below show that a border style changes shape
    // and shadow but neither of the widths.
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
    // Goes straight to QFrame, so the stored border style is still bsEmbossed and the next call
    // sets the value already there. Applying it anyway would replace this frame with a raised box,
    // 0x21.
    display.setFrameStyle(QFrame::Panel | QFrame::Sunken);
    display.setBorderStyle(TLCDNumber::bsEmbossed);
    QCOMPARE(display.frameStyle(), QFrame::Panel | QFrame::Sunken);
}

void tst_TLCDNumber::segmentStyle_data()
{
    QTest::addColumn<TLCDNumber::TLCDSegmentStyle>("style");
    QTest::addColumn<QLCDNumber::SegmentStyle>("drawn");

    QTest::newRow("ssOutline") << TLCDNumber::ssOutline << QLCDNumber::Outline;
    QTest::newRow("ssFilled") << TLCDNumber::ssFilled << QLCDNumber::Filled;
    QTest::newRow("ssFlat") << TLCDNumber::ssFlat << QLCDNumber::Flat;
}

void tst_TLCDNumber::segmentStyle()
{
    QFETCH(TLCDNumber::TLCDSegmentStyle, style);
    QFETCH(QLCDNumber::SegmentStyle, drawn);

    TLCDNumber display;
    display.setSegmentStyle(style);
    // Two getters are checked: lcdSegmentStyle() returns the value in TLCDNumber's own enum,
    // segmentStyle() the QLCDNumber style it is drawn with.
    QCOMPARE(display.lcdSegmentStyle(), style);
    QCOMPARE(display.segmentStyle(), drawn);
}

// The button reported is read from the state just before the release: middle
// before right before left. Modifiers and position are passed on untouched.
void tst_TLCDNumber::releaseReportsTheButton_data()
{
    // In a release event the button let go is no longer among those held. The state just before
    // the release is therefore both columns together.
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
    // Left and right were both down before the release, and right goes before left, so right is
    // reported although left was let go.
    QTest::newRow("left while right is held")
            << Qt::LeftButton << Qt::MouseButtons(Qt::RightButton) << none << OptionalButton(TLCDNumber::mbRight);
    QTest::newRow("right while middle is held")
            << Qt::RightButton << Qt::MouseButtons(Qt::MiddleButton) << none << OptionalButton(TLCDNumber::mbMiddle);
    QTest::newRow("right while left is held")
            << Qt::RightButton << Qt::MouseButtons(Qt::LeftButton) << none << OptionalButton(TLCDNumber::mbRight);
    QTest::newRow("back button") << Qt::BackButton << nothing << none << OptionalButton();
    // Right was down before the release, yet nothing is reported: the button let go must itself be
    // left, right or middle.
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
    // Built by hand to choose the buttons still held. sendEvent() delivers it before returning, so
    // the spy can be read straight away.
    QMouseEvent release(QEvent::MouseButtonRelease, position, display.mapToGlobal(position), released,
                        stillHeld, modifiers);
    QApplication::sendEvent(&display, &release);

    // A wrong count ends the test here, so mouseUp[0] below exists whenever it is read.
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
    // Installed before the first click, so its count of releases covers the same stretch as the
    // signal spy.
    display.installEventFilter(&events);

    QTest::mousePress(&display, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(&display, QPoint(100, 20));
    QCOMPARE(mouseUp.size(), 0);
    QTest::mouseRelease(&display, Qt::LeftButton, {}, QPoint(100, 20));
    QCOMPARE(mouseUp.size(), 1);

    // In a double click only the releases count, not the double-click event.
    QTest::mouseDClick(&display, Qt::RightButton, {}, QPoint(10, 10));
    // Makes sure that a double-click event really arrived; otherwise the comparison below would
    // hold without testing it.
    QVERIFY(events.count(QEvent::MouseButtonDblClick) > 0);
    // Both totals include the left release above. Comparing them avoids a fixed number of releases
    // for the simulated double click.
    QCOMPARE(mouseUp.size(), events.count(QEvent::MouseButtonRelease));
}

// A screen reader hears the time text, not the number QLCDNumber would make
// of it, and learns what the text is.
void tst_TLCDNumber::accessibleNameIsTheText()
{
    TLCDNumber display;
    display.setAccessibleDescription(QStringLiteral("Elapsed time"));
    display.setValue(u"01:02.345");
    // Qt keeps and owns the interface, so it is not deleted here.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&display);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::StaticText);
    // The first value is shown at once, so the name can be compared directly. The second may be
    // held back until its frame is due, which is why it is waited for.
    QCOMPARE(accessible->text(QAccessible::Name), u"01:02.345");
    QCOMPARE(accessible->text(QAccessible::Description), u"Elapsed time");

    display.setValue(u"59:59.999");
    QTRY_COMPARE(accessible->text(QAccessible::Name), u"59:59.999");
}

// The tests create widgets, which need a QApplication; the guiless main would not provide one.
QTEST_MAIN(tst_TLCDNumber)
#include "tst_tlcdnumber.moc"
