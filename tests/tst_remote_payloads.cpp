/*
 * Calls the pure payload builders with fixed inputs and checks their JSON: the state of a reading,
 * the alarm summary taken from an AlarmMonitor, Home Assistant discovery configs and the node id
 * made from a base topic. Every payload is parsed with parse(), and each check reads the resulting
 * object. Reading values are raw tenths of a degree, so 375 must come out as 37.5. Times come from
 * at(), a fixed local time with a chosen UTC offset. discoveryMessages returns the same topics in
 * the same order whatever the flags are, and a disabled entity gets an empty payload, which the
 * removal tests depend on.
 */
#include "core/alarm_monitor.h"
#include "core/remote_payloads.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QtTest>

// The payloads and Home Assistant's discovery descriptions the monitor
// publishes, read back as JSON.
class TestRemotePayloads : public QObject
{
    Q_OBJECT
private slots:
    void stateOfAReading_data();
    void stateOfAReading();
    void stateTimeCarriesTheOffset_data();
    void stateTimeCarriesTheOffset();
    void alarmState_data();
    void alarmState();
    void discoveryDescribesOneDevice();
    void discoveryHasWhatHomeAssistantRequires();
    void discoveryOffOrWithoutResetRemoves_data();
    void discoveryOffOrWithoutResetRemoves();
    void nodeIdKeepsTopicsApart();
};

namespace {

QJsonObject parse(const QByteArray &payload)
{
    // An empty or malformed payload gives an empty object after a warning, so the later
    // comparisons fail and show which key is missing.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        qWarning() << "not a JSON object:" << payload << error.errorString();
    return doc.object();
}

const RemoteTopics Topics{QStringLiteral("incumon/shed-incumon")};
const DiscoveryDevice Device{QStringLiteral("incumon"), QStringLiteral("shed"), QStringLiteral("1.21")};

QDateTime at(int offsetSeconds)
{
    // The wall-clock time stays the same in every case and only the offset changes, so the rows
    // differ only in their offset suffix.
    return QDateTime(QDate(2024, 12, 14), QTime(9, 5, 7), Qt::OffsetFromUTC, offsetSeconds);
}

} // namespace

void TestRemotePayloads::stateOfAReading_data()
{
    QTest::addColumn<int>("t1");
    QTest::addColumn<int>("hm");
    QTest::addColumn<QString>("outputs");
    QTest::addColumn<double>("degreesT1");
    QTest::addColumn<QJsonValue>("humidity");
    QTest::addColumn<QList<bool>>("outputsOn");

    // Output i counts as on when character i of the string is not '_': "_2_4____" turns on the
    // second and fourth outputs.
    QTest::newRow("typical") << 375 << 55 << "_2_4____" << 37.5 << QJsonValue(55)
                             << QList<bool>{false, true, false, true, false, false, false, false};
    // A humidity of -1 is published as JSON null, not as a number.
    QTest::newRow("outside the table") << 374 << -1 << "1_______" << 37.4 << QJsonValue(QJsonValue::Null)
                                       << QList<bool>{true, false, false, false, false, false, false, false};
    QTest::newRow("all outputs, whole degree, top humidity")
        << 380 << 100 << "12345678" << 38.0 << QJsonValue(100) << QList<bool>(8, true);
    QTest::newRow("cold start") << 0 << 16 << "________" << 0.0 << QJsonValue(16) << QList<bool>(8, false);
}

