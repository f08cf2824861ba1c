#include "problem_log.h"

#include <QFile>

#include <cstdio>

ProblemLog::ProblemLog(const QString &program, QObject *parent)
    : QObject(parent), m_program(program)
{
    auto *err = new QFile;
    // Unbuffered: a line must be out before a crash or a kill can lose it.
    if (err->open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        m_out = err;
        m_ownsOut = true;
    } else {
        delete err;
    }
}

ProblemLog::ProblemLog(const QString &program, QIODevice *out, QObject *parent)
    : QObject(parent), m_program(program), m_out(out)
{
}

ProblemLog::~ProblemLog()
{
    if (m_ownsOut)
        delete m_out;
}

bool ProblemLog::reportAt(const QString &kind, const QString &text, const QDateTime &now)
{
    Seen &seen = m_seen[kind];
    // A clock set back counts as time gone by: better a line too many than a
    // problem kept quiet for as long as the clock was put back.
    if (seen.lastWritten.isValid() && now >= seen.lastWritten
        && seen.lastWritten.secsTo(now) < QuietPeriod.count()) {
        ++seen.heldBack;
        return false;
    }
    QString line = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + m_program + QStringLiteral(": ") + text;
    if (seen.heldBack > 0)
        line += QStringLiteral(" (повторов с %1: %2)")
                    .arg(seen.lastWritten.toString(QStringLiteral("HH:mm:ss")))
                    .arg(seen.heldBack);
    line += QLatin1Char('\n');
    seen.lastWritten = now;
    seen.heldBack = 0;
    if (m_out)
        m_out->write(line.toUtf8());
    return true;
}

void ProblemLog::report(const QString &kind, const QString &text)
{
    reportAt(kind, text, QDateTime::currentDateTime());
}
