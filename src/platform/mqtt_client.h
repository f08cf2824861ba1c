#pragma once

#include "platform/mqtt_connection.h"

#include <QObject>
#include <QSet>

#include <chrono>
#include <optional>

class QThread;

// The program's MQTT client, used from the user-interface thread: every call
// returns at once. The connection itself (MqttConnection on libmosquitto) runs
// in a thread of its own, because libmosquitto looks host names up while it
// connects and a lookup may take many seconds.
//
// start() with other options ends the running connection cleanly first, and
// only then connects anew, so the old "offline" can never land after the new
// "online". Messages and subscriptions given in between are kept for the new
// connection. Reports come back as signals in the caller's thread.
class MqttClient : public QObject
{
    Q_OBJECT
public:
    // How long the program's end waits for the goodbye to leave.
    static constexpr std::chrono::milliseconds EndingWait{1500};

    explicit MqttClient(QObject *parent = nullptr);
    // Ends the connection as shutdown(0) would.
    ~MqttClient() override;

    // Connects (again) with these options.
    void start(const MqttClientOptions &options);
    // Ends the connection cleanly; returns at once.
    void stop();
    // Ends the connection cleanly and waits at most `wait` for the goodbye to
    // leave: for the end of the program. A connection still looking up its
    // host after that is abandoned to the ending process.
    void shutdown(std::chrono::milliseconds wait = EndingWait);
    // Started and not stopped since.
    bool isStarted() const { return m_started; }

public slots:
    void publish(const MqttMessage &message);
    void setSubscribed(const QString &topic, bool subscribed);

signals:
    void connected(const BrokerReport &report);
    void failed(const BrokerReport &report, int nextAttemptSeconds);
    void messageArrived(const QString &topic, const QByteArray &payload, bool retained);
    void messagesDropped(int count);

private:
    void launch(const MqttClientOptions &options);
    void retire();
    void onRetired(quint64 number);

    QThread *m_thread = nullptr;           // the running connection's thread
    MqttConnection *m_connection = nullptr; // lives in m_thread
    QThread *m_retiring = nullptr;          // a connection saying goodbye
    quint64 m_launched = 0;                 // threads started so far
    quint64 m_threadNumber = 0;
    quint64 m_retiringNumber = 0;
    std::optional<MqttClientOptions> m_next; // to start once m_retiring has ended
    OutboundQueue m_held;                   // published while the next connection waits
    QSet<QString> m_subscriptions;
    bool m_started = false;
};
