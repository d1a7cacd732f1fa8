// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "tlcdnumber.h"

#include "segmentpainter.h"

#include <QtCore/QTimerEvent>
#include <QtGui/QAccessible>
#include <QtGui/QMouseEvent>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QAccessibleWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>

#include <algorithm>
#include <cmath>

namespace {
// Room for any text the stopwatch assigns, so assigning never allocates.
constexpr qsizetype reservedValueLength = 32;

// Copies in place: the string keeps its reserved buffer as long as nobody
// else shares it.
void copyInto(QString &target, QStringView text)
{
    target.resize(text.size());
    std::ranges::copy(text, target.begin());
}

// The display's name is the text it shows, not a number made of it.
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

// Numbers are read as the user writes them: the locale's decimal separator,
// and no digit grouping.
QLocale numberLocaleFrom(QLocale locale)
{
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    return locale;
}
} // namespace

TLCDNumber::TLCDNumber(QWidget *parent)
    : QFrame(parent)
    , m_numberLocale(numberLocaleFrom(locale()))
{
    static const bool accessibilityInstalled = [] {
        QAccessible::installFactory(accessibleDisplayFactory);
        return true;
    }();
    Q_UNUSED(accessibilityInstalled);

    setFrameStyle(frameStyleFor(m_borderStyle));
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);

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
}

void TLCDNumber::setFrameClock(const FrameClock &clock)
{
    m_frameClock = &clock;
}

void TLCDNumber::announceValue()
{
    // What is announced must be what stays on the screen, so the newest
    // value is shown now rather than at the next frame.
    if (m_value != m_shownValue)
        showValue();
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void TLCDNumber::setValue(QStringView text)
{
    if (text == m_value)
        return;
    copyInto(m_value, text);
    showValueIfFrameDue();
}

void TLCDNumber::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_frameTimer.timerId()) {
        QFrame::timerEvent(event);
        return;
    }
    m_frameTimer.stop();
    if (m_value != m_shownValue)
        showValueIfFrameDue();
}

// A value is shown when its frame is due (see FramePacer), or else by the
// frame timer once it is.
void TLCDNumber::showValueIfFrameDue()
{
    const qint64 now = m_frameClock->nowNs();
    if (!m_pacer.isDue(now)) {
        if (!m_frameTimer.isActive())
            startFrameTimer(now);
        return;
    }
    showValue();
    m_pacer.frameShown(now, framePeriodNs());
    startFrameTimer(now);
}

// The timer shows a text that waits for its frame when no later change comes
// to show it, a millisecond or two after the frame is due. While the text
// changes every millisecond, a change shows each frame first and the timer,
// started again, never fires: it costs no wake-up of its own.
void TLCDNumber::startFrameTimer(qint64 now)
{
    const auto untilDueMs = static_cast<int>(m_pacer.untilDueNs(now) / 1'000'000);
    m_frameTimer.start(untilDueMs + 2, Qt::PreciseTimer, this);
}

void TLCDNumber::showValue()
{
    copyInto(m_shownValue, m_value);
    // A number too long for the cells leaves the display as it was.
    if (const std::optional<DigitCells> cells = cellsFor(m_shownValue))
        showCells(*cells);
}

// A text that reads as an integer is shown as that integer, one that reads as
// a floating-point number as that number, and any other character by
// character.
std::optional<DigitCells> TLCDNumber::cellsFor(QStringView text) const
{
    bool isNumber = false;
    if (const int integer = m_numberLocale.toInt(text, &isNumber); isNumber)
        return DigitCells::forNumber(integer, m_cells.count(), m_smallPoint);
    if (const double real = m_numberLocale.toDouble(text, &isNumber); isNumber)
        return DigitCells::forNumber(real, m_cells.count(), m_smallPoint);
    return DigitCells::forText(text, m_cells.count(), m_smallPoint);
}

void TLCDNumber::showCells(const DigitCells &cells)
{
    const SegmentLayout layout(size(), cells.count(), m_smallPoint);
    const auto bounds = [&](int cell) {
        return layout.bounds(cell, m_cells.point(cell)) | layout.bounds(cell, cells.point(cell));
    };
    // A changed cell is repainted whole, and so is every cell whose pixels
    // reach into it: at scales above 1 Qt's antialiasing of a shape the
    // repainted area cuts through differs from that of the whole shape.
    QRect changed;
    for (int cell = 0; cell < cells.count(); ++cell) {
        if (cells.character(cell) != m_cells.character(cell) || cells.point(cell) != m_cells.point(cell))
            changed |= bounds(cell);
    }
    for (bool grown = !changed.isEmpty(); grown;) {
        grown = false;
        for (int cell = 0; cell < cells.count(); ++cell) {
            const QRect cellBounds = bounds(cell);
            if (changed.intersects(cellBounds) && !changed.contains(cellBounds)) {
                changed |= cellBounds;
                grown = true;
            }
        }
    }
    m_cells = cells;
    update(changed);
}

