/*
 * Derives MQTT names from the settings and checks the settings before use. defaultMqttTopic joins
 * sanitized levels under "incumon/". mqttClientId hashes the base topic into a short id that stays
 * the same for the same topic. mqttSettingsProblem checks the fields in a fixed order and returns
 * only the first problem it finds, as Russian text, or an empty string when there is none.
 */
#include "mqtt_settings.h"

#include <QCryptographicHash>
#include <QFileInfo>

namespace {

QString topicLevelText(const QString &text)
{
    QString level = text;
    // Characters are replaced in place, so the level keeps its length: "a/b c" becomes "a_b_c".
    for (QChar &c : level) {
        if (c == QLatin1Char('/') || c == QLatin1Char('+') || c == QLatin1Char('#') || c.isSpace()
            || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    return level;
}

bool hasWildcard(const QString &topic)
{
    return topic.contains(QLatin1Char('#')) || topic.contains(QLatin1Char('+'));
}

bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

} // namespace

QString defaultMqttTopic(const QString &hostName, const QString &programName, const QString &monitorName)
{
    // Each name is sanitized before the names are joined by "-", so a "-" inside a name stays;
    // host "lab pc" and program "mon" give "lab_pc-mon".
    QString level = topicLevelText(hostName) + QLatin1Char('-') + topicLevelText(programName);
    if (!monitorName.isEmpty())
        level += QLatin1Char('-') + topicLevelText(monitorName);
    return QStringLiteral("incumon/") + level;
}

QString mqttClientId(const QString &baseTopic)
{
    // SHA-1 in hex is 40 digits; keeping 12 makes the id "incumon-" plus 12, which is 20
    // characters, under the 23 limit.
    const QByteArray hash = QCryptographicHash::hash(baseTopic.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("incumon-") + QString::fromLatin1(hash.left(12));
}

QString mqttSettingsProblem(const MqttSettings &s)
{
    if (!s.enabled)
        return {};
    // The host is trimmed only for these checks; the settings themselves are left unchanged.
    const QString host = s.host.trimmed();
    if (host.isEmpty())
        return QStringLiteral("Не указан адрес брокера MQTT.");
    if (host.contains(QLatin1Char('/')) || host.contains(QLatin1Char(' ')) || hasControlCharacter(host))
        return QStringLiteral("Адрес брокера MQTT «%1» записан неверно: нужно имя узла или IP-адрес, "
                              "без «mqtt://», пробелов и номера порта.")
            .arg(host);
    if (s.port < 1 || s.port > 65535)
        return QStringLiteral("Порт брокера MQTT должен быть от 1 до 65535, а указан %1.").arg(s.port);
    // Only a named CA file is checked; an empty one means the system's certificates.
    if (s.tls && !s.caFile.isEmpty()) {
        const QFileInfo ca(s.caFile);
        if (!ca.isFile() || !ca.isReadable())
            return QStringLiteral("Файл сертификата «%1» не найден или его нельзя прочитать.").arg(s.caFile);
    }
    if (s.user.isEmpty() && !s.password.isEmpty())
        return QStringLiteral("Пароль MQTT задан без имени пользователя.");
    if (hasWildcard(s.topic))
        return QStringLiteral("Базовый топик MQTT «%1» не может содержать «#» или «+».").arg(s.topic);
    if (hasControlCharacter(s.topic))
        return QStringLiteral("Базовый топик MQTT содержит управляющие символы.");
    // An empty topic passes every topic check, because it stands for the default.
    if (s.topic.startsWith(QLatin1Char('/')) || s.topic.endsWith(QLatin1Char('/')))
        return QStringLiteral("Базовый топик MQTT «%1» не должен начинаться или кончаться знаком «/».").arg(s.topic);
    if (s.discovery) {
        if (s.discoveryPrefix.isEmpty())
            return QStringLiteral("Не указан префикс обнаружения Home Assistant.");
        if (hasWildcard(s.discoveryPrefix) || hasControlCharacter(s.discoveryPrefix))
            return QStringLiteral("Префикс обнаружения Home Assistant «%1» не может содержать «#», «+» "
                                  "или управляющие символы.")
                .arg(s.discoveryPrefix);
    }
    return {};
}
