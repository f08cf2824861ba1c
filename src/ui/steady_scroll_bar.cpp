#include "steady_scroll_bar.h"

#include <QStyle>
#include <QStyleOptionSlider>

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
        // Styles draw the thumb's outline, shadow or rounded ends a little
        // beyond its rectangle; a bar's thickness of room covers them.
        const int margin = orientation() == Qt::Horizontal ? height() : width();
        update(look.thumb.united(m_shown.thumb).adjusted(-margin, -margin, margin, margin));
    } else {
        update();
    }
    m_shown = look;
}
