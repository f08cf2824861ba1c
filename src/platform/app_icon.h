#pragma once

#include <QIcon>

// The program's icon (window and notification area): an egg in a warm nest
// glow, drawn in code so it scales to every size the desktop asks for.
QIcon AppIcon();
