#pragma once

#include <QString>

// The two bookkeeping steps of filing a record line, kept apart from the data
// path (Acquisition) so they can be tested on their own.

// Decimation: counts one accepted frame in skipCounter and tells whether its
// line is filed. The counter goes up by one; while it is below skipData (a
// signed comparison, so 0 and 1 file every frame) the line is dropped,
// otherwise the counter restarts at 0 and the line is filed. Presetting the
// counter to skipData files the first frame after start. A counter already at
// INT_MAX is not increased (that would overflow); it then files the line.
bool DecimationFiles(int &skipCounter, int skipData);

// Adds a filed line to the text waiting for the daily statistics file: CR LF,
// then the line; nothing follows the last line.
void AppendPending(QString &pendingStats, const QString &line);
