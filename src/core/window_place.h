#pragma once

#include <QList>
#include <QRect>
#include <QSize>

// Where the main window opens, from the place and size the configuration
// holds (any integers at all: a hand-edited file, a monitor since removed, a
// screen since made smaller). The window goes onto the screen that shows most
// of the wanted rectangle, or onto the primary one (100, 100 from its corner)
// when none shows a useful part of it; its size is at least `minimum` and at
// most that screen's available area, unless the area is smaller than the
// minimum; it is then moved as little as needed to lie inside the area.
//
// screenAreas are the screens' available areas, primary the index of the
// primary one (with no screens at all the wanted place is only made sane).
QRect FitWindowPlace(int left, int top, int width, int height, const QSize &minimum, const QList<QRect> &screenAreas,
                     int primary);
