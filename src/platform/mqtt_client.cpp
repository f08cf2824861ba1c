/*
 * Runs one MqttConnection at a time on its own QThread and talks to it only through queued calls.
 * start() with a live connection retires it: its signals are cut, finish() is queued, and the new
 * options wait in m_next. When that thread's finished signal reaches onRetired(), the thread is
 * deleted and the next connection is launched. Subscriptions are kept here and replayed on each
 * launch. Messages published while m_next waits are held in m_held.
 */
#include "mqtt_client.h"

#include <QDeadlineTimer>
#include <QThread>

#include <mosquitto.h>

#include <mutex>

MqttClient::MqttClient(QObject *parent) : QObject(parent)
{
    static std::once_flag libraryReady;
    // mosquitto_lib_init runs once per process, however many clients are made.
    std::call_once(libraryReady, [] { mosquitto_lib_init(); });
    qRegisterMetaType<BrokerReport>();
}

MqttClient::~MqttClient()
{
    // With a zero wait, a retiring thread that is still running is left to delete itself when it
    // ends.
    shutdown(std::chrono::milliseconds(0));
}

void MqttClient::start(const MqttClientOptions &options)
{
    m_started = true;
    if (m_connection) {
        m_next = options;
        retire();
    } else if (m_retiring) {
        m_next = options;
    } else {
        launch(options);
    }
}

void MqttClient::stop()
{
    m_started = false;
    m_next.reset();
    // Messages held for the cancelled launch are thrown away.
    m_held.takeWaiting();
    if (m_connection)
        retire();
}

void MqttClient::shutdown(std::chrono::milliseconds wait)
{
    stop();
    if (!m_retiring)
        return;
    // wait() returns true only when the thread ended within the time; only then is the thread
    // deleted here.
    if (m_retiring->wait(QDeadlineTimer(wait))) {
        delete m_retiring;
    } else {
        // Still busy (a host name lookup cannot be interrupted): the thread
        // says goodbye and cleans up by itself when it can; the process may end first.
        connect(m_retiring, &QThread::finished, m_retiring, &QObject::deleteLater);
    }
    m_retiring = nullptr;
}

void MqttClient::publish(const MqttMessage &message)
{
    if (m_connection) {
        MqttConnection *c = m_connection;
        QMetaObject::invokeMethod(c, [c, message] { c->publish(message); }, Qt::QueuedConnection);
    } else if (m_next) {
        // With no connection and nothing about to launch, the message is dropped.
        m_held.push(message);
    }
}

void MqttClient::setSubscribed(const QString &topic, bool subscribed)
{
    if (subscribed)
        m_subscriptions.insert(topic);
    else
        m_subscriptions.remove(topic);
    if (m_connection) {
        MqttConnection *c = m_connection;
        // Queued, so the change runs in the connection's thread after any earlier queued call.
        QMetaObject::invokeMethod(c, [c, topic, subscribed] { c->setSubscribed(topic, subscribed); },
                                  Qt::QueuedConnection);
    }
}

void MqttClient::launch(const MqttClientOptions &options)
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("mqtt"));
    m_connection = new MqttConnection;
    m_connection->moveToThread(m_thread);
    connect(m_connection, &MqttConnection::connected, this, &MqttClient::connected);
    connect(m_connection, &MqttConnection::failed, this, &MqttClient::failed);
    connect(m_connection, &MqttConnection::messageArrived, this, &MqttClient::messageArrived);
    connect(m_connection, &MqttConnection::messagesDropped, this, &MqttClient::messagesDropped);
    // A direct connection, so the connection's thread quits its event loop as soon as finish()
    // emits finished, without a round trip through this thread.
    connect(m_connection, &MqttConnection::finished, m_thread, &QThread::quit, Qt::DirectConnection);
    connect(m_thread, &QThread::finished, m_connection, &QObject::deleteLater);
    // Told by number, not by pointer: the thread may be gone, and its address
    // taken by another, by the time this arrives.
    const quint64 number = ++m_launched;
    m_threadNumber = number;
    connect(m_thread, &QThread::finished, this, [this, number] { onRetired(number); });
    m_thread->start();

    MqttConnection *c = m_connection;
    const QSet<QString> topics = m_subscriptions;
    std::deque<MqttMessage> held = m_held.takeWaiting();
    QMetaObject::invokeMethod(
        c,
        [c, topics, held = std::move(held), options] {
            for (const QString &topic : topics)
                c->setSubscribed(topic, true);
            for (const MqttMessage &message : held)
                c->publish(message);
            c->start(options);
        },
        Qt::QueuedConnection);
}

void MqttClient::retire()
{
    // Its last reports would describe a connection nobody asked for any more.
    disconnect(m_connection, nullptr, this, nullptr);
    MqttConnection *c = m_connection;
    QMetaObject::invokeMethod(c, [c] { c->finish(); }, Qt::QueuedConnection);
    m_retiring = m_thread;
    m_retiringNumber = m_threadNumber;
    m_thread = nullptr;
    m_connection = nullptr;
}

void MqttClient::onRetired(quint64 number)
{
    // A finished signal for a thread that is no longer m_retiring (already deleted by shutdown(),
    // or a different one) is ignored; the numbers tell the threads apart.
    if (!m_retiring || number != m_retiringNumber)
        return;
    // finished is emitted before the thread has fully returned; wait() makes the delete that
    // follows safe.
    m_retiring->wait();
    delete m_retiring;
    m_retiring = nullptr;
    if (m_next) {
        const MqttClientOptions options = *m_next;
        m_next.reset();
        launch(options);
    }
}