void TestRemotePayloads::stateOfAReading()
{
    QFETCH(int, t1);
    QFETCH(int, hm);
    QFETCH(QString, outputs);
    QFETCH(double, degreesT1);
    QFETCH(QJsonValue, humidity);
    QFETCH(QList<bool>, outputsOn);

    // T2 and T3 are fixed at 374 and 291, so they always read 37.4 and 29.1.
    const Reading reading{t1, 374, 291, hm, outputs};
    const QByteArray payload = ::statePayload(reading, at(3 * 3600));
    const QJsonObject state = parse(payload);

    QSet<QString> expectedKeys{QStringLiteral("time"), QStringLiteral("t1"), QStringLiteral("t2"),
                               QStringLiteral("t3"), QStringLiteral("humidity"), QStringLiteral("outputs")};
    for (const QString &key : outputKeys())
        expectedKeys.insert(key);
    const QStringList keys = state.keys();
    // Compared as sets, so an extra key fails the test just as a missing one does. The eight
    // per-output keys come from outputKeys(), the list the builder itself uses.
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()), expectedKeys);

    QCOMPARE(state.value(QStringLiteral("t1")).toDouble(), degreesT1);
    QCOMPARE(state.value(QStringLiteral("t2")).toDouble(), 37.4);
    QCOMPARE(state.value(QStringLiteral("t3")).toDouble(), 29.1);
    QCOMPARE(state.value(QStringLiteral("humidity")), humidity);
    QCOMPARE(state.value(QStringLiteral("outputs")).toString(), outputs);
    // Besides the raw outputs string, each output must appear as a real JSON bool, not as a
    // character or a number.
    for (int i = 0; i < 8; ++i) {
        const QJsonValue on = state.value(outputKeys().at(i));
        QVERIFY2(on.isBool(), qPrintable(outputKeys().at(i)));
        QCOMPARE(on.toBool(), outputsOn.at(i));
    }
    // Tenths as a reader expects them, not 37.399999999999999.
    QVERIFY2(payload.contains("\"t2\":37.4"), payload.constData());
    // The payload must be compact JSON on a single line.
    QVERIFY(!payload.contains('\n'));
}

void TestRemotePayloads::stateTimeCarriesTheOffset_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("time");
    QTest::newRow("Moscow") << 3 * 3600 << "2024-12-14T09:05:07+03:00";
    QTest::newRow("UTC") << 0 << "2024-12-14T09:05:07+00:00";
    // -(3*3600 + 1800) = -12600 seconds, which is written as "-03:30".
    QTest::newRow("behind, half hour") << -(3 * 3600 + 1800) << "2024-12-14T09:05:07-03:30";
}

void TestRemotePayloads::stateTimeCarriesTheOffset()
{
    QFETCH(int, offset);
    QFETCH(QString, time);
    const QJsonObject state = parse(::statePayload(Reading{375, 374, 291, 60, QStringLiteral("________")}, at(offset)));
    QCOMPARE(state.value(QStringLiteral("time")).toString(), time);
    // The text must parse back to the same instant, so the offset is correct and not just
    // formatted.
    QCOMPARE(QDateTime::fromString(time, Qt::ISODate).toSecsSinceEpoch(), at(offset).toSecsSinceEpoch());
}

void TestRemotePayloads::alarmState_data()
{
    // Latched flags (T1, T2, HM), their enables, silence and whether it is reported.
    QTest::addColumn<QList<bool>>("latched");
    QTest::addColumn<QList<bool>>("enabled");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("silenceReported");
    QTest::addColumn<bool>("active");

    const QList<bool> none{false, false, false};
    const QList<bool> all{true, true, true};
    QTest::newRow("calm") << none << all << false << true << false;
    // Only the flags of alarms whose enable is on make the state active, and silence counts only
    // when silenceReported is set.
    QTest::newRow("T2 latched") << QList<bool>{false, true, false} << all << false << false << true;
    // The T2 flag still reads true in the payload while active stays false: the flags report what
    // is latched, and active also checks the enables.
    QTest::newRow("T2 latched, its alarm off") << QList<bool>{false, true, false} << QList<bool>{true, false, true}
                                               << false << false << false;
    QTest::newRow("silent, reported") << none << all << true << true << true;
    QTest::newRow("silent, not reported") << none << all << true << false << false;
    QTest::newRow("humidity latched") << QList<bool>{false, false, true} << all << false << false << true;
}

void TestRemotePayloads::alarmState()
{
    QFETCH(QList<bool>, latched);
    QFETCH(QList<bool>, enabled);
    QFETCH(bool, silent);
    QFETCH(bool, silenceReported);
    QFETCH(bool, active);

    AlarmMonitor monitor;
    monitor.setLimits(AlarmLimits{390, 350, 390, 350, 90, 30});
    // The fourth enable is whether silence is reported.
    monitor.setEnables(AlarmEnables{enabled[0], enabled[1], enabled[2], silenceReported, false});
    // In range unless latched: 37.0 °C, humidity 50 %.
    monitor.CheckAlarmLimits(latched[0] ? 400 : 370, latched[1] ? 400 : 370, latched[2] ? 95 : 50);

    const RemoteAlarmState state = remoteAlarmStateOf(monitor, silent);
    const QJsonObject alarm = parse(alarmPayload(state));
    // Exactly five keys: t1, t2, humidity, no_data and active.
    QCOMPARE(alarm.size(), 5);
    QCOMPARE(alarm.value(QStringLiteral("t1")), QJsonValue(latched[0]));
    QCOMPARE(alarm.value(QStringLiteral("t2")), QJsonValue(latched[1]));
    QCOMPARE(alarm.value(QStringLiteral("humidity")), QJsonValue(latched[2]));
    // no_data simply mirrors the silent argument given to remoteAlarmStateOf.
    QCOMPARE(alarm.value(QStringLiteral("no_data")), QJsonValue(silent));
    QCOMPARE(alarm.value(QStringLiteral("active")), QJsonValue(active));
}

