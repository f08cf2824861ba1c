#include "repaint_throttle.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace {
// At most one repaint in this many milliseconds while no one is using the
// program: five a second still shows a line at its full rate as it runs, and
// painting is most of what the program does then.
constexpr qint64 DataPaintIntervalMs = 200;
// How long after the user's last input the window paints at once.
constexpr qint64 InputQuietMs = 400;

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
        return true;
    default:
        return false;
    }
}
} // namespace

RepaintThrottle::RepaintThrottle(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    m_clock.start();
    m_delayedPaint.setSingleShot(true);
    connect(&m_delayedPaint, &QTimer::timeout, this, [this] {
        QCoreApplication::postEvent(m_window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    });
    QCoreApplication::instance()->installEventFilter(this);
}

bool RepaintThrottle::eventFilter(QObject *watched, QEvent *event)
{
    if (isUserInput(event->type())) {
        m_lastInputMs = m_clock.elapsed();
    } else if (watched == m_window && event->type() == QEvent::UpdateRequest) {
        const qint64 now = m_clock.elapsed();
        const qint64 sincePaint = now - m_lastPaintMs;
        if (sincePaint < DataPaintIntervalMs && now - m_lastInputMs > InputQuietMs) {
            if (!m_delayedPaint.isActive())
                m_delayedPaint.start(static_cast<int>(DataPaintIntervalMs - sincePaint));
            return true;
        }
        m_lastPaintMs = now;
    }
    return QObject::eventFilter(watched, event);
}
