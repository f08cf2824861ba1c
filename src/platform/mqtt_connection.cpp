/*
 * Drives one libmosquitto client inside the thread it lives in, without libmosquitto's own loop
 * thread. Socket notifiers call the read and write steps, a one-second timer calls the misc step,
 * and every result passes through check(). attempt() builds a fresh handle from m_options and
 * starts an asynchronous connect. The connect callback moves to Connected, announces availability,
 * resubscribes and drains the outbox. Any failure goes through fail(), which closes the handle,
 * puts unacknowledged messages back and either goes Idle or schedules attempt() after a backoff.
 * finish() sends what is waiting and the offline notice, disconnects within FarewellDeadline and
 * emits finished.
 */
#include "mqtt_connection.h"

#include "core/remote_payloads.h"

#include <QFile>
#include <QSocketNotifier>

#include <mosquitto.h>
#include <poll.h>

#include <cerrno>
#include <cstring>

// Maps a libmosquitto result to the outcome shown to the user. TLS results become
// CertificateNotTrusted only when the last logged error carries one of the two phrases, otherwise
// TlsFailed. For errno failures systemError decides: ECONNREFUSED is Refused, ECONNRESET or EPIPE
// is ConnectionLost, and anything else is NetworkError. Results not listed, success included, also
// come out as NetworkError.
BrokerOutcome outcomeOfMosquittoResult(int result, int systemError, const QString &loggedError)
{
    switch (result) {
    case MOSQ_ERR_EAI:
    case MOSQ_ERR_LOOKUP:
        return BrokerOutcome::HostNotFound;
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_TLS_HANDSHAKE:
        // OpenSSL's words for a chain that does not lead to a trusted
        // authority and for a certificate made out to another name.
        return loggedError.contains(QLatin1String("certificate verify failed"))
                || loggedError.contains(QLatin1String("hostname mismatch"))
            ? BrokerOutcome::CertificateNotTrusted
            : BrokerOutcome::TlsFailed;
    case MOSQ_ERR_CONN_REFUSED:
        return BrokerOutcome::Refused;
    case MOSQ_ERR_AUTH:
        return BrokerOutcome::BadCredentials;
    case MOSQ_ERR_CONN_LOST:
    case MOSQ_ERR_KEEPALIVE:
        return BrokerOutcome::ConnectionLost;
    case MOSQ_ERR_ERRNO:
        if (systemError == ECONNREFUSED)
            return BrokerOutcome::Refused;
        if (systemError == ECONNRESET || systemError == EPIPE)
            return BrokerOutcome::ConnectionLost;
        return BrokerOutcome::NetworkError;
    default:
        return BrokerOutcome::NetworkError;
    }
}

namespace {

// The broker's reasons for turning a client away, other than the login.
QString connackReason(int code)
{
    // onConnectCallback turns codes 4 and 5 into BadCredentials before they reach this. Any code
    // without its own text is shown by number.
    switch (code) {
    case 1:
        return QStringLiteral("брокер не поддерживает версию протокола MQTT 3.1.1");
    case 2:
        return QStringLiteral("брокер не принял идентификатор клиента");
    case 3:
        return QStringLiteral("служба брокера сейчас недоступна");
    default:
        return QStringLiteral("код ответа %1").arg(code);
    }
}

// Results of mosquitto_publish that say the message itself cannot go, as
// opposed to the connection failing under it.
bool refusesMessage(int result)
{
    // A message refused this way is discarded by sendWaiting() rather than kept for the next
    // connection.
    switch (result) {
    case MOSQ_ERR_INVAL:
    case MOSQ_ERR_PAYLOAD_SIZE:
    case MOSQ_ERR_MALFORMED_UTF8:
    case MOSQ_ERR_OVERSIZE_PACKET:
    case MOSQ_ERR_QOS_NOT_SUPPORTED:
    case MOSQ_ERR_RETAIN_NOT_SUPPORTED:
        return true;
    default:
        return false;
    }
}

QString detailOf(int result, int systemError, const QString &loggedError)
{
    // Gives detail text only where the outcome alone says too little: the logged TLS error, or the
    // system's or libmosquitto's error text for NetworkError. Other outcomes carry none.
    switch (outcomeOfMosquittoResult(result, systemError, loggedError)) {
    case BrokerOutcome::TlsFailed:
        return loggedError;
    case BrokerOutcome::NetworkError:
        return result == MOSQ_ERR_ERRNO ? QString::fromLocal8Bit(std::strerror(systemError))
                                        : QString::fromUtf8(mosquitto_strerror(result));
    default:
        return {};
    }
}

} // namespace

