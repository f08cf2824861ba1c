#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

// One message for the broker. Every message goes with QoS 1 (at least once).
struct MqttMessage
{
    // Whether the message may give way to a newer one for the same topic
    // while both wait for the broker: a reading or a retained description
    // only matters in its newest form, each change of the alarm state matters.
    enum class Delivery { Every, LatestOnly };

    QString topic;
    QByteArray payload;
    bool retain = false;
    Delivery delivery = Delivery::Every;

    bool operator==(const MqttMessage &o) const
    {
        return topic == o.topic && payload == o.payload && retain == o.retain && delivery == o.delivery;
    }
};
Q_DECLARE_METATYPE(MqttMessage)
