#pragma once

#include "telemetry.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// Finds and keeps where frames begin on a line that never rests, from the data
// alone. Between bursts of a paced line the pause tells where a frame begins;
// on a line that streams frames back to back nothing does, and the XOR
// checksum cannot either: the checksum byte makes the XOR of all eight bytes
// zero, so every rotation of a frame passes it, and in a stream of alike
// frames an 8-byte window at any offset is nearly such a rotation. After junk
// (bytes the controller did not send) the true frames lie at another offset
// for good, and only the data can say which.
//
// The evidence, for each of the eight byte offsets, from the windows that end
// at every byte:
// - the checksum passes;
// - the window is steady with the one 8 bytes before it at the same offset:
//   each of the three temperatures differs by at most StepLimit (1 degree).
//   From one frame to the next (1/60 s at 4800 bit/s) a real temperature
//   moves by a sixteenth of a degree at most, while at an odd offset a low
//   byte or the checksum byte takes a high byte's place, so that any change
//   of the frame moves that "temperature" by 256 or more;
//   an offset whose last two windows pass both tests is "alive";
// - where a frame was taken less than ReferenceFrames frames ago (the
//   reference: the stream before the junk), the three temperatures lie within
//   ReferenceLimit of it. A rotation puts T2 where T1 was, T3 where T2 was,
//   or the checksum and the outputs into a temperature, which a reading of
//   the incubator a moment before does not match unless all three
//   temperatures and the outputs byte happen to agree;
// - the offset is the only one that has all of this (a competitor that also
//   has it blocks the choice rather than losing to it). With a reference,
//   being the only one at one window (the second frame that passes) confirms
//   the offset. Without one (the port opened in the middle of the stream, or
//   the reference is stale), rotations of alike frames pass everything, and
//   only a change of the frame tells them apart: a changed outputs byte or T1
//   low byte breaks the checksum of every rotation (it lies in each
//   rotation's first part), while the true offset stays alive. So the offset
//   must have been the only alive one at two windows of one unbroken run,
//   which takes two such changes; a single glitch of a sensor that breaks the
//   true offset's steadiness once cannot make a rotation look like the only
//   one twice.
// Frames whose offset is confirmed are checked the same way, each against the
// one before (checksum and steadiness); the first that fails loses the
// boundary and the search starts again with the last frame taken as the
// reference. How often this is fooled is measured by bench_frame_sync.
//
// Bytes are handed over as the serial link delivers a burst, piece by piece;
// of each piece, one frame is taken: the first accepted frame that ends in it.
// Nothing is taken while the boundary is being found.
class StreamFramer
{
public:
    // A temperature moves by at most this much (sixteenths of a degree) from
    // one frame to the next.
    static constexpr int StepLimit = 16;
    // ... and from the reference to the frames that follow the junk.
    static constexpr int ReferenceLimit = 32;
    // The reference is good for this many frames' worth of bytes.
    static constexpr int ReferenceFrames = 64;

    struct Piece
    {
        std::optional<TelemetryFrame> frame; // the frame taken from this piece
        bool checksumFailed = false;         // a frame at the kept boundary failed its checksum
    };

    // The next bytes of the burst, following the last ones without a gap.
    Piece deliver(const std::uint8_t *bytes, std::size_t count);
    // The burst is over (the line paused, the port closed): the next bytes
    // do not follow these. The boundary is searched anew; the reference stays.
    void endBurst();
    // Forgets the reference as well (the line was silent, the port changed).
    void forgetReference();

    bool boundaryKept() const { return m_kept >= 0; }
    // Whole frames' worth of bytes that arrived while no boundary was
    // confirmed (the two frames that confirm one are not counted), since the
    // framer was made.
    long long framesDropped() const { return m_dropped + searchDropped(); }

private:
    struct Offset
    {
        int run = 0;          // consecutive windows that passed and were steady
        int alone = 0;        // windows of this run at which it was the only candidate
        bool candidate = false;
    };

    void searchWindow(int offset, const TelemetryFrame &window);
    void loseBoundary();
    void confirm(int offset);
    bool referenceValid() const { return m_hasReference && m_referenceAge <= ReferenceFrames * 8; }
    long long searchDropped() const { return m_kept >= 0 || m_searchBytes <= 16 ? 0 : (m_searchBytes - 16) / 8; }
    TelemetryFrame windowEndingAt(std::uint64_t position) const;

    static bool near(const std::uint8_t *first, const std::uint8_t *other, int limit);

    // The last 16 bytes, by position modulo 16, and again 16 places on.
    std::array<std::uint8_t, 32> m_recent{};
    std::uint64_t m_position = 0;            // bytes of this burst so far
    std::uint8_t m_xor = 0;                  // of the last 8 bytes
    std::array<Offset, 8> m_offsets{};
    int m_kept = -1;
    bool m_hadReference = false; // at the last window: whether the search used a reference
    TelemetryFrame m_reference{};
    bool m_hasReference = false;
    long long m_referenceAge = 0; // bytes since the reference
    long long m_searchBytes = 0;  // bytes since the search began
    long long m_dropped = 0;
};
