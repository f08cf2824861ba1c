#pragma once

// How one delivery of the serial line ends: where the line paused (the burst
// it belongs to is over), or in the middle of a burst that goes on, as on a
// line that streams frames back to back.
enum class DeliveryEnd {
    LinePaused,
    LineGoesOn,
};
