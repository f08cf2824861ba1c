/*
 * Keeps one deque whose first m_inFlight entries have been sent and not yet acknowledged, with the
 * rest waiting. push prunes and bounds the waiting part. nextWaiting and markSent move the head of
 * the waiting part into flight. acknowledged removes an in-flight entry by its id. requeueInFlight
 * turns everything in flight back into waiting messages at the front.
 */
#include "outbound_queue.h"

#include <algorithm>
#include <utility>

void OutboundQueue::push(MqttMessage message)
{
    if (message.delivery == MqttMessage::Delivery::LatestOnly) {
        // Only waiting entries are replaced; an in-flight message for the same topic stays, since
        // its acknowledgment is still expected.
        const auto firstWaiting = m_entries.begin() + m_inFlight;
        m_entries.erase(std::remove_if(firstWaiting, m_entries.end(),
                                       [&](const Entry &e) { return e.message.topic == message.topic; }),
                        m_entries.end());
    }
    // When in-flight entries alone fill the queue, nothing can be dropped and the queue grows past
    // its capacity.
    if (static_cast<int>(m_entries.size()) >= m_capacity)
        dropOldestWaiting();
    m_entries.push_back(Entry{std::move(message), 0});
}

const MqttMessage *OutboundQueue::nextWaiting() const
{
    if (m_inFlight >= static_cast<int>(m_entries.size()))
        return nullptr;
    return &m_entries[static_cast<size_t>(m_inFlight)].message;
}

void OutboundQueue::markSent(int id)
{
    if (m_inFlight >= static_cast<int>(m_entries.size()))
        return;
    m_entries[static_cast<size_t>(m_inFlight)].id = id;
    ++m_inFlight;
}

void OutboundQueue::acknowledged(int id)
{
    const auto inFlightEnd = m_entries.begin() + m_inFlight;
    // Only the in-flight part is searched; erasing from the middle keeps the order of the
    // remaining entries.
    const auto found = std::find_if(m_entries.begin(), inFlightEnd, [id](const Entry &e) { return e.id == id; });
    if (found == inFlightEnd)
        return;
    m_entries.erase(found);
    --m_inFlight;
}

void OutboundQueue::requeueInFlight()
{
    for (int i = 0; i < m_inFlight; ++i)
        m_entries[static_cast<size_t>(i)].id = 0;
    m_inFlight = 0;
    // A message sent before the break may have a newer form waiting behind it.
    std::deque<Entry> kept;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry &e = m_entries[i];
        // For example, with A (topic x, sent), B, and A' (topic x, waiting), A is dropped because
        // A' will carry the newer payload.
        const bool supersededLater = e.message.delivery == MqttMessage::Delivery::LatestOnly
            && std::any_of(m_entries.begin() + static_cast<std::ptrdiff_t>(i) + 1, m_entries.end(),
                           [&](const Entry &later) { return later.message.topic == e.message.topic; });
        if (!supersededLater)
            kept.push_back(e);
    }
    m_entries = std::move(kept);
}

std::deque<MqttMessage> OutboundQueue::takeWaiting()
{
    std::deque<MqttMessage> waiting;
    for (auto e = m_entries.begin() + m_inFlight; e != m_entries.end(); ++e)
        waiting.push_back(std::move(e->message));
    m_entries.erase(m_entries.begin() + m_inFlight, m_entries.end());
    return waiting;
}

int OutboundQueue::takeDropped()
{
    return std::exchange(m_dropped, 0);
}

void OutboundQueue::dropOldestWaiting()
{
    if (m_inFlight >= static_cast<int>(m_entries.size()))
        return;
    m_entries.erase(m_entries.begin() + m_inFlight);
    ++m_dropped;
}
