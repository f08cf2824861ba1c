#pragma once

#include <QMetaType>
#include <QString>

// What the remote alerting needs to reach a broker and what it publishes
// there, as the section [Mqtt] of the configuration file holds it. A file
// without the section leaves the alerting off.
struct MqttSettings
{
    static constexpr int PlainPort = 1883;
    static constexpr int TlsPort = 8883;

    bool enabled = false;
    QString host;
    int port = PlainPort;
    bool tls = false;
    QString caFile;       // empty: the system's certificates
    QString user;         // empty: connect without a name
    QString password;     // a secret: never shown, logged or printed
    QString topic;        // the base topic; empty here means defaultMqttTopic()
    bool discovery = true;
    QString discoveryPrefix = QStringLiteral("homeassistant");
    bool remoteReset = false;

    bool operator==(const MqttSettings &o) const
    {
        return enabled == o.enabled && host == o.host && port == o.port && tls == o.tls && caFile == o.caFile
            && user == o.user && password == o.password && topic == o.topic && discovery == o.discovery
            && discoveryPrefix == o.discoveryPrefix && remoteReset == o.remoteReset;
    }
    bool operator!=(const MqttSettings &o) const { return !(*this == o); }

    // Whether a client connected with `o` would have to connect again to
    // work with these settings (the broker, the login or the topics differ).
    bool needsNewConnection(const MqttSettings &o) const
    {
        return host != o.host || port != o.port || tls != o.tls || caFile != o.caFile || user != o.user
            || password != o.password || topic != o.topic;
    }
};
Q_DECLARE_METATYPE(MqttSettings)

// The base topic when the settings name none: "incumon/<host>-<program>",
// with "-<monitor>" added for a named monitor. Characters a topic level may
// not hold ("/", "+", "#", control characters) and blanks become "_".
QString defaultMqttTopic(const QString &hostName, const QString &programName, const QString &monitorName = {});

// The client identifier the broker knows the monitor by: "incumon-" and a hash
// of the base topic, so it stays the same across starts (a broker drops the
// older of two connections with one identifier) and fits the 23 characters
// every broker accepts.
QString mqttClientId(const QString &baseTopic);

// Why the alerting cannot start with these settings, in plain Russian for the
// status bar and the dialog; empty when they are usable or the alerting is off.
// An empty topic stands for the default and is fine. Looks at the file system
// only to see that a named certificate file can be read.
QString mqttSettingsProblem(const MqttSettings &settings);
