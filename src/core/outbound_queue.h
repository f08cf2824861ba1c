#pragma once

#include "core/mqtt_message.h"

#include <deque>

// The messages on their way to the broker, in the order they were given:
// those handed to the connection and not yet acknowledged ("in flight"), then
// those waiting for a connection or for room in flight.
//
// While the broker is away nothing leaves, so the queue is bounded: a message
// with Delivery::LatestOnly replaces a waiting one for the same topic, and when
// the queue is full the oldest waiting message is dropped (and counted) to
// make room. When a connection breaks, what was in flight is waited for again
// ahead of the rest, so the next connection sends everything in the original
// order.
class OutboundQueue
{
public:
    static constexpr int DefaultCapacity = 256;

    explicit OutboundQueue(int capacity = DefaultCapacity) : m_capacity(capacity) {}

    void push(MqttMessage message);

    // The oldest message not yet handed to the connection, or nullptr.
    const MqttMessage *nextWaiting() const;
    // That message went out under this message id.
    void markSent(int id);
    // That message cannot go out at all (the client library refused it); it
    // counts as dropped.
    void discardNextWaiting() { dropOldestWaiting(); }
    // The broker acknowledged a message; ids the queue does not hold are ignored.
    void acknowledged(int id);
    // The connection broke: everything in flight waits again, still first.
    void requeueInFlight();
    // Removes the waiting messages and gives them, oldest first.
    std::deque<MqttMessage> takeWaiting();

    int inFlight() const { return m_inFlight; }
    int waiting() const { return static_cast<int>(m_entries.size()) - m_inFlight; }
    // Messages dropped for room since the last call.
    int takeDropped();

private:
    struct Entry
    {
        MqttMessage message;
        int id = 0; // 0: waiting
    };

    void dropOldestWaiting();

    // In-flight entries first, waiting ones after them.
    std::deque<Entry> m_entries;
    int m_inFlight = 0;
    int m_capacity;
    int m_dropped = 0;
};