void TLCDNumber::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // Qt warns where it cannot paint, on an 8-bit X screen for one.
    if (!painter.isActive())
        return;
    // Digits repainted alone leave the frame as it is; but at a fractional
    // scale the frame and the space inside it share device pixels.
    const qreal scale = devicePixelRatio();
    if (!contentsRect().contains(event->rect()) || scale != std::floor(scale))
        drawFrame(&painter);

    const QPalette &colors = palette();
    const SegmentLook look{.light = colors.light().color().rgba(),
                           .dark = colors.dark().color().rgba(),
                           .foreground = colors.color(foregroundRole()).rgba(),
                           .filled = m_segmentStyle != ssOutline,
                           .shadowed = m_segmentStyle != ssFlat,
                           .smallPoint = m_smallPoint};
    const SegmentLayout layout(size(), m_cells.count(), m_smallPoint);
    const auto repainted = [&](int cell) {
        return event->region().intersects(layout.bounds(cell, m_cells.point(cell)));
    };

    // Cells are copied onto the plain background the widget fills itself,
    // into the image the window is painted in.
    const QBrush &background = colors.brush(backgroundRole());
    const QPaintDevice *const target = painter.paintEngine()->paintDevice();
    const bool copying = scale == 1 && target->devType() == QInternal::Image && autoFillBackground()
            && background.style() == Qt::SolidPattern && background.isOpaque();
    if (copying) {
        m_cellImages.setLook({look, size(), m_cells.count(), background.color().rgba(),
                              static_cast<const QImage *>(target)->format()});
    }
    const auto copied = [&](int cell) { return copying && ownsItsPixels(layout, cell); };
    for (int cell = 0; cell < m_cells.count(); ++cell) {
        if (repainted(cell) && copied(cell)) {
            painter.drawImage(layout.bounds(cell, m_cells.point(cell)).topLeft(),
                              m_cellImages.image(layout, cell, m_cells.character(cell), m_cells.point(cell)));
        }
    }

    SegmentPainter segments(painter, look);
    for (int cell = 0; cell < m_cells.count(); ++cell) {
        if (repainted(cell) && !copied(cell))
            segments.drawCell(layout.origin(cell), layout.segmentLength(), m_cells.character(cell), m_cells.point(cell));
    }
}

// Whether no pixel of the cell is shared with a neighbour or the frame, so a
// copy of it alone is the same as drawing everything there.
bool TLCDNumber::ownsItsPixels(const SegmentLayout &layout, int cell) const
{
    const QRect bounds = layout.bounds(cell, m_cells.point(cell));
    const auto sharesWith = [&](int neighbour) {
        return neighbour >= 0 && neighbour < m_cells.count()
                && layout.bounds(neighbour, m_cells.point(neighbour)).intersects(bounds);
    };
    return contentsRect().contains(bounds) && !sharesWith(cell - 1) && !sharesWith(cell + 1);
}

void TLCDNumber::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LocaleChange)
        m_numberLocale = numberLocaleFrom(locale());
    QFrame::changeEvent(event);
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

void TLCDNumber::setSegmentStyle(TLCDSegmentStyle style)
{
    if (style == m_segmentStyle)
        return;
    m_segmentStyle = style;
    update();
}

// The cells read the shown text again; before any text there is only "0".
void TLCDNumber::setDigitCount(int count)
{
    count = std::clamp(count, 0, DigitCells::maxCount);
    if (count == m_cells.count())
        return;
    m_cells = DigitCells(count);
    if (!m_shownValue.isEmpty())
        m_cells = cellsFor(m_shownValue).value_or(m_cells);
    update();
}

void TLCDNumber::setSmallDecimalPoint(bool small)
{
    if (small == m_smallPoint)
        return;
    m_smallPoint = small;
    if (!m_shownValue.isEmpty())
        m_cells = cellsFor(m_shownValue).value_or(m_cells);
    update();
}

// The size QLCDNumber asks for.
QSize TLCDNumber::sizeHint() const
{
    return {10 + 9 * (digitCount() + (m_smallPoint ? 0 : 1)), 23};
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
    QFrame::mouseReleaseEvent(event);
}
