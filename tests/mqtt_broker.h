#pragma once

// A real mosquitto broker for the tests, on loopback ports of its own, and a
// subscriber (mosquitto_sub) that records what the broker passes on. Nothing
// here leaves the machine: every address is 127.0.0.1.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <optional>

namespace testbroker {

inline const QString Loopback = QStringLiteral("127.0.0.1");
// The monitor's login and the watching subscriber's.
inline const QString User = QStringLiteral("incubator");
inline const QString Password = QStringLiteral("hatch-21-days");
inline const QString WatcherUser = QStringLiteral("watcher");
inline const QString WatcherPassword = QStringLiteral("eyes-open");

// A loopback port nobody listens on right now.
inline int freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress(Loopback), 0))
        return 0;
    return probe.serverPort();
}

// Runs a program to its end; false when it fails (its output in the log).
inline bool run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning().noquote() << program << arguments.join(QLatin1Char(' ')) << "failed:" << p.readAll();
        return false;
    }
    return true;
}

// Whether something accepts connections on the port.
inline bool listening(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(Loopback), static_cast<quint16>(port));
    return socket.waitForConnected(200);
}

class Broker
{
public:
    struct Options
    {
        bool passwords = false; // a password file: only User and WatcherUser get in
        bool tls = false;       // a second listener with TLS, its certificate made now
    };

    explicit Broker(Options options) : m_options(options) {}
    ~Broker() { kill(); }
    Broker(const Broker &) = delete;
    Broker &operator=(const Broker &) = delete;

    int port() const { return m_port; }
    int tlsPort() const { return m_tlsPort; }
    // The authority that signed the broker's certificate, and one that did not.
    QString caFile() const { return m_dir.filePath(QStringLiteral("ca.crt")); }
    QString strangerCaFile() const { return m_dir.filePath(QStringLiteral("stranger.crt")); }
    QString logText() const { return QString::fromUtf8(m_log); }

    // Writes the files and starts the broker; false (with a warning) on failure.
    bool start()
    {
        if (!m_dir.isValid())
            return false;
        if (m_port == 0) {
            m_port = freePort();
            if (m_options.tls)
                m_tlsPort = freePort();
            if (!writeFiles())
                return false;
        }
        return launch();
    }

    // As a power cut would: no goodbye to anybody.
    void kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
        m_log += m_process.readAll();
    }

private:
    bool writeFiles()
    {
        QStringList config{
            // mosquitto started as root would otherwise become a user that
            // cannot read the test's private folder.
            QStringLiteral("user %1").arg(QString::fromLocal8Bit(getpwuid(geteuid())->pw_name)),
            QStringLiteral("persistence false"),
            QStringLiteral("log_dest stdout"),
            QStringLiteral("log_type all"),
            QStringLiteral("per_listener_settings false"),
            QStringLiteral("listener %1 %2").arg(m_port).arg(Loopback),
        };
        if (m_options.tls) {
            if (!makeCertificates())
                return false;
            config << QStringLiteral("listener %1 %2").arg(m_tlsPort).arg(Loopback)
                   << QStringLiteral("cafile %1").arg(caFile())
                   << QStringLiteral("certfile %1").arg(m_dir.filePath(QStringLiteral("broker.crt")))
                   << QStringLiteral("keyfile %1").arg(m_dir.filePath(QStringLiteral("broker.key")));
        }
        if (m_options.passwords) {
            const QString file = m_dir.filePath(QStringLiteral("passwords"));
            if (!run(QStringLiteral("mosquitto_passwd"), {QStringLiteral("-c"), QStringLiteral("-b"), file, User, Password})
                || !run(QStringLiteral("mosquitto_passwd"), {QStringLiteral("-b"), file, WatcherUser, WatcherPassword}))
                return false;
            config << QStringLiteral("allow_anonymous false") << QStringLiteral("password_file %1").arg(file);
        } else {
            config << QStringLiteral("allow_anonymous true");
        }
        QFile file(m_dir.filePath(QStringLiteral("mosquitto.conf")));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(config.join(QLatin1Char('\n')).toUtf8() + '\n');
        return true;
    }

    // A certificate authority, the broker's certificate signed by it for
    // 127.0.0.1 and localhost, and a second authority that signed nothing.
    bool makeCertificates()
    {
        const auto path = [this](const char *name) { return m_dir.filePath(QLatin1String(name)); };
        QFile ext(path("ext"));
        if (!ext.open(QIODevice::WriteOnly))
            return false;
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n");
        ext.close();
        const QString openssl = QStringLiteral("openssl");
        return run(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=incumon test CA",
                             "-keyout", path("ca.key"), "-out", path("ca.crt")})
            && run(openssl, {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout",
                             path("broker.key"), "-out", path("broker.csr")})
            && run(openssl, {"x509", "-req", "-in", path("broker.csr"), "-CA", path("ca.crt"), "-CAkey", path("ca.key"),
                             "-CAcreateserial", "-days", "2", "-extfile", path("ext"), "-out", path("broker.crt")})
            && run(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=stranger CA",
                             "-keyout", path("stranger.key"), "-out", path("stranger.crt")});
    }

    bool launch()
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), m_dir.filePath(QStringLiteral("mosquitto.conf"))});
        if (!m_process.waitForStarted(5000))
            return false;
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            if (m_process.state() == QProcess::NotRunning) {
                m_log += m_process.readAll();
                qWarning().noquote() << "mosquitto ended:" << logText();
                return false;
            }
            if (listening(m_port) && (!m_options.tls || listening(m_tlsPort)))
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    Options m_options;
    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_log;
    int m_port = 0;
    int m_tlsPort = 0;
};