void TestRemotePayloads::discoveryDescribesOneDevice()
{
    // Both flags are on, so every entity is described, the button included.
    const QList<MqttMessage> messages = discoveryMessages(Topics, QStringLiteral("homeassistant"), Device, true, true);
    QJsonObject device;
    QSet<QString> uniqueIds;
    QSet<QString> topics;
    QMap<QString, int> components;
    for (const MqttMessage &m : messages) {
        QVERIFY2(m.retain, qPrintable(m.topic));
        const QJsonObject config = parse(m.payload);
        QVERIFY2(!config.isEmpty(), qPrintable(m.topic));
        // The first config sets the expected device block, and every config that follows must
        // match it exactly so that Home Assistant groups them as one device.
        if (device.isEmpty())
            device = config.value(QStringLiteral("device")).toObject();
        QCOMPARE(config.value(QStringLiteral("device")).toObject(), device);
        uniqueIds.insert(config.value(QStringLiteral("unique_id")).toString());
        topics.insert(m.topic);
        // The component is the second topic segment:
        // homeassistant/<component>/<node>/<object>/config.
        ++components[m.topic.section(QLatin1Char('/'), 1, 1)];
    }
    // Equal counts prove that no unique_id or topic repeats.
    QCOMPARE(uniqueIds.size(), messages.size());
    QCOMPARE(topics.size(), messages.size());
    // T1, T2, T3, humidity; four alarms and eight outputs; the reset button.
    QCOMPARE(components.value(QStringLiteral("sensor")), 4);
    QCOMPARE(components.value(QStringLiteral("binary_sensor")), 12);
    QCOMPARE(components.value(QStringLiteral("button")), 1);

    QCOMPARE(device.value(QStringLiteral("identifiers")).toArray(),
             QJsonArray{discoveryNodeId(Topics.base)});
    // The device name joins the model and the second DiscoveryDevice field with the word "на"
    // between them.
    QCOMPARE(device.value(QStringLiteral("name")).toString(), QStringLiteral("incumon на shed"));
    QCOMPARE(device.value(QStringLiteral("model")).toString(), QStringLiteral("incumon"));
    QCOMPARE(device.value(QStringLiteral("sw_version")).toString(), QStringLiteral("1.21"));
}

