/*
 * Tests RemoteAlertDialog, which edits MqttSettings: the dialog is built from settings and a
 * default topic, and its child widgets are found by object name through PartOf. The tests type
 * into those widgets, click buttons, and read settings() and labels back. Validation is checked by
 * clicking ButtonYes with values that cannot work and then reading LabelProblem. The connection
 * trial runs against a local Broker started for that test. Its outcome label is compared with the
 * expected text, and a Subscriber to "#" followed by a published marker shows that the trial left
 * nothing kept on the broker.
 */
#include "mqtt_broker.h"
#include "test_support.h"
#include "ui/remote_alert_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

using namespace testbroker;
using testsupport::PartOf;

// The dialog "Удалённое оповещение (MQTT)": its fields, the secret, what it
// refuses, and the trial of the connection against a real broker.
class TestRemoteAlertDialog : public QObject
{
    Q_OBJECT
private slots:
    void fieldsHoldTheSettings();
    void passwordIsNeverShown();
    void refusesSettingsThatCannotWork_data();
    void refusesSettingsThatCannotWork();
    void tlsFollowsTheUsualPort();
    void warnsWhatRemoteResetAllows();
    void trialSaysWhatHappened_data();
    void trialSaysWhatHappened();
};

namespace {

const QString DefaultTopic = QStringLiteral("incumon/shed-incumon");

// Almost every field differs from the defaults, so a field the dialog drops or swaps shows up in
// the comparison.
MqttSettings someSettings()
{
    MqttSettings s;
    s.enabled = true;
    s.host = QStringLiteral("broker.lan");
    s.port = 8883;
    s.tls = true;
    s.caFile = QString();
    s.user = QStringLiteral("keeper");
    s.password = QStringLiteral("hatch-21-days");
    s.topic = QStringLiteral("farm/shed");
    s.discovery = false;
    s.discoveryPrefix = QStringLiteral("ha");
    s.remoteReset = true;
    return s;
}

} // namespace

void TestRemoteAlertDialog::fieldsHoldTheSettings()
{
    const MqttSettings s = someSettings();
    RemoteAlertDialog dialog(s, DefaultTopic);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Удалённое оповещение (MQTT)"));
    // settings() must give back exactly what was passed in, the empty caFile included.
    QCOMPARE(dialog.settings(), s);
    // Absent settings: off, with the defaults of the section.
    RemoteAlertDialog fresh(MqttSettings{}, DefaultTopic);
    // Default settings must come back unchanged, and the default topic appears only as placeholder
    // text, not as the topic itself.
    QCOMPARE(fresh.settings(), MqttSettings{});
    QCOMPARE(PartOf<QLineEdit>(fresh, "EditTopic")->placeholderText(), DefaultTopic);
}

void TestRemoteAlertDialog::passwordIsNeverShown()
{
    const MqttSettings s = someSettings();
    RemoteAlertDialog dialog(s, DefaultTopic);
    dialog.show();
    QLineEdit *password = PartOf<QLineEdit>(dialog, "EditPassword");
    QVERIFY(password);
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    // displayText is the masked form, so it must differ from the secret.
    QVERIFY(password->displayText() != s.password);
    // Nowhere else either, not even after a refused "Да".
    PartOf<QLineEdit>(dialog, "EditHost")->clear();
    dialog.accept();
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        QVERIFY2(!label->text().contains(s.password), qPrintable(label->objectName()));
    for (const QLineEdit *edit : dialog.findChildren<QLineEdit *>()) {
        if (edit != password)
            QVERIFY2(!edit->displayText().contains(s.password), qPrintable(edit->objectName()));
    }
}

void TestRemoteAlertDialog::refusesSettingsThatCannotWork_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no host") << "EditHost" << "" << "Не указан адрес брокера MQTT.";
    QTest::newRow("wildcard topic") << "EditTopic" << "farm/+/shed" << "не может содержать «#» или «+»";
    QTest::newRow("no prefix") << "EditDiscoveryPrefix" << "" << "Не указан префикс обнаружения";
}

