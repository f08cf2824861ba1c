#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>

// The program's icon (window, notification area, launcher): an egg in a warm
// nest glow, drawn in code so it scales to every size the desktop asks for.

QIcon AppIcon();

// The icon drawn at size x size pixels, as AppIcon() holds it at that size.
QImage AppIconImage(int size);

// The same drawing as an SVG document of size x size units, for the desktop's
// icon theme; shapes, colours and line widths are those of AppIconImage(size).
QByteArray AppIconSvg(int size);
