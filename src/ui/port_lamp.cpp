/*
 * Draws the port lamp as a shaded circle, repainting only when its lit state actually changes;
 * follow ties that state to the link's connected signal.
 */
#include "port_lamp.h"

#include "platform/serial_link.h"

#include <QPainter>
#include <QRadialGradient>

PortLamp::PortLamp(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(Size, Size);
}

void PortLamp::follow(const SerialLink *link)
{
    connect(link, &SerialLink::connectedChanged, this, &PortLamp::setLit);
    // Takes the current state at once, since the signal only reports later changes.
    setLit(link->isConnected());
}

void PortLamp::setLit(bool lit)
{
    // An unchanged state causes no repaint.
    if (m_lit == lit)
        return;
    m_lit = lit;
    update();
}

QSize PortLamp::sizeHint() const
{
    return {Size, Size};
}

void PortLamp::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // From the 25-pixel square this leaves an 18-pixel circle; the half pixel puts the 1-pixel
    // outline on pixel centres so it draws sharp.
    const QRectF lamp = QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5);
    const QColor body = m_lit ? QColor(0, 230, 0) : QColor(0, 80, 0);
    // A highlight towards the top left makes it read as a lamp, not a dot.
    QRadialGradient gradient(lamp.center() - QPointF(lamp.width() / 5, lamp.height() / 5), lamp.width() / 1.4);
    gradient.setColorAt(0.0, m_lit ? QColor(200, 255, 200) : QColor(60, 120, 60));
    gradient.setColorAt(1.0, body);
    painter.setPen(QPen(QColor(40, 40, 40), 1.0));
    painter.setBrush(gradient);
    painter.drawEllipse(lamp);
}