void TestRemoteAlertDialog::refusesSettingsThatCannotWork()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, reason);
    MqttSettings s = someSettings();
    // Discovery is switched on, so the check on the discovery prefix applies.
    s.discovery = true;
    RemoteAlertDialog dialog(s, DefaultTopic);
    dialog.show();
    // field names an edit by its object name; those names are ASCII, so toLatin1 passes them
    // through.
    PartOf<QLineEdit>(dialog, field.toLatin1().constData())->setText(text);
    QTest::mouseClick(PartOf<QPushButton>(dialog, "ButtonYes"), Qt::LeftButton);
    // A refused Yes keeps the dialog open, with its result left at Rejected.
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QLabel *problem = PartOf<QLabel>(dialog, "LabelProblem");
    QVERIFY(problem->isVisible());
    QVERIFY2(problem->text().contains(reason), qPrintable(problem->text()));

    // Switched off, the same values may be kept for later.
    PartOf<QCheckBox>(dialog, "CheckEnabled")->setChecked(false);
    QTest::mouseClick(PartOf<QPushButton>(dialog, "ButtonYes"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestRemoteAlertDialog::tlsFollowsTheUsualPort()
{
    RemoteAlertDialog dialog(MqttSettings{}, DefaultTopic);
    QCheckBox *tls = PartOf<QCheckBox>(dialog, "CheckTls");
    QSpinBox *port = PartOf<QSpinBox>(dialog, "SpinPort");
    QCOMPARE(port->value(), 1883);
    // Switching TLS moves the port between 1883 and 8883 only while it holds the other usual port;
    // a port of 2883 is left as it is.
    tls->setChecked(true);
    QCOMPARE(port->value(), 8883);
    tls->setChecked(false);
    QCOMPARE(port->value(), 1883);
    port->setValue(2883);
    tls->setChecked(true);
    QCOMPARE(port->value(), 2883);
    QCOMPARE(port->minimum(), 1);
    QCOMPARE(port->maximum(), 65535);
}

void TestRemoteAlertDialog::warnsWhatRemoteResetAllows()
{
    RemoteAlertDialog dialog(MqttSettings{}, DefaultTopic);
    dialog.show();
    QLabel *warning = PartOf<QLabel>(dialog, "LabelResetWarning");
    // Remote reset is off by default, yet the warning is visible.
    QVERIFY(!PartOf<QCheckBox>(dialog, "CheckRemoteReset")->isChecked());
    QVERIFY(warning->isVisible());
    QVERIFY2(warning->text().contains(QStringLiteral("сбросить тревогу сможет любой")), qPrintable(warning->text()));
    // The warning names the command topic, built from the default topic while the edit is empty
    // and from the typed topic once there is one.
    QVERIFY(warning->text().contains(DefaultTopic + QStringLiteral("/command")));
    PartOf<QLineEdit>(dialog, "EditTopic")->setText(QStringLiteral("farm/shed"));
    QVERIFY(warning->text().contains(QStringLiteral("«farm/shed/command»")));
}

void TestRemoteAlertDialog::trialSaysWhatHappened_data()
{
    QTest::addColumn<QString>("case_");
    QTest::addColumn<QString>("said");
    QTest::newRow("connected") << "right" << "Подключено к брокеру MQTT 127.0.0.1:%1.";
    QTest::newRow("wrong password") << "wrong" << "Брокер MQTT 127.0.0.1:%1 не принял имя пользователя или пароль.";
    QTest::newRow("nothing there") << "closed" << "Брокер MQTT 127.0.0.1:%1 отказал в подключении.";
}

void TestRemoteAlertDialog::trialSaysWhatHappened()
{
    QFETCH(QString, case_);
    QFETCH(QString, said);
    Broker broker({true, false});
    QVERIFY(broker.start());
    MqttSettings s;
    s.host = Loopback;
    // freePort gives a port where nothing listens, so the connection is refused.
    s.port = case_ == QLatin1String("closed") ? freePort() : broker.port();
    s.user = User;
    s.password = case_ == QLatin1String("wrong") ? QStringLiteral("hatch-20-days") : Password;
    RemoteAlertDialog dialog(s, DefaultTopic);
    dialog.show();
    QPushButton *tryButton = PartOf<QPushButton>(dialog, "ButtonTry");
    QLabel *result = PartOf<QLabel>(dialog, "LabelTrialResult");
    QTest::mouseClick(tryButton, Qt::LeftButton);
    // The dialog does not wait: it says it is trying, and stays usable.
    QVERIFY(!tryButton->isEnabled());
    QVERIFY(result->text().startsWith(QStringLiteral("Подключение к брокеру MQTT")));
    QTRY_VERIFY(tryButton->isEnabled());
    // said holds %1, which is filled with the port actually used.
    QCOMPARE(result->text(), said.arg(s.port));
    // The trial left nothing on the broker: no availability of the monitor's.
    // What the broker keeps comes right after the subscription, so before a
    // marker sent after it.
    Subscriber watcher(broker, {QStringLiteral("#")}, true);
    // The marker must be published only after the subscription stands, or the ordering check below
    // proves nothing.
    QTRY_VERIFY(watcher.subscribed());
    // The watcher user publishes a marker with mosquitto_pub; run reports whether the publish
    // succeeded.
    QVERIFY(run(QStringLiteral("mosquitto_pub"), {QStringLiteral("-h"), Loopback, QStringLiteral("-p"),
                                                  QString::number(broker.port()), QStringLiteral("-u"), WatcherUser,
                                                  QStringLiteral("-P"), WatcherPassword, QStringLiteral("-t"),
                                                  QStringLiteral("marker"), QStringLiteral("-m"), QStringLiteral("m")}));
    QTRY_VERIFY(!watcher.received().isEmpty());
    // Anything the trial left kept on the broker would arrive before the marker, so the first
    // message received must be the marker.
    QCOMPARE(watcher.received().first().topic, QStringLiteral("marker"));
}

QTEST_MAIN(TestRemoteAlertDialog)
#include "tst_remote_alert_dialog.moc"
