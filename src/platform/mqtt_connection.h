#pragma once

#include "core/broker_outcome.h"
#include "core/mqtt_message.h"
#include "core/mqtt_settings.h"
#include "core/outbound_queue.h"
#include "core/reconnect_backoff.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <optional>

struct mosquitto;
struct mosquitto_message;
class QSocketNotifier;

// How to reach the broker and what to leave there.
struct MqttClientOptions
{
    QString host;
    int port = 1883;
    bool tls = false;
    QString caFile;   // with tls: empty means the system's certificates
    QString user;     // empty: no login
    QString password;
    QString clientId;
    // When set: "online" there (retained) after each connection, "offline" as
    // the will and on a clean end. Empty: nothing of the kind (a trial).
    QString availabilityTopic;
    // False: one attempt only, no reconnecting (the settings dialog's trial).
    bool retry = true;

    // The broker and the login of these settings; the rest as given.
    static MqttClientOptions forBroker(const MqttSettings &settings, const QString &clientId,
                                       const QString &availabilityTopic, bool retry)
    {
        return MqttClientOptions{settings.host.trimmed(), settings.port,     settings.tls,
                                 settings.caFile,         settings.user,     settings.password,
                                 clientId,                availabilityTopic, retry};
    }
};
Q_DECLARE_METATYPE(MqttClientOptions)

// libmosquitto's verdict in the client's terms: the result code of a call,
// the system's errno after it, and the last error libmosquitto logged (OpenSSL
// says there why a handshake failed).
BrokerOutcome outcomeOfMosquittoResult(int result, int systemError, const QString &loggedError);

// One client connection to a broker, driven by the event loop of the thread
// it lives in (see MqttClient, which gives it a thread of its own): the
// socket is watched by notifiers, keep-alive and deadlines by timers. Nothing
// here waits except the name lookup inside libmosquitto's connect, which is
// why it must not live in the user-interface thread.
//
// Each attempt uses a fresh libmosquitto handle. Messages go out from an
// OutboundQueue, at most MaxInFlight unacknowledged at a time; whatever is not
// acknowledged when a connection breaks goes out again on the next one, in
// its order, after the "online" message. Failed attempts are retried with
// growing waits (ReconnectBackoff).
class MqttConnection : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxInFlight = 20;
    static constexpr int KeepAliveSeconds = 30;
    // How long a clean end may take to hand over what waits and say goodbye.
    static constexpr std::chrono::milliseconds FarewellDeadline{1000};

    explicit MqttConnection(QObject *parent = nullptr);
    ~MqttConnection() override;

public slots:
    void start(const MqttClientOptions &options);
    void publish(const MqttMessage &message);
    void setSubscribed(const QString &topic, bool subscribed);
    // Sends what waits (within FarewellDeadline), says "offline", disconnects
    // cleanly, and emits finished().
    void finish();

signals:
    void connected(const BrokerReport &report);
    // nextAttemptSeconds: -1 when no attempt follows.
    void failed(const BrokerReport &report, int nextAttemptSeconds);
    void messageArrived(const QString &topic, const QByteArray &payload, bool retained);
    // Messages the queue had to drop while the broker was away.
    void messagesDropped(int count);
    // finish() is done; the thread may end.
    void finished();

private:
    enum class Phase { Idle, Connecting, Connected, Waiting };

    void attempt();
    void onReadable();
    void onWritable();
    void onTick();
    void onAnswerDeadline();
    // After every call into libmosquitto: a failure ends the connection.
    void check(int result);
    void fail(BrokerReport report);
    void sendWaiting();
    void updateWriteInterest();
    void closeHandle();
    BrokerReport report(BrokerOutcome outcome, const QString &detail = {}) const;

    static void onConnectCallback(mosquitto *, void *self, int code);
    static void onDisconnectCallback(mosquitto *, void *self, int code);
    static void onPublishCallback(mosquitto *, void *self, int id);
    static void onMessageCallback(mosquitto *, void *self, const mosquitto_message *message);
    static void onLogCallback(mosquitto *, void *self, int level, const char *text);

    MqttClientOptions m_options;
    mosquitto *m_handle = nullptr;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    // Children, so that they move to the connection's thread with it.
    QTimer m_tick{this};           // keep-alive and housekeeping, while a socket is open
    QTimer m_answerDeadline{this}; // from the attempt to the broker's acknowledgement
    QTimer m_retry{this};          // the wait before the next attempt
    Phase m_phase = Phase::Idle;
    ReconnectBackoff m_backoff;
    OutboundQueue m_outbox;
    QSet<QString> m_subscriptions;
    // What a callback learnt during the current call into libmosquitto.
    std::optional<BrokerReport> m_callbackFailure;
    int m_lastErrno = 0;
    QString m_lastLoggedError;
};
