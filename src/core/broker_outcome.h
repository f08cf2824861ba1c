#pragma once

#include <QMetaType>
#include <QString>

#include <chrono>

// How an attempt to reach the MQTT broker ended, or why a connection ended.
enum class BrokerOutcome {
    Connected,
    HostNotFound,          // the name lookup found no such host
    Refused,               // nothing listens there, or the broker turned the client away
    BadCredentials,        // the broker does not accept the user name or the password
    CertificateNotTrusted, // the broker's certificate does not check out against the CA
    NoAnswer,              // no acknowledgement within BrokerAnswerDeadline
    TlsFailed,             // the encrypted connection could not be set up otherwise
    ConnectionLost,        // an established connection broke
    NetworkError,          // any other failure of the network; the detail says which
};

Q_DECLARE_METATYPE(BrokerOutcome)

// How long a broker may take to accept a connection before the attempt is
// given up.
constexpr std::chrono::seconds BrokerAnswerDeadline{10};

// One outcome with what it concerns, as the client reports it.
struct BrokerReport
{
    BrokerOutcome outcome = BrokerOutcome::Connected;
    QString host;
    int port = 0;
    QString detail; // the system's or the broker's own words, where they add something
};
Q_DECLARE_METATYPE(BrokerReport)

// The report in plain Russian, one sentence, for the status bar, the problem
// log and the dialog. Never holds a password.
QString brokerReportText(const BrokerReport &report);

// Failures that the same settings will meet again at the next attempt: the
// user must act (a wrong password, a certificate not trusted).
bool needsUserAction(BrokerOutcome outcome);
