#pragma once

#include "telemetry.h"

#include <QByteArray>

// Gathers arriving bytes into one frame. There is no start marker: a frame
// begins with the first byte after the gathering was last reset, and the
// surplus of the delivery that completes a frame is thrown away, which is how
// the gathering falls back into step with a controller that pauses between
// frames (the serial link hands over one burst of the line per delivery).
class FrameAssembler
{
public:
    // Takes one delivery. Returns true when it completed a frame; the frame is
    // then in buffer() and fill() is back at 0.
    bool deliver(const QByteArray &bytes);
    void reset() { m_fill = 0; }
    int fill() const { return m_fill; }
    TelemetryFrame &buffer() { return m_buffer; }
    const TelemetryFrame &buffer() const { return m_buffer; }

private:
    TelemetryFrame m_buffer{};
    int m_fill = 0; // bytes of m_buffer gathered so far
};
