#pragma once

#include <QObject>

class QWidget;

// The taskbar entry of a window asking for the user's attention: the window
// manager's attention state (_NET_WM_STATE_DEMANDS_ATTENTION and the urgency
// hint on X11), which panels show by flashing or colouring the entry.
//
// Each flash inverts the state, and it stays so until the next flash or until
// the user activates the window, which ends it. A window the user is looking
// at (active and not minimised) and a hidden one have no entry to flash: a
// flash then leaves the state off.
//
// Where the program does not run on X11, a flash that turns the state on asks
// Qt's alert, which ends when the window is activated; turning it off early
// is not possible there.
class TaskbarAttention : public QObject
{
    Q_OBJECT
public:
    // The window must outlive this object.
    explicit TaskbarAttention(QWidget &window, QObject *parent = nullptr);

    // One flash.
    void invert();
    // Back to no attention.
    void clear();
    bool isOn() const { return m_on; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply(bool on);

    QWidget &m_window;
    bool m_on = false;
};
