#pragma once

// The frames the simulated controller reports with --frames-hex, without
// anything of Qt Test, for the tests and the benchmarks alike.

#include "core/telemetry.h"

#include <QByteArray>
#include <QList>

#include <algorithm>

namespace linesupport {

inline TelemetryFrame ToFrame(const QByteArray &bytes)
{
    TelemetryFrame frame{};
    for (int i = 0; i < 8; ++i)
        frame[i] = static_cast<std::uint8_t>(bytes.at(i));
    return frame;
}

inline bool ChecksumPasses(const QByteArray &eight)
{
    return eight.size() == 8 && FrameChecksumOk(ToFrame(eight));
}

// One frame as the simulator reports it with --frames-hex: the bytes it put on
// the line for it and, when junk went with it, which byte is which.
struct SentFrame
{
    long long number = 0;
    QByteArray bytes;
    QByteArray mask; // empty, or per byte: 'F' frame, 'n' junk next to or inside it, 'p' junk in the pause,
                     // 'c' a byte of the frame changed by junk (the checksum byte, with the simulator)

    QByteArray frame() const
    {
        if (mask.isEmpty())
            return bytes;
        QByteArray only;
        for (int i = 0; i < bytes.size(); ++i) {
            if (mask.at(i) == 'F' || mask.at(i) == 'c')
                only += bytes.at(i);
        }
        return only;
    }

    // Junk that changes the first 8 bytes of the frame's burst: junk before or
    // inside the frame, or alone in the pause before it (leaving a partial
    // frame behind, or joining the frame's burst). Junk right after the frame
    // is the surplus of its burst and touches nothing.
    bool touched() const
    {
        const qsizetype last = mask.lastIndexOf('F');
        return last >= 0 && (mask.left(last).contains('n') || mask.contains('p') || mask.contains('c'));
    }

    // The frame's own bytes follow each other on the line unchanged.
    bool intact() const
    {
        const qsizetype first = mask.indexOf('F');
        const qsizetype last = mask.lastIndexOf('F');
        return mask.isEmpty() || (!mask.contains('c') && !mask.mid(first, last - first + 1).contains('n'));
    }
};

inline QList<SentFrame> ParseFramesHex(const QByteArray &stderrText)
{
    QList<SentFrame> frames;
    const QList<QByteArray> lines = stderrText.split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() != 2 && parts.size() != 3)
            continue;
        bool ok = false;
        const long long number = parts[0].toLongLong(&ok);
        if (ok)
            frames.append({number, QByteArray::fromHex(parts[1]), parts.value(2)});
    }
    return frames;
}

// The longest hold-up of the sender that the simulator reported ("# late N ms"), 0 if none.
inline int LongestLateness(const QByteArray &stderrText)
{
    int longest = 0;
    for (const QByteArray &line : stderrText.split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 4 && parts[0] == "#" && parts[1] == "late")
            longest = std::max(longest, parts[2].toInt());
    }
    return longest;
}

} // namespace linesupport
