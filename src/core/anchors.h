#pragma once

#include <QRect>
#include <QSize>

// Edges of its parent that a control keeps its distance to when the parent is
// resized. Anchored to both left and right (or top and bottom) it stretches;
// anchored to neither it keeps its relative place.
enum Anchor : unsigned {
    AnchorLeft = 1,
    AnchorTop = 2,
    AnchorRight = 4,
    AnchorBottom = 8,
    AnchorLT = AnchorLeft | AnchorTop,
    AnchorAll = AnchorLeft | AnchorTop | AnchorRight | AnchorBottom,
};

// Where a control designed at `design` inside a parent of `designSize` goes
// when the parent is `actualSize`. A stretching control never gets a negative
// size; its minimum stays 0 (callers add their own minimums).
QRect AnchoredGeometry(const QRect &design, unsigned anchors, const QSize &designSize, const QSize &actualSize);
