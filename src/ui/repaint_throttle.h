#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QWidget;

// Holds the repaints of a window that arriving data asks for to a few a
// second while nobody is using the program: at the line's full rate every
// frame would otherwise repaint the chart, the log and three scroll bars some
// fifty times a second. For a short while after a key, click, wheel turn or
// mouse move anywhere in the program the window repaints at once, so typing,
// dragging and the readout under the mouse stay immediate.
//
// The widget machinery asks for a repaint of the whole window with one
// UpdateRequest and asks no more until it has been served; holding that
// request back lets the changes of several frames reach the screen in one
// paint. The throttle watches every event of the application for that, so it
// lives as long as the window it is made for (it is the window's child).
class RepaintThrottle : public QObject
{
    Q_OBJECT
public:
    explicit RepaintThrottle(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    QElapsedTimer m_clock;
    qint64 m_lastPaintMs = -1000000;
    qint64 m_lastInputMs = -1000000;
    QTimer m_delayedPaint;
};
