/*
 * Builds the body of every MQTT message the monitor sends, as pure functions that keep no state
 * between calls. statePayload and alarmPayload turn a reading or an alarm state into compact JSON.
 * discoveryMessages walks the fixed Entities table and gives each row a config topic, made from
 * the prefix and discoveryNodeId, and a JSON description from entityConfig that points the entity
 * at the state, alarm or command topic of RemoteTopics. The valueKey of each row must match a key
 * that statePayload or alarmPayload writes, because Home Assistant reads the value through a
 * template on that key.
 */
#include "remote_payloads.h"

#include "core/alarm_monitor.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

namespace {

// The compact form keeps each payload on one line, with no blanks between keys and values.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// "2024-12-14T09:05:07+03:00": the local time and its distance from UTC, so a
// reader far away knows both the keeper's clock and the moment.
QString isoLocalTime(const QDateTime &time)
{
    // offsetFromUtc is in seconds. Only its absolute value is split into hours and minutes, and
    // the sign is written separately: -12600 s gives 210 minutes, so the suffix is "-03:30".
    const int offset = time.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        + QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Dividing by 10.0 keeps the fraction that integer division would drop: 375 gives 37.5.
double degrees(int tenths)
{
    return tenths / 10.0;
}

// One entity of the device as Home Assistant describes it.
struct Entity
{
    const char *component; // "sensor", "binary_sensor", "button"
    const char *objectId;
    const char *name;      // shown in Home Assistant, UTF-8
    // source picks the topic the entity reads. State and Alarm take the state or alarm topic;
    // Command gets a command topic and no state at all.
    enum class Source { State, Alarm, Command } source;
    const char *valueKey;    // key in the state or alarm payload
    const char *deviceClass; // nullptr: none
    const char *unit;        // sensors only
};

using Source = Entity::Source;

// The outputs' keys and names follow the legend of the output bits.
constexpr Entity Entities[] = {
    {"sensor", "t1", "Температура T1", Source::State, "t1", "temperature", "°C"},
    {"sensor", "t2", "Температура T2", Source::State, "t2", "temperature", "°C"},
    {"sensor", "t3", "Температура T3", Source::State, "t3", "temperature", "°C"},
    {"sensor", "humidity", "Влажность", Source::State, "humidity", "humidity", "%"},
    {"binary_sensor", "alarm_t1", "Тревога T1", Source::Alarm, "t1", "problem", nullptr},
    {"binary_sensor", "alarm_t2", "Тревога T2", Source::Alarm, "t2", "problem", nullptr},
    {"binary_sensor", "alarm_humidity", "Тревога по влажности", Source::Alarm, "humidity", "problem", nullptr},
    {"binary_sensor", "alarm_no_data", "Нет данных от инкубатора", Source::Alarm, "no_data", "problem", nullptr},
    {"binary_sensor", "alarm_sound", "Звуковая сигнализация", Source::State, "alarm_sound", nullptr, nullptr},
    {"binary_sensor", "heater", "Нагрев", Source::State, "heater", nullptr, nullptr},
    {"binary_sensor", "t1_t2", "Разность между T1 и T2", Source::State, "t1_t2", nullptr, nullptr},
    {"binary_sensor", "humidifier", "Увлажнение", Source::State, "humidifier", nullptr, nullptr},
    {"binary_sensor", "tray_5", "Лотки: движение", Source::State, "tray_5", nullptr, nullptr},
    {"binary_sensor", "tray_6", "Лотки: реверс", Source::State, "tray_6", nullptr, nullptr},
    {"binary_sensor", "cooling", "Аварийное охлаждение", Source::State, "cooling", nullptr, nullptr},
    {"binary_sensor", "emergency_relay", "Аварийное реле", Source::State, "emergency_relay", nullptr, nullptr},
    {"button", "reset_alarm", "Сброс тревоги", Source::Command, nullptr, nullptr, nullptr},
};

// The result is "<prefix>/<component>/<nodeId>/<objectId>/config", for example
// "<prefix>/sensor/<nodeId>/t1/config".
QString discoveryTopic(const QString &prefix, const Entity &entity, const QString &nodeId)
{
    return prefix + QLatin1Char('/') + QLatin1String(entity.component) + QLatin1Char('/') + nodeId + QLatin1Char('/')
        + QLatin1String(entity.objectId) + QStringLiteral("/config");
}

// The identifiers array holds only the node id, so every entity built with this block falls under
// one device, and two base topics give two devices.
QJsonObject makeDeviceBlock(const DiscoveryDevice &device, const QString &nodeId)
{
    return QJsonObject{
        {QStringLiteral("identifiers"), QJsonArray{nodeId}},
        {QStringLiteral("name"), QStringLiteral("%1 на %2").arg(device.programName, device.hostName)},
        {QStringLiteral("model"), device.programName},
        {QStringLiteral("sw_version"), device.version},
    };
}

QJsonObject entityConfig(const Entity &entity, const RemoteTopics &topics, const QJsonObject &deviceBlock,
                         const QString &nodeId)
{
    // Every entity, the button included, shares the availability topic and its online and offline
    // payloads. All of them therefore show as unavailable once "offline" is retained there.
    QJsonObject config{
        {QStringLiteral("name"), QString::fromUtf8(entity.name)},
        {QStringLiteral("unique_id"), nodeId + QLatin1Char('_') + QLatin1String(entity.objectId)},
        {QStringLiteral("device"), deviceBlock},
        {QStringLiteral("availability_topic"), topics.availability()},
        {QStringLiteral("payload_available"), QString::fromLatin1(AvailabilityOnline)},
        {QStringLiteral("payload_not_available"), QString::fromLatin1(AvailabilityOffline)},
        {QStringLiteral("qos"), 1},
    };
    if (entity.deviceClass)
        config.insert(QStringLiteral("device_class"), QLatin1String(entity.deviceClass));
    const QString key = QLatin1String(entity.valueKey);
    // Command returns at once, because a button has no state topic and no value template.
    switch (entity.source) {
    case Source::Command:
        config.insert(QStringLiteral("command_topic"), topics.command());
        config.insert(QStringLiteral("payload_press"), QString::fromLatin1(ResetAlarmCommand));
        return config;
    case Source::State:
        config.insert(QStringLiteral("state_topic"), topics.state());
        break;
    case Source::Alarm:
        config.insert(QStringLiteral("state_topic"), topics.alarm());
        break;
    }
    // Sensors pass the payload value through unchanged. Any other component is treated as a binary
    // sensor, whose template maps a truthy value to "ON" and a false or null one to "OFF",
    // matching payload_on and payload_off.
    if (QLatin1String(entity.component) == QLatin1String("sensor")) {
        // A null humidity renders as "None", which Home Assistant takes for "unknown".
        config.insert(QStringLiteral("value_template"), QStringLiteral("{{ value_json.%1 }}").arg(key));
        config.insert(QStringLiteral("unit_of_measurement"), QString::fromUtf8(entity.unit));
        config.insert(QStringLiteral("state_class"), QStringLiteral("measurement"));
    } else {
        config.insert(QStringLiteral("value_template"),
                      QStringLiteral("{{ 'ON' if value_json.%1 else 'OFF' }}").arg(key));
        config.insert(QStringLiteral("payload_on"), QStringLiteral("ON"));
        config.insert(QStringLiteral("payload_off"), QStringLiteral("OFF"));
    }
    return config;
}

} // namespace

// Order matters: index i names output i+1 in statePayload's loop, so reordering the list renames
// the outputs.
const QList<QString> &outputKeys()
{
    static const QList<QString> keys{
        QStringLiteral("alarm_sound"), QStringLiteral("heater"), QStringLiteral("t1_t2"),
        QStringLiteral("humidifier"),  QStringLiteral("tray_5"), QStringLiteral("tray_6"),
        QStringLiteral("cooling"),     QStringLiteral("emergency_relay"),
    };
    return keys;
}

QByteArray statePayload(const Reading &reading, const QDateTime &filedAt)
{
    // "outputs" carries the text unchanged, and the booleans added below are derived from it. A
    // negative hm is written as JSON null instead of a number.
    QJsonObject state{
        {QStringLiteral("time"), isoLocalTime(filedAt)},
        {QStringLiteral("t1"), degrees(reading.t1)},
        {QStringLiteral("t2"), degrees(reading.t2)},
        {QStringLiteral("t3"), degrees(reading.t3)},
        {QStringLiteral("humidity"), reading.hm < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(reading.hm)},
        {QStringLiteral("outputs"), reading.outputs},
    };
    const QList<QString> &keys = outputKeys();
    for (int i = 0; i < keys.size(); ++i) {
        // A position counts as on when it holds any character but '_', and positions beyond the
        // end of the text are off. For example, "12______" sets alarm_sound and heater true and
        // the other six false, while "1" alone sets only alarm_sound.
        const bool on = i < reading.outputs.size() && reading.outputs.at(i) != QLatin1Char('_');
        state.insert(keys.at(i), on);
    }
    return compact(state);
}

RemoteAlarmState remoteAlarmStateOf(const AlarmMonitor &monitor, bool lineSilent)
{
    RemoteAlarmState s;
    s.t1 = monitor.AlarmT1();
    s.t2 = monitor.AlarmT2();
    s.humidity = monitor.AlarmHM();
    s.noData = lineSilent;
    // A flag counts toward active only while its alarm is enabled in the monitor; the no-data flag
    // needs NoDataSignal instead. A latched flag whose alarm is disabled still appears in the
    // payload but leaves active false.
    s.active = (s.t1 && monitor.enabled(Watched::T1)) || (s.t2 && monitor.enabled(Watched::T2))
        || (s.humidity && monitor.enabled(Watched::Humidity)) || (s.noData && monitor.enables().NoDataSignal);
    return s;
}

QByteArray alarmPayload(const RemoteAlarmState &state)
{
    return compact(QJsonObject{
        {QStringLiteral("t1"), state.t1},
        {QStringLiteral("t2"), state.t2},
        {QStringLiteral("humidity"), state.humidity},
        {QStringLiteral("no_data"), state.noData},
        {QStringLiteral("active"), state.active},
    });
}

QString discoveryNodeId(const QString &baseTopic)
{
    // The function works on a copy so that the comparison below can tell whether any character was
    // replaced.
    QString id = baseTopic;
    for (QChar &c : id) {
        const bool allowed = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || c == QLatin1Char('_') || c == QLatin1Char('-');
        if (!allowed)
            c = QLatin1Char('_');
    }
    // "incumon/shed-pc" and "incumon_shed-pc" must stay apart, and so must two
    // topics that differ only in Cyrillic letters.
    if (id != baseTopic) {
        // The hash covers the original UTF-8 topic, not the sanitized id, so topics that sanitize
        // to the same text still get different ids. Only the first 8 hex characters are kept.
        // "incumon/shed-pc" becomes "incumon_shed-pc_" plus those 8 characters, while
        // "incumon_shed-pc" stays as it is.
        const QByteArray hash = QCryptographicHash::hash(baseTopic.toUtf8(), QCryptographicHash::Sha1).toHex();
        id += QLatin1Char('_') + QString::fromLatin1(hash.left(8));
    }
    return id;
}

QList<MqttMessage> discoveryMessages(const RemoteTopics &topics, const QString &prefix,
                                     const DiscoveryDevice &device, bool discovery, bool remoteReset)
{
    const QString nodeId = discoveryNodeId(topics.base);
    const QJsonObject deviceBlock = makeDeviceBlock(device, nodeId);
    QList<MqttMessage> messages;
    for (const Entity &entity : Entities) {
        // An entity exists only with discovery on, and the reset button also needs remoteReset.
        const bool exists = discovery && (entity.source != Source::Command || remoteReset);
        MqttMessage message;
        message.topic = discoveryTopic(prefix, entity, nodeId);
        message.retain = true;
        message.delivery = MqttMessage::Delivery::LatestOnly;
        // Entities that do not exist still get a message, with an empty retained payload, so their
        // topic is cleared rather than left holding an old config.
        if (exists)
            message.payload = compact(entityConfig(entity, topics, deviceBlock, nodeId));
        messages.append(message);
    }
    return messages;
}