void TestRemotePayloads::discoveryHasWhatHomeAssistantRequires()
{
    const QString node = discoveryNodeId(Topics.base);
    // The node id is escaped before it goes into the pattern, because it may contain '-' or other
    // characters that have a meaning in a regex.
    const QRegularExpression topicForm(QStringLiteral("^homeassistant/(sensor|binary_sensor|button)/%1/[a-z0-9_]+/config$")
                                           .arg(QRegularExpression::escape(node)));
    for (const MqttMessage &m : discoveryMessages(Topics, QStringLiteral("homeassistant"), Device, true, true)) {
        const QJsonObject config = parse(m.payload);
        const QString component = m.topic.section(QLatin1Char('/'), 1, 1);
        const QString what = m.topic;
        QVERIFY2(topicForm.match(m.topic).hasMatch(), qPrintable(what));
        QVERIFY2(!config.value(QStringLiteral("name")).toString().isEmpty(), qPrintable(what));
        // Each unique_id starts with the node id, so two monitors with different base topics
        // cannot clash in Home Assistant.
        QVERIFY2(config.value(QStringLiteral("unique_id")).toString().startsWith(node), qPrintable(what));
        QCOMPARE(config.value(QStringLiteral("availability_topic")).toString(), Topics.availability());
        QCOMPARE(config.value(QStringLiteral("payload_available")).toString(), QStringLiteral("online"));
        QCOMPARE(config.value(QStringLiteral("payload_not_available")).toString(), QStringLiteral("offline"));
        if (component == QLatin1String("button")) {
            QCOMPARE(config.value(QStringLiteral("command_topic")).toString(), Topics.command());
            QCOMPARE(config.value(QStringLiteral("payload_press")).toString(), QStringLiteral("reset_alarm"));
            // Buttons have no state topic or template, so the remaining checks are skipped for
            // them.
            continue;
        }
        const QString stateTopic = config.value(QStringLiteral("state_topic")).toString();
        QVERIFY2(stateTopic == Topics.state() || stateTopic == Topics.alarm(), qPrintable(what));
        QVERIFY2(config.value(QStringLiteral("value_template")).toString().contains(QStringLiteral("value_json.")),
                 qPrintable(what));
        if (component == QLatin1String("sensor")) {
            QCOMPARE(config.value(QStringLiteral("state_class")).toString(), QStringLiteral("measurement"));
            const QString deviceClass = config.value(QStringLiteral("device_class")).toString();
            const QString unit = config.value(QStringLiteral("unit_of_measurement")).toString();
            QVERIFY2((deviceClass == QLatin1String("temperature") && unit == QStringLiteral("°C"))
                         || (deviceClass == QLatin1String("humidity") && unit == QLatin1String("%")),
                     qPrintable(what));
        } else if (stateTopic == Topics.alarm()) {
            QCOMPARE(config.value(QStringLiteral("device_class")).toString(), QStringLiteral("problem"));
        }
    }
}

void TestRemotePayloads::discoveryOffOrWithoutResetRemoves_data()
{
    QTest::addColumn<bool>("discovery");
    QTest::addColumn<bool>("remoteReset");
    QTest::addColumn<int>("described");
    QTest::newRow("on, no reset") << true << false << 16;
    QTest::newRow("off") << false << false << 0;
    QTest::newRow("off, reset allowed") << false << true << 0;
}

void TestRemotePayloads::discoveryOffOrWithoutResetRemoves()
{
    QFETCH(bool, discovery);
    QFETCH(bool, remoteReset);
    QFETCH(int, described);
    // The "ha" prefix is passed in, which shows that the discovery prefix is a parameter and not a
    // fixed value.
    const QList<MqttMessage> all = discoveryMessages(Topics, QStringLiteral("ha"), Device, true, true);
    const QList<MqttMessage> now = discoveryMessages(Topics, QStringLiteral("ha"), Device, discovery, remoteReset);
    // The same topics, so that whatever was described before gets its empty payload.
    QCOMPARE(now.size(), all.size());
    int withPayload = 0;
    for (int i = 0; i < now.size(); ++i) {
        QCOMPARE(now[i].topic, all[i].topic);
        QVERIFY(now[i].retain);
        if (!now[i].payload.isEmpty())
            ++withPayload;
        else if (now[i].topic.contains(QLatin1String("/button/")))
            QVERIFY(!remoteReset || !discovery);
    }
    // 16 is everything except the button; with discovery off every payload is empty, even when
    // reset is allowed.
    QCOMPARE(withPayload, described);
}

void TestRemotePayloads::nodeIdKeepsTopicsApart()
{
    const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]+$"));
    // Pairs that differ only where '/' and '_' sit, and names in Cyrillic, must still give
    // different ids that use only the allowed characters.
    const QStringList topics{QStringLiteral("incumon/shed-incumon"), QStringLiteral("incumon_shed-incumon"),
                             QStringLiteral("incumon/сарай"), QStringLiteral("incumon/амбар"),
                             QStringLiteral("plain_id")};
    QSet<QString> ids;
    for (const QString &topic : topics) {
        const QString id = discoveryNodeId(topic);
        QVERIFY2(allowed.match(id).hasMatch(), qPrintable(id));
        ids.insert(id);
    }
    QCOMPARE(ids.size(), topics.size());
    // An id that is already valid passes through unchanged.
    QCOMPARE(discoveryNodeId(QStringLiteral("plain_id")), QStringLiteral("plain_id"));
    // The same topic always gives the same id, so published configs keep their identity across
    // restarts.
    QCOMPARE(discoveryNodeId(QStringLiteral("incumon/сарай")), discoveryNodeId(QStringLiteral("incumon/сарай")));
}

QTEST_GUILESS_MAIN(TestRemotePayloads)
#include "tst_remote_payloads.moc"
