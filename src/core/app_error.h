#pragma once

#include <QString>
#include <stdexcept>

// A failure that is meant for the user's eyes. Handlers let it escape; the
// application's general error box shows message() and the program goes on.
class AppError : public std::runtime_error
{
public:
    explicit AppError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};
