#pragma once

#include "core/anchors.h"
#include "core/edition.h"

#include <QRect>
#include <QSize>
#include <QString>

// Where each control of the main window sits in the design client area of an
// edition (below the menu bar, above the status bar) and which window edges it
// follows. The main window keeps these and re-applies them on every resize.
struct ControlPlace
{
    QRect rect;
    unsigned anchors = AnchorLT;
};

// Size of the area between the menu bar and the status bar at design time.
QSize DesignCentralSize(Layout layout);
// Minimum size of that area (the window's minimum outer size less menu and status bar).
QSize MinimumCentralSize(Layout layout);
// The place of a named control; an unknown name gives an empty rectangle.
ControlPlace MainWindowPlace(Layout layout, const QString &name);
