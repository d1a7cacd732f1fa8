// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "tlcdnumber.h"

#include <QtCore/QLocale>
#include <QtCore/QTimerEvent>
#include <QtGui/QAccessible>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QAccessibleWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>

#include <algorithm>

namespace {
// Room for any text the stopwatch assigns, so assigning never allocates.
constexpr qsizetype reservedValueLength = 32;

// Copies in place: the string keeps its reserved buffer as long as nobody
// else shares it.
void copyInto(QString &target, QStringView text)
{
    target.resize(text.size());
    std::copy(text.begin(), text.end(), target.begin());
}

// QLCDNumber draws a text by UTF-16 units, one cell each, and leaves a gap
// for any it cannot draw; a character outside the BMP takes two units, yet is
// one character, so it gets one gap. Such texts are rare enough to copy.
bool hasSurrogates(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar unit) { return unit.isSurrogate(); });
}

QString oneCellPerCharacter(QStringView text)
{
    QString cells;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            cells += u' ';
            ++i;
        } else {
            cells += text[i];
        }
    }
    return cells;
}

// QLCDNumber would name itself after its numeric value, which is 0 for any
// time text; the display's name is the text it shows.
class AccessibleDisplay : public QAccessibleWidget
{
public:
    explicit AccessibleDisplay(TLCDNumber *display)
        : QAccessibleWidget(display, QAccessible::StaticText)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const TLCDNumber *>(widget())->shownValue();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface *accessibleDisplayFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String(TLCDNumber::staticMetaObject.className()))
        return new AccessibleDisplay(static_cast<TLCDNumber *>(object));
    return nullptr;
}
} // namespace

TLCDNumber::TLCDNumber(QWidget *parent)
    : QLCDNumber(parent)
{
    static const bool accessibilityInstalled = [] {
        QAccessible::installFactory(accessibleDisplayFactory);
        return true;
    }();
    Q_UNUSED(accessibilityInstalled);

    // The frame is drawn in the classic Windows style whatever the
    // application's style: it gives each shape and shadow a look of its own,
    // where Fusion draws raised and sunken styled panels alike, in the window
    // colour (black here).
    if (QStyle *classic = QStyleFactory::create(QStringLiteral("Windows"))) {
        classic->setParent(this);
        setStyle(classic);
    }
    m_value.reserve(reservedValueLength);
    m_shownValue.reserve(reservedValueLength);
    m_frameClock.start();
}

void TLCDNumber::announceValue()
{
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void TLCDNumber::setValue(QStringView text)
{
    if (text == m_value)
        return;
    copyInto(m_value, text);
    if (!m_frameTimer.isActive()) {
        // A little under a frame, so that a text the ticks leave waiting is
        // shown within the frame after its own.
        const auto interval = static_cast<int>(framePeriodNs() / 1'000'000);
        m_frameTimer.start(std::max(1, interval), Qt::PreciseTimer, this);
    }
    showValueIfFrameDue();
}

void TLCDNumber::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_frameTimer.timerId()) {
        QLCDNumber::timerEvent(event);
        return;
    }
    if (m_value == m_shownValue)
        m_frameTimer.stop();
    else
        showValueIfFrameDue();
}

// Frames follow one another by the frame period, not by the time since the
// last one was shown: a frame shown a little late does not delay the next,
// so the display keeps up with the screen's rate without passing it. After a
// quiet spell the grid starts again, and the frame period is read anew for
// every frame, so a change of rate or of screen takes effect at once.
void TLCDNumber::showValueIfFrameDue()
{
    const qint64 now = m_frameClock.nsecsElapsed();
    if (now < m_nextFrameNs)
        return;
    const qint64 period = framePeriodNs();
    showValue();
    m_nextFrameNs = now - m_nextFrameNs < period ? m_nextFrameNs + period : now + period;
}

void TLCDNumber::showValue()
{
    // Numbers are read as the user writes them: the locale's decimal
    // separator, and no digit grouping.
    QLocale numberLocale = locale();
    numberLocale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool isNumber = false;
    if (const int integer = numberLocale.toInt(m_value, &isNumber); isNumber) {
        display(integer);
    } else if (const double real = numberLocale.toDouble(m_value, &isNumber); isNumber) {
        display(real);
    } else if (hasSurrogates(m_value)) {
        display(oneCellPerCharacter(m_value));
    } else {
        display(m_value);
    }
    copyInto(m_shownValue, m_value);
}

qint64 TLCDNumber::framePeriodNs() const
{
    const QScreen *const shown = screen();
    const qreal refreshRate = shown && shown->refreshRate() > 0 ? shown->refreshRate() : 60.0;
    return static_cast<qint64>(1e9 / refreshRate);
}

void TLCDNumber::setBorderStyle(TBorderStyle style)
{
    if (style == m_borderStyle)
        return;
    m_borderStyle = style;
    setFrameStyle(frameStyleFor(style));
}

int TLCDNumber::frameStyleFor(TBorderStyle style)
{
    switch (style) {
    case bsNone:
        return QFrame::NoFrame;
    case bsSingle:
        return QFrame::Box | QFrame::Plain;
    case bsDouble:
        return QFrame::WinPanel | QFrame::Plain;
    case bsRaisedPanel:
        return QFrame::StyledPanel | QFrame::Raised;
    case bsSunkenPanel:
        return QFrame::StyledPanel | QFrame::Sunken;
    case bsRaised3d:
        return QFrame::WinPanel | QFrame::Raised;
    case bsSunken3d:
        return QFrame::WinPanel | QFrame::Sunken;
    case bsEtched:
        return QFrame::Box | QFrame::Sunken;
    case bsEmbossed:
        return QFrame::Box | QFrame::Raised;
    }
    Q_UNREACHABLE();
}

TLCDNumber::TLCDSegmentStyle TLCDNumber::lcdSegmentStyle() const
{
    switch (segmentStyle()) {
    case QLCDNumber::Outline:
        return ssOutline;
    case QLCDNumber::Filled:
        return ssFilled;
    case QLCDNumber::Flat:
        return ssFlat;
    }
    Q_UNREACHABLE();
}

void TLCDNumber::setSegmentStyle(TLCDSegmentStyle style)
{
    switch (style) {
    case ssOutline:
        setSegmentStyle(QLCDNumber::Outline);
        return;
    case ssFilled:
        setSegmentStyle(QLCDNumber::Filled);
        return;
    case ssFlat:
        setSegmentStyle(QLCDNumber::Flat);
        return;
    }
}

void TLCDNumber::mouseReleaseEvent(QMouseEvent *event)
{
    // The button that counts comes from the state just before the release
    // (the buttons still held plus the one let go), middle before right
    // before left. Releases of other buttons, such as back and forward, are
    // not the display's concern.
    constexpr Qt::MouseButtons known = Qt::LeftButton | Qt::RightButton | Qt::MiddleButton;
    const Qt::MouseButtons state = (event->buttons() | event->button()) & known;
    if (event->button() & known) {
        const TMouseButton button = state.testFlag(Qt::MiddleButton) ? mbMiddle
                : state.testFlag(Qt::RightButton)                    ? mbRight
                                                                     : mbLeft;
        emit MouseUp(button, event->modifiers(), event->position().toPoint());
    }
    QLCDNumber::mouseReleaseEvent(event);
}
