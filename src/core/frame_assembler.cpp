/*
 * Copies each delivery into the frame until eight bytes have come; the delivery that reaches eight
 * completes the frame, and its surplus is dropped.
 */
#include "frame_assembler.h"

#include <algorithm>

bool FrameAssembler::deliver(const QByteArray &bytes)
{
    const int count = static_cast<int>(bytes.size());
    if (count <= 0)
        return false;
    const int k = std::min(count, 8 - m_fill);
    std::copy_n(reinterpret_cast<const std::uint8_t *>(bytes.constData()), k, m_buffer.begin() + m_fill);
    // The whole count is added, not just k: with fill at 6, a 5-byte delivery copies 2 bytes,
    // brings fill to 11 and completes the frame.
    m_fill += count;
    if (m_fill >= 8) {
        m_fill = 0;
        return true;
    }
    return false;
}
