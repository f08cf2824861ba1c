#include "stream_framer.h"

#include <algorithm>

namespace {

// Every offset has had two windows: only then can one be told to be the only
// candidate.
constexpr std::uint64_t AllOffsetsSeen = 8 + 8 + 7;

} // namespace

TelemetryFrame StreamFramer::windowEndingAt(std::uint64_t position) const
{
    TelemetryFrame window;
    std::copy_n(m_recent.begin() + ((position + 9) & 15), 8, window.begin());
    return window;
}

// The three temperatures of the window that begins at first (in m_recent)
// each within limit of those of the window at other.
bool StreamFramer::near(const std::uint8_t *first, const std::uint8_t *other, int limit)
{
    for (const int index : {1, 3, 5}) {
        const int a = first[index] | first[index + 1] << 8;
        const int b = other[index] | other[index + 1] << 8;
        if (a - b > limit || b - a > limit)
            return false;
    }
    return true;
}

StreamFramer::Piece StreamFramer::deliver(const std::uint8_t *bytes, std::size_t count)
{
    Piece piece;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t position = m_position++;
        const std::uint8_t byte = bytes[i];
        m_xor ^= byte;
        if (position >= 8)
            m_xor ^= m_recent[(position + 8) & 15]; // the byte leaving the window
        // Twice, so that the last 16 bytes always lie in one piece.
        m_recent[position & 15] = byte;
        m_recent[(position & 15) + 16] = byte;
        ++m_referenceAge;
        if (m_kept < 0)
            ++m_searchBytes;
        if (position < 7)
            continue;

        const int offset = static_cast<int>((position + 1) & 7);
        Offset &state = m_offsets[offset];
        const bool passes = m_xor == 0;
        if (!passes) {
            state.run = 0;
        } else if (state.run > 0) {
            // The window 8 bytes before passed too; this one continues its run
            // when it is steady with it.
            const std::uint8_t *window = m_recent.data() + ((position + 1) & 15) + 8;
            state.run = near(window, window - 8, StepLimit) ? std::min(state.run + 1, 1 << 20) : 1;
        } else {
            state.run = 1;
        }

        if (m_kept >= 0) {
            if (offset != m_kept)
                continue;
            if (state.run >= 2) {
                m_reference = windowEndingAt(position);
                m_hasReference = true;
                m_referenceAge = 0;
                if (!piece.frame)
                    piece.frame = m_reference;
                continue;
            }
            piece.checksumFailed = piece.checksumFailed || !passes;
            loseBoundary();
            continue;
        }

        searchWindow(offset, windowEndingAt(position));
        if (m_kept >= 0 && !piece.frame)
            piece.frame = m_reference;
    }
    return piece;
}

void StreamFramer::searchWindow(int offset, const TelemetryFrame &window)
{
    const bool withReference = referenceValid();
    if (withReference != m_hadReference) {
        // What counted as the only candidate under the other rule counts no more.
        for (Offset &other : m_offsets)
            other.alone = 0;
        m_hadReference = withReference;
    }
    Offset &state = m_offsets[offset];
    state.candidate = state.run >= 2 && (!withReference || near(window.data(), m_reference.data(), ReferenceLimit));
    if (!state.candidate) {
        state.alone = 0;
        return;
    }
    if (m_position < AllOffsetsSeen)
        return;
    for (int other = 0; other < 8; ++other) {
        if (other != offset && m_offsets[other].candidate)
            return;
    }
    ++state.alone;
    if (state.alone >= (withReference ? 1 : 2)) {
        m_reference = window;
        m_hasReference = true;
        m_referenceAge = 0;
        confirm(offset);
    }
}

void StreamFramer::confirm(int offset)
{
    m_dropped += searchDropped();
    m_searchBytes = 0;
    m_kept = offset;
}

void StreamFramer::loseBoundary()
{
    m_kept = -1;
    m_searchBytes = 8; // the frame that failed
    // Until each offset's next window says otherwise, every offset still
    // alive counts as a candidate, so that none is taken for the only one
    // before the others have been looked at again.
    for (Offset &state : m_offsets) {
        state.candidate = state.run >= 2;
        state.alone = 0;
    }
}

void StreamFramer::endBurst()
{
    m_dropped += searchDropped();
    m_searchBytes = 0;
    m_kept = -1;
    m_position = 0;
    m_xor = 0;
    m_offsets = {};
}

void StreamFramer::forgetReference()
{
    m_hasReference = false;
}
