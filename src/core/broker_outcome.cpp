/*
 * Turns a broker report into one Russian sentence. Each outcome picks its own wording, most name
 * the broker as host:port through place(), and those that may carry words from the system or
 * broker append them through withDetail. needsUserAction picks out the two outcomes that another
 * attempt with the same settings would meet again.
 */
#include "broker_outcome.h"

namespace {

// Example: host "::1" with port 1883 gives "[::1]:1883"; "broker.local" gives "broker.local:1883".
QString place(const BrokerReport &r)
{
    // An IPv6 address takes brackets before its port.
    const QString host = r.host.contains(QLatin1Char(':')) ? QLatin1Char('[') + r.host + QLatin1Char(']') : r.host;
    return host + QLatin1Char(':') + QString::number(r.port);
}

QString withDetail(const QString &sentence, const QString &detail)
{
    // An empty detail closes the sentence at once, so no dangling colon appears; otherwise the
    // detail follows ": " and the period ends the whole.
    if (detail.isEmpty())
        return sentence + QLatin1Char('.');
    return sentence + QStringLiteral(": ") + detail + QLatin1Char('.');
}

} // namespace

QString brokerReportText(const BrokerReport &r)
{
    switch (r.outcome) {
    case BrokerOutcome::Connected:
        return QStringLiteral("Подключено к брокеру MQTT %1.").arg(place(r));
    case BrokerOutcome::HostNotFound:
        // Names the bare host without the port.
        return QStringLiteral("Брокер MQTT не найден: узла с именем «%1» нет в сети.").arg(r.host);
    case BrokerOutcome::Refused:
        return withDetail(QStringLiteral("Брокер MQTT %1 отказал в подключении").arg(place(r)), r.detail);
    case BrokerOutcome::BadCredentials:
        return QStringLiteral("Брокер MQTT %1 не принял имя пользователя или пароль.").arg(place(r));
    case BrokerOutcome::CertificateNotTrusted:
        return QStringLiteral("Сертификат брокера MQTT %1 не вызывает доверия: он не подписан указанным "
                              "центром сертификации или выдан на другое имя.")
            .arg(place(r));
    case BrokerOutcome::NoAnswer:
        // The seconds come from BrokerAnswerDeadline, so the text follows that constant.
        return QStringLiteral("Брокер MQTT %1 не ответил за %2 секунд.")
            .arg(place(r))
            .arg(BrokerAnswerDeadline.count());
    case BrokerOutcome::TlsFailed:
        return withDetail(QStringLiteral("Не удалось установить защищённое соединение с брокером MQTT %1")
                              .arg(place(r)),
                          r.detail);
    case BrokerOutcome::ConnectionLost:
        return withDetail(QStringLiteral("Связь с брокером MQTT %1 потеряна").arg(place(r)), r.detail);
    case BrokerOutcome::NetworkError:
        return withDetail(QStringLiteral("Нет связи с брокером MQTT %1").arg(place(r)), r.detail);
    }
    // Reached only for a value outside the listed enumerators; gives an empty string.
    return {};
}

bool needsUserAction(BrokerOutcome outcome)
{
    return outcome == BrokerOutcome::BadCredentials || outcome == BrokerOutcome::CertificateNotTrusted;
}