MqttConnection::MqttConnection(QObject *parent) : QObject(parent)
{
    // onTick runs mosquitto_loop_misc every second, which keeps up the keep-alive pings.
    m_tick.setInterval(std::chrono::seconds(1));
    connect(&m_tick, &QTimer::timeout, this, &MqttConnection::onTick);
    m_answerDeadline.setSingleShot(true);
    // A connect that gets no answer within BrokerAnswerDeadline fails as NoAnswer.
    m_answerDeadline.setInterval(BrokerAnswerDeadline);
    connect(&m_answerDeadline, &QTimer::timeout, this, &MqttConnection::onAnswerDeadline);
    m_retry.setSingleShot(true);
    // The retry timer leads straight back to attempt(), which builds a new handle.
    connect(&m_retry, &QTimer::timeout, this, &MqttConnection::attempt);
}

MqttConnection::~MqttConnection()
{
    closeHandle();
}

void MqttConnection::start(const MqttClientOptions &options)
{
    m_options = options;
    // Trimmed so that stray spaces reach neither the name lookup nor the reports.
    m_options.host = m_options.host.trimmed();
    // Every start() restarts the backoff, so new options begin again with the first wait.
    m_backoff.reset();
    attempt();
}

void MqttConnection::publish(const MqttMessage &message)
{
    m_outbox.push(message);
    // Sent only while connected; otherwise the message waits in the outbox until the connect
    // callback sends it.
    if (m_phase == Phase::Connected) {
        sendWaiting();
        updateWriteInterest();
    }
    // Any messages the outbox dropped are reported after each push.
    if (const int dropped = m_outbox.takeDropped())
        emit messagesDropped(dropped);
}

void MqttConnection::setSubscribed(const QString &topic, bool subscribed)
{
    // A repeated request changes nothing and sends nothing.
    if (subscribed == m_subscriptions.contains(topic))
        return;
    if (subscribed)
        m_subscriptions.insert(topic);
    else
        m_subscriptions.remove(topic);
    // While not connected, only the set changes; the connect callback subscribes to everything in
    // it.
    if (m_phase != Phase::Connected)
        return;
    const QByteArray name = topic.toUtf8();
    const int result = subscribed ? mosquitto_subscribe(m_handle, nullptr, name.constData(), 1)
                                  : mosquitto_unsubscribe(m_handle, nullptr, name.constData());
    // MOSQ_ERR_NO_CONN is taken as success, because the set already holds the change and the next
    // connect applies it.
    check(result == MOSQ_ERR_NO_CONN ? MOSQ_ERR_SUCCESS : result);
}

