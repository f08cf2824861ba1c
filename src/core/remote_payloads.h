#pragma once

#include "core/mqtt_message.h"
#include "core/telemetry.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

class AlarmMonitor;

// What the monitor publishes to an MQTT broker, as plain functions of its
// state: the topics under the base topic, the JSON payloads and the
// descriptions by which Home Assistant finds the incubator on its own.
//
// <base>/availability  "online" / "offline" (retained; "offline" is the will)
// <base>/state         every filed reading (retained)
// <base>/alarm         every change of the alarm state (retained)
// <base>/command       "reset_alarm", listened to only when allowed

inline const QByteArray AvailabilityOnline = QByteArrayLiteral("online");
inline const QByteArray AvailabilityOffline = QByteArrayLiteral("offline");
inline const QByteArray ResetAlarmCommand = QByteArrayLiteral("reset_alarm");

struct RemoteTopics
{
    QString base;

    QString availability() const { return base + QStringLiteral("/availability"); }
    QString state() const { return base + QStringLiteral("/state"); }
    QString alarm() const { return base + QStringLiteral("/alarm"); }
    QString command() const { return base + QStringLiteral("/command"); }
};

// The English keys of the eight outputs in the state payload, output 1 first.
const QList<QString> &outputKeys();

// `<base>/state`: {"time": ISO 8601 local time with its offset, "t1", "t2",
// "t3": degrees, "humidity": percent or null outside the table, "outputs":
// the eight-character text, and one boolean per output under outputKeys()}.
QByteArray statePayload(const Reading &reading, const QDateTime &filedAt);

// The alarm state as a phone should see it: the latched flags, whether the
// line is silent, and whether the monitor is signalling any of them.
struct RemoteAlarmState
{
    bool t1 = false;
    bool t2 = false;
    bool humidity = false;
    bool noData = false;
    bool active = false;

    bool operator==(const RemoteAlarmState &o) const
    {
        return t1 == o.t1 && t2 == o.t2 && humidity == o.humidity && noData == o.noData && active == o.active;
    }
    bool operator!=(const RemoteAlarmState &o) const { return !(*this == o); }
};
Q_DECLARE_METATYPE(RemoteAlarmState)

// The flags come from the monitor; `lineSilent` says whether the no-data
// watchdog has fired since the last bytes. "active" follows what the monitor
// signals in the room: a latched flag whose alarm is enabled, or silence while
// the user wants silence reported.
RemoteAlarmState remoteAlarmStateOf(const AlarmMonitor &monitor, bool lineSilent);

// `<base>/alarm`: {"t1", "t2", "humidity", "no_data", "active"}, all booleans.
QByteArray alarmPayload(const RemoteAlarmState &state);

// The device the entities belong to in Home Assistant.
struct DiscoveryDevice
{
    QString programName; // also the model
    QString hostName;
    QString version;
};

// Home Assistant's identifier of the device under this base topic: the topic
// with every character outside [A-Za-z0-9_-] made "_", and a short hash of the
// whole topic added when that changed anything, so different topics never
// share it.
QString discoveryNodeId(const QString &baseTopic);

// The retained discovery messages under `prefix` for these settings: a
// description (JSON) of each entity that exists — sensors for T1, T2, T3 and
// the humidity, binary sensors for the four alarms and the eight outputs, and
// with remote reset a button — and an empty payload, which removes it, for
// each that does not. With discovery off every one of them is empty.
QList<MqttMessage> discoveryMessages(const RemoteTopics &topics, const QString &prefix,
                                     const DiscoveryDevice &device, bool discovery, bool remoteReset);
