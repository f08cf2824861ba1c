#pragma once

#include "core/anchors.h"
#include "core/edition.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

// Where each control of the main window sits in the designed client area of
// an edition (below the menu bar, above the status bar) and which window
// edges it follows. Attached to that area, it places every control found there
// under a name of its table and keeps each one at its distances from the
// edges it follows whenever the area is resized.
class MainWindowLayout : public QObject
{
    Q_OBJECT
public:
    struct Place
    {
        QRect rect;
        unsigned anchors = AnchorLT;
    };

    // The controls must be direct children of area, named by objectName.
    MainWindowLayout(QWidget *area, Layout layout);

    // Size of the area at design time.
    static QSize designSize(Layout layout);
    // Minimum size of that area (the window's minimum outer size less menu and status bar).
    static QSize minimumSize(Layout layout);
    // The place of a named control; an unknown name gives an empty rectangle.
    static Place placeOf(Layout layout, const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();

    struct Placed
    {
        QPointer<QWidget> control;
        Place place;
    };
    QWidget *m_area;
    QSize m_designSize;
    QList<Placed> m_placed;
};
