#pragma once

#include <QImage>
#include <QRect>
#include <QScrollBar>

class QStyleOptionSlider;

// A scroll bar that repaints after a change of its range, value or steps only
// what that changes on screen. A bar that follows a growing log gets a new
// maximum and value with every line, yet past the first few hundred lines its
// thumb sits at the end, as small as the style draws it, and nothing on screen
// moves; where the thumb does move, only the stretches around its old and new
// ends are repainted. The style's gradients are costly to paint over a whole
// bar (Qt splits such fills across threads and waits for them), so the bar is
// painted in pieces small enough to stay on this thread. Every other reason to
// paint (size, hover, press, palette, focus) repaints as before.
class SteadyScrollBar : public QScrollBar
{
    Q_OBJECT
public:
    explicit SteadyScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // What a range, value or step change can alter in the picture.
    struct Look
    {
        QRect thumb;
        bool empty = false;  // minimum == maximum
        bool atStart = false; // the arrow towards the minimum is disabled
        bool atEnd = false;   // the arrow towards the maximum is disabled
        bool valid = false;

        bool operator==(const Look &other) const
        {
            return valid && other.valid && thumb == other.thumb && empty == other.empty && atStart == other.atStart
                && atEnd == other.atEnd;
        }
    };

    Look currentLook() const;
    void repaintIfChanged();

    // The look the last repaint asked for put on screen; any other repaint
    // (resize, hover) paints the bar as it is, so the screen shows this look
    // once the pending paints are done.
    Look m_shown;
    bool m_checkPending = false;
    QImage m_piece; // kept between paints, see paintEvent

};