void MqttConnection::finish()
{
    m_retry.stop();
    if (m_phase == Phase::Connected) {
        QElapsedTimer clock;
        clock.start();
        // Sends everything still waiting, without the MaxInFlight limit, and stops at the first
        // error.
        while (const MqttMessage *m = m_outbox.nextWaiting()) {
            int id = 0;
            const QByteArray topic = m->topic.toUtf8();
            if (mosquitto_publish(m_handle, &id, topic.constData(), static_cast<int>(m->payload.size()),
                                  m->payload.constData(), 1, m->retain)
                != MOSQ_ERR_SUCCESS)
                break;
            m_outbox.markSent(id);
        }
        // The retained offline notice is published by hand, because after a clean DISCONNECT the
        // broker discards the will.
        if (!m_options.availabilityTopic.isEmpty()) {
            const QByteArray topic = m_options.availabilityTopic.toUtf8();
            mosquitto_publish(m_handle, nullptr, topic.constData(), static_cast<int>(AvailabilityOffline.size()),
                              AvailabilityOffline.constData(), 1, true);
        }
        mosquitto_disconnect(m_handle);
        // libmosquitto closes the socket once the DISCONNECT is written.
        while (mosquitto_socket(m_handle) != -1 && mosquitto_want_write(m_handle)) {
            // One FarewellDeadline covers the whole of finish(), timed from its start. Once
            // nothing is left, the loop stops even if data remains unwritten.
            const qint64 left = FarewellDeadline.count() - clock.elapsed();
            if (left <= 0)
                break;
            pollfd socket{mosquitto_socket(m_handle), POLLOUT, 0};
            // A poll interrupted by a signal (EINTR) goes on to the write step anyway.
            if (::poll(&socket, 1, static_cast<int>(left)) < 0 && errno != EINTR)
                break;
            if (mosquitto_loop_write(m_handle, 1) != MOSQ_ERR_SUCCESS)
                break;
        }
    }
    // Reached in every phase, so finished is emitted even without a connection; this is what lets
    // MqttClient's thread quit.
    closeHandle();
    m_phase = Phase::Idle;
    emit finished();
}

