#include "steady_scroll_bar.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

namespace {

// Along the bar, in pixels; see paintEvent.
constexpr int PieceLength = 32;

} // namespace

SteadyScrollBar::SteadyScrollBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{
}

SteadyScrollBar::Look SteadyScrollBar::currentLook() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    Look look;
    look.thumb = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    look.empty = option.minimum == option.maximum;
    look.atStart = option.sliderPosition <= option.minimum || option.sliderValue <= option.minimum;
    look.atEnd = option.sliderPosition >= option.maximum || option.sliderValue >= option.maximum;
    look.valid = true;
    return look;
}

void SteadyScrollBar::sliderChange(SliderChange change)
{
    if (change == SliderOrientationChange) {
        QScrollBar::sliderChange(change);
        return;
    }
    // A new range usually comes with a new value right after it (the end of a
    // growing log), and between the two the bar may look different for a
    // moment; the look is compared once both have been set.
    if (!m_checkPending) {
        m_checkPending = true;
        QMetaObject::invokeMethod(this, &SteadyScrollBar::repaintIfChanged, Qt::QueuedConnection);
    }
}

void SteadyScrollBar::repaintIfChanged()
{
    m_checkPending = false;
    const Look look = currentLook();
    if (look == m_shown)
        return;
    // Where only the thumb moved or changed its length, the groove around it
    // stays as painted: the old and the new thumb are all that change. That
    // also keeps the style's fills small.
    const bool onlyThumb = m_shown.valid && look.empty == m_shown.empty && look.atStart == m_shown.atStart
        && look.atEnd == m_shown.atEnd && look.thumb.isValid() && m_shown.thumb.isValid();
    if (onlyThumb) {
        // Styles shade a thumb across the bar, so along it the thumb looks the
        // same from end to end: what changes lies around its old and new
        // start and its old and new end. (Where the two do not overlap, the
        // two stretches together cover both thumbs.) Styles draw the outline,
        // shadow or rounded ends a little beyond the rectangle; a bar's
        // thickness of room covers them.
        const bool horizontal = orientation() == Qt::Horizontal;
        const int margin = horizontal ? height() : width();
        auto stretch = [&](int from, int to) {
            return horizontal ? QRect(QPoint(from - margin, 0), QPoint(to + margin, height() - 1))
                              : QRect(QPoint(0, from - margin), QPoint(width() - 1, to + margin));
        };
        const QRect &was = m_shown.thumb;
        const QRect &is = look.thumb;
        const int wasStart = horizontal ? was.left() : was.top();
        const int isStart = horizontal ? is.left() : is.top();
        const int wasEnd = horizontal ? was.right() : was.bottom();
        const int isEnd = horizontal ? is.right() : is.bottom();
        QRegion changed;
        if (wasStart != isStart)
            changed += stretch(std::min(wasStart, isStart), std::max(wasStart, isStart));
        if (wasEnd != isEnd)
            changed += stretch(std::min(wasEnd, isEnd), std::max(wasEnd, isEnd));
        if (changed.isEmpty() || (horizontal ? was.height() != is.height() : was.width() != is.width()))
            changed = look.thumb.united(m_shown.thumb).adjusted(-margin, -margin, margin, margin);
        update(changed);
    } else {
        update();
    }
    m_shown = look;
}

// Qt's raster engine hands a fill of more than 95 spans (a span is a run of
// one row; a one-pixel line is a span per pixel) to worker threads and waits
// for them. The style's outlines and gradients over a thumb or a groove are
// such fills, and on a small machine the hand-over costs more than the
// painting: a repaint of a moving thumb took a millisecond and more. Painted
// piece by piece, PieceLength pixels along the bar, every fill stays below
// that and is done on this thread. Each piece is painted into an image of its
// own size, not through a clip on the bar: the style sets clips of its own,
// which would replace ours and paint its translucent parts over again. The
// pixels are those of one paint of the whole bar but for a few shades at an
// antialiased corner that a piece cuts. While the pointer is on the bar or a
// button is held, Qt's own paint is used: only it knows which part is hovered
// or pressed.
void SteadyScrollBar::paintEvent(QPaintEvent *event)
{
    if (underMouse() || isSliderDown() || QGuiApplication::mouseButtons() != Qt::NoButton) {
        QScrollBar::paintEvent(event);
        return;
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_All;
    option.activeSubControls = QStyle::SC_None;
    QPainter painter(this);
    const bool horizontal = orientation() == Qt::Horizontal;
    const qreal ratio = devicePixelRatioF();
    for (const QRect &area : event->region()) {
        const int length = horizontal ? area.width() : area.height();
        for (int from = 0; from < length; from += PieceLength) {
            const int size = std::min(PieceLength, length - from);
            const QRect piece = horizontal ? QRect(area.x() + from, area.y(), size, area.height())
                                           : QRect(area.x(), area.y() + from, area.width(), size);
            const QSize pixels = (QSizeF(piece.size()) * ratio).toSize();
            if (m_piece.size() != pixels) {
                m_piece = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
                m_piece.setDevicePixelRatio(ratio);
            }
            m_piece.fill(Qt::transparent);
            QPainter piecePainter(&m_piece);
            piecePainter.translate(-piece.topLeft());
            style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &piecePainter, this);
            piecePainter.end();
            painter.drawImage(piece.topLeft(), m_piece);
        }
    }
}
