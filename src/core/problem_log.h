#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>

class QIODevice;

// Problems the program carries on through without asking anybody (the daily
// file cannot be written, a delivery fails, the vanished port cannot be opened
// again, the settings cannot be written while the session ends): each goes to
// standard error as one line with the local time, so that a person can find
// out afterwards why the daily file lacks lines. A problem that keeps coming
// back (every delivery, every 3 s retry) is written once a minute at most;
// the next line that gets through says how many were held back.
//
// The device written to must outlive the log; by default it is standard error.
// Single-threaded.
class ProblemLog : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds QuietPeriod{60};

    // Writes to standard error, each line starting "<time> <program>: ".
    explicit ProblemLog(const QString &program, QObject *parent = nullptr);
    // Writes to out instead (a test's buffer).
    ProblemLog(const QString &program, QIODevice *out, QObject *parent = nullptr);
    ~ProblemLog() override;

    // kind names the problem for the once-a-minute rule ("daily-file",
    // "delivery", ...); text says what happened; now is when it happened.
    // True when the line was written, false when it was held back.
    bool reportAt(const QString &kind, const QString &text, const QDateTime &now);

public slots:
    // The same at the current local time.
    void report(const QString &kind, const QString &text);

private:
    struct Seen
    {
        QDateTime lastWritten;
        int heldBack = 0;
    };

    QString m_program;
    QIODevice *m_out = nullptr;
    bool m_ownsOut = false;
    QHash<QString, Seen> m_seen;
};