void MqttConnection::attempt()
{
    // Every attempt starts from a new handle, and the failure and error state of the previous
    // attempt is cleared so check() does not report it again.
    closeHandle();
    m_callbackFailure.reset();
    m_lastLoggedError.clear();
    m_lastErrno = 0;

    const QByteArray clientId = m_options.clientId.toUtf8();
    // this is the userdata that each static callback casts back. The session is a clean one.
    m_handle = mosquitto_new(clientId.constData(), true, this);
    if (!m_handle) {
        fail(report(BrokerOutcome::NetworkError, QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    mosquitto_int_option(m_handle, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // Small packets at once: with Nagle's rule an alarm could wait for the
    // acknowledgement of the packet before it (tens of milliseconds a hop).
    mosquitto_int_option(m_handle, MOSQ_OPT_TCP_NODELAY, 1);
    // The queue keeps the window; libmosquitto must not hold messages back on its own.
    mosquitto_max_inflight_messages_set(m_handle, 0);
    mosquitto_connect_callback_set(m_handle, &MqttConnection::onConnectCallback);
    mosquitto_disconnect_callback_set(m_handle, &MqttConnection::onDisconnectCallback);
    mosquitto_publish_callback_set(m_handle, &MqttConnection::onPublishCallback);
    mosquitto_message_callback_set(m_handle, &MqttConnection::onMessageCallback);
    mosquitto_log_callback_set(m_handle, &MqttConnection::onLogCallback);
    if (!m_options.availabilityTopic.isEmpty()) {
        const QByteArray topic = m_options.availabilityTopic.toUtf8();
        // If the connection drops without a DISCONNECT, the broker publishes this retained offline
        // notice on the availability topic.
        mosquitto_will_set(m_handle, topic.constData(), static_cast<int>(AvailabilityOffline.size()),
                           AvailabilityOffline.constData(), 1, true);
    }
    if (!m_options.user.isEmpty()) {
        const QByteArray user = m_options.user.toUtf8();
        const QByteArray password = m_options.password.toUtf8();
        // An empty password is passed as null, so only the user name is sent.
        mosquitto_username_pw_set(m_handle, user.constData(),
                                  m_options.password.isEmpty() ? nullptr : password.constData());
    }
    if (m_options.tls) {
        if (m_options.caFile.isEmpty()) {
            // With no CA file, the system's certificate store verifies the broker.
            mosquitto_int_option(m_handle, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        } else {
            const QByteArray caFile = QFile::encodeName(m_options.caFile);
            if (mosquitto_tls_set(m_handle, caFile.constData(), nullptr, nullptr, nullptr, nullptr)
                != MOSQ_ERR_SUCCESS) {
                fail(report(BrokerOutcome::TlsFailed,
                            QStringLiteral("файл сертификата «%1» не читается").arg(m_options.caFile)));
                return;
            }
        }
    }

    m_phase = Phase::Connecting;
    // Started before the lookup, so the time the lookup takes counts toward the deadline. A
    // timeout that passed during the lookup fires as soon as the event loop runs again.
    m_answerDeadline.start();
    const QByteArray host = m_options.host.toUtf8();
    // Cleared so that m_lastErrno reflects only this call.
    errno = 0;
    // The name lookup inside may take long: this thread waits, the window does not.
    const int result = mosquitto_connect_async(m_handle, host.constData(), m_options.port, KeepAliveSeconds);
    m_lastErrno = errno;
    if (result != MOSQ_ERR_SUCCESS) {
        fail(report(outcomeOfMosquittoResult(result, m_lastErrno, m_lastLoggedError),
                    detailOf(result, m_lastErrno, m_lastLoggedError)));
        return;
    }
    // The socket exists once connect_async has succeeded; the notifiers watch it until
    // closeHandle().
    const int socket = mosquitto_socket(m_handle);
    m_readNotifier = new QSocketNotifier(socket, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &MqttConnection::onReadable);
    m_writeNotifier = new QSocketNotifier(socket, QSocketNotifier::Write, this);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &MqttConnection::onWritable);
    // Write interest is on only while libmosquitto has data to write, so the notifier does not
    // fire over and over on an idle writable socket.
    updateWriteInterest();
    m_tick.start();
}

void MqttConnection::onReadable()
{
    if (m_handle)
        check(mosquitto_loop_read(m_handle, 1));
}

void MqttConnection::onWritable()
{
    if (m_handle)
        check(mosquitto_loop_write(m_handle, 1));
}

void MqttConnection::onTick()
{
    if (m_handle)
        check(mosquitto_loop_misc(m_handle));
}

void MqttConnection::onAnswerDeadline()
{
    // Only a connect still waiting for its answer fails; in any other phase a late timeout does
    // nothing.
    if (m_phase == Phase::Connecting)
        fail(report(BrokerOutcome::NoAnswer));
}

void MqttConnection::check(int result)
{
    if (!m_handle)
        return;
    const bool socketOpen = mosquitto_socket(m_handle) != -1;
    // Success needs all three: a success result, an open socket and no failure recorded by a
    // callback. Then the outbox drains and write interest is updated.
    if (result == MOSQ_ERR_SUCCESS && socketOpen && !m_callbackFailure) {
        sendWaiting();
        updateWriteInterest();
        return;
    }
    // A failure recorded by the connect callback wins over the loop's result, since it carries the
    // broker's reason. A success result with a closed socket counts as ConnectionLost.
    if (m_callbackFailure) {
        fail(*m_callbackFailure);
    } else if (result != MOSQ_ERR_SUCCESS) {
        fail(report(outcomeOfMosquittoResult(result, m_lastErrno, m_lastLoggedError),
                    detailOf(result, m_lastErrno, m_lastLoggedError)));
    } else {
        fail(report(BrokerOutcome::ConnectionLost));
    }
}

void MqttConnection::fail(BrokerReport failure)
{
    closeHandle();
    // Unacknowledged messages go back to waiting, so the next connection sends them again.
    m_outbox.requeueInFlight();
    // With retry off, a failure ends the connection, and -1 as the next attempt says that no retry
    // comes.
    if (!m_options.retry) {
        m_phase = Phase::Idle;
        emit failed(failure, -1);
        return;
    }
    // The backoff chooses the wait from the outcome; the same seconds go to the timer and to the
    // signal.
    const std::chrono::seconds wait = m_backoff.next(failure.outcome);
    m_phase = Phase::Waiting;
    m_retry.start(wait);
    emit failed(failure, static_cast<int>(wait.count()));
}

void MqttConnection::sendWaiting()
{
    // At most MaxInFlight messages are unacknowledged at once. onPublishCallback acknowledges
    // them, and the check() after the next loop call sends more.
    while (m_phase == Phase::Connected && m_outbox.inFlight() < MaxInFlight) {
        const MqttMessage *m = m_outbox.nextWaiting();
        if (!m)
            break;
        int id = 0;
        const QByteArray topic = m->topic.toUtf8();
        const int result = mosquitto_publish(m_handle, &id, topic.constData(), static_cast<int>(m->payload.size()),
                                             m->payload.constData(), 1, m->retain);
        if (result == MOSQ_ERR_SUCCESS) {
            m_outbox.markSent(id);
        } else if (refusesMessage(result)) {
            m_outbox.discardNextWaiting(); // no broker would take it
        } else {
            // The connection broke under it: the message waits for the next
            // one, and the break shows at the next call into libmosquitto
            // (not here: this may run inside one of its callbacks).
            break;
        }
    }
    if (const int dropped = m_outbox.takeDropped())
        emit messagesDropped(dropped);
}

void MqttConnection::updateWriteInterest()
{
    // Disabled when the handle is gone or libmosquitto has nothing to write.
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(m_handle && mosquitto_want_write(m_handle));
}

void MqttConnection::closeHandle()
{
    // The notifiers go first: the socket they watch closes with the handle.
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    // Stopping the timers here keeps a failure or finish() from being followed by a loop step or a
    // NoAnswer.
    m_tick.stop();
    m_answerDeadline.stop();
    if (m_handle) {
        mosquitto_destroy(m_handle);
        m_handle = nullptr;
    }
}

BrokerReport MqttConnection::report(BrokerOutcome outcome, const QString &detail) const
{
    return BrokerReport{outcome, m_options.host, m_options.port, detail};
}

void MqttConnection::onConnectCallback(mosquitto *, void *self, int code)
{
    auto *c = static_cast<MqttConnection *>(self);
    if (code != 0) {
        // Codes 4 and 5 are a login refusal; connackReason() words the others. The failure is only
        // recorded here and acted on by check() once the loop call returns.
        const bool login = code == 4 || code == 5;
        c->m_callbackFailure = c->report(login ? BrokerOutcome::BadCredentials : BrokerOutcome::Refused,
                                         login ? QString() : connackReason(code));
        return;
    }
    // A success resets the backoff, so the next failure waits the shortest time again.
    c->m_phase = Phase::Connected;
    c->m_answerDeadline.stop();
    c->m_backoff.reset();
    if (!c->m_options.availabilityTopic.isEmpty()) {
        const QByteArray topic = c->m_options.availabilityTopic.toUtf8();
        // The retained online notice replaces the retained offline one left by the will or the
        // farewell.
        mosquitto_publish(c->m_handle, nullptr, topic.constData(), static_cast<int>(AvailabilityOnline.size()),
                          AvailabilityOnline.constData(), 1, true);
    }
    // The session is clean, so every subscription is renewed, each at QoS 1.
    for (const QString &topic : std::as_const(c->m_subscriptions))
        mosquitto_subscribe(c->m_handle, nullptr, topic.toUtf8().constData(), 1);
    c->sendWaiting();
    emit c->connected(c->report(BrokerOutcome::Connected));
}

void MqttConnection::onDisconnectCallback(mosquitto *, void *self, int)
{
    // The system's reason is still in errno here; the caller's errno may not be.
    static_cast<MqttConnection *>(self)->m_lastErrno = errno;
}

void MqttConnection::onPublishCallback(mosquitto *, void *self, int id)
{
    // Frees a slot in the in-flight window; the check() after the loop call sends more.
    static_cast<MqttConnection *>(self)->m_outbox.acknowledged(id);
}

void MqttConnection::onMessageCallback(mosquitto *, void *self, const mosquitto_message *message)
{
    auto *c = static_cast<MqttConnection *>(self);
    // The QByteArray constructor copies the payload, so the signal does not depend on
    // libmosquitto's message after the callback.
    emit c->messageArrived(QString::fromUtf8(message->topic),
                           QByteArray(static_cast<const char *>(message->payload), message->payloadlen),
                           message->retain);
}

void MqttConnection::onLogCallback(mosquitto *, void *self, int level, const char *text)
{
    // Only errors and warnings are kept, and only the latest one. outcomeOfMosquittoResult() reads
    // it for TLS failures, and attempt() clears it.
    if (level & (MOSQ_LOG_ERR | MOSQ_LOG_WARNING))
        static_cast<MqttConnection *>(self)->m_lastLoggedError = QString::fromUtf8(text);
}