// One message as the subscriber saw it.
struct Received
{
    bool retained = false;
    QString topic;
    QByteArray payload;
};

// mosquitto_sub on the broker's plain listener, QoS 1, recording every
// message of the given topic filters in arrival order.
class Subscriber
{
public:
    Subscriber(const Broker &broker, const QStringList &filters, bool login)
    {
        QStringList arguments{QStringLiteral("-h"), Loopback, QStringLiteral("-p"), QString::number(broker.port()),
                              QStringLiteral("-q"), QStringLiteral("1"), QStringLiteral("-d"),
                              // Each message as one JSON line among the debug lines.
                              QStringLiteral("-F"), QStringLiteral("%j")};
        if (login)
            arguments << QStringLiteral("-u") << WatcherUser << QStringLiteral("-P") << WatcherPassword;
        for (const QString &f : filters)
            arguments << QStringLiteral("-t") << f;
        // Line by line: into a pipe, its output would otherwise wait in a buffer.
        m_process.start(QStringLiteral("stdbuf"), QStringList{QStringLiteral("-oL"), QStringLiteral("mosquitto_sub")} + arguments);
    }
    ~Subscriber()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    // What mosquitto_sub said on standard error, for a failure's message.
    QString errors() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

    // Whether the broker has confirmed the subscription.
    bool subscribed()
    {
        read();
        return m_subscribed;
    }

    const QList<Received> &received()
    {
        read();
        return m_received;
    }

    // The messages of one topic, in order.
    QList<QByteArray> payloadsOf(const QString &topic)
    {
        QList<QByteArray> payloads;
        for (const Received &r : received()) {
            if (r.topic == topic)
                payloads << r.payload;
        }
        return payloads;
    }

    // The newest message of a topic, if any came.
    std::optional<Received> last(const QString &topic)
    {
        std::optional<Received> found;
        for (const Received &r : received()) {
            if (r.topic == topic)
                found = r;
        }
        return found;
    }

private:
    void read()
    {
        m_process.waitForReadyRead(0);
        m_pending += m_process.readAllStandardOutput();
        int end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QByteArray line = m_pending.left(end);
            m_pending.remove(0, end + 1);
            if (line.startsWith('{')) {
                const QJsonObject message = QJsonDocument::fromJson(line).object();
                Received r;
                r.retained = message.value(QStringLiteral("retain")).toInt() != 0;
                r.topic = message.value(QStringLiteral("topic")).toString();
                r.payload = message.value(QStringLiteral("payload")).toString().toUtf8();
                m_received << r;
            } else if (line.contains("received SUBACK")) {
                m_subscribed = true;
            }
        }
    }

    QProcess m_process;
    QByteArray m_pending;
    QList<Received> m_received;
    bool m_subscribed = false;
};

// A peer that takes connections and never says a word: a broker hung, or a
// port that some other program holds.
class SilentPeer
{
public:
    SilentPeer() { m_server.listen(QHostAddress(Loopback), 0); }
    int port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
};

// A port whose listener never takes a new connection: its backlog is full,
// so a client's opening handshake goes unanswered, as with a host that drops
// everything.
class UnansweringPort
{
public:
    UnansweringPort()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_listener, 0) != 0)
            return;
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        for (int &filler : m_fillers) {
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof address);
        }
    }
    ~UnansweringPort()
    {
        for (int filler : m_fillers)
            ::close(filler);
        ::close(m_listener);
    }
    UnansweringPort(const UnansweringPort &) = delete;
    UnansweringPort &operator=(const UnansweringPort &) = delete;

    int port() const { return m_port; }

private:
    int m_listener = -1;
    int m_fillers[3] = {-1, -1, -1};
    int m_port = 0;
};

} // namespace testbroker
