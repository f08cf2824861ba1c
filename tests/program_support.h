#pragma once

// The real programs run by the end-to-end tests: a copy of an executable in a
// folder of its own (so that, portable, it keeps its INI and its "log" folder
// there), run as a separate process whose standard error is kept, and ended by
// SIGTERM as the system ends it. Also a private X server for a test that must
// see the window.

#include "core/ini_file.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace programsupport {

// binary copied into dir, executable.
inline QString CopyProgram(const QTemporaryDir &dir, const QString &binary)
{
    const QString copy = dir.filePath(QFileInfo(binary).fileName());
    if (!QFile::copy(binary, copy))
        return {};
    QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner | QFileDevice::ExeGroup
                                    | QFileDevice::ExeOther | QFileDevice::ReadOther | QFileDevice::ReadGroup);
    return copy;
}

// The INI beside a portable copy.
inline QString IniBeside(const QString &program)
{
    return program + QStringLiteral(".ini");
}

inline QProcessEnvironment OffscreenEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// One run of a program; it is killed if the test leaves it running.
class Run
{
public:
    Run(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
    {
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(QFileInfo(program).absolutePath());
        m_process.start(program, arguments);
    }
    ~Run()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    bool started() { return m_process.waitForStarted(10000); }
    bool running() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }

    // Whether it has set a handler of its own for the signal (SigCgt of
    // /proc/<pid>/status): until then the signal would kill it outright.
    bool catches(int signal) const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("SigCgt:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
        }
        return false;
    }

    // Sends the signal (SIGTERM unless told) and waits up to waitMs for the
    // end. Returns the time from the signal to the end in milliseconds, or -1
    // when it did not end.
    qint64 terminate(int waitMs = 20000, int signal = SIGTERM)
    {
        QElapsedTimer clock;
        clock.start();
        ::kill(static_cast<pid_t>(m_process.processId()), signal);
        if (!m_process.waitForFinished(waitMs))
            return -1;
        return clock.elapsed();
    }
    bool endedNormallyWith(int code) const
    {
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == code;
    }
    int exitCode() const { return m_process.exitCode(); }

    // Everything it wrote to standard error so far.
    QString errors()
    {
        m_errors += m_process.readAllStandardError();
        return QString::fromUtf8(m_errors);
    }

private:
    QProcess m_process;
    QByteArray m_errors;
};

// An X server of the test's own, on a display number it picks itself, so that
// tests running side by side never share one. Skips nothing: ok() says
// whether it came up.
class PrivateXServer
{
public:
    PrivateXServer()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        m_server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                              QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp"),
                              // Without it the server resets whenever its last client has gone,
                              // and a program connecting just then fails to start.
                              QStringLiteral("-noreset")});
        if (!m_server.waitForStarted(10000))
            return;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 20000 && !m_server.canReadLine() && m_server.state() == QProcess::Running)
            m_server.waitForReadyRead(200);
        const QByteArray number = m_server.readLine().trimmed();
        if (!number.isEmpty())
            m_display = QStringLiteral(":") + QString::fromLatin1(number);
    }
    ~PrivateXServer()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(5000))
                m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;

    bool ok() const { return !m_display.isEmpty(); }
    QString display() const { return m_display; }

    // Whether a process shows a mapped window on this server (by its
    // _NET_WM_PID, with xdotool).
    bool showsWindowOf(qint64 pid) const
    {
        QProcess search;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        search.setProcessEnvironment(env);
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--pid"), QString::number(pid)});
        return search.waitForFinished(10000) && search.exitCode() == 0
            && !search.readAllStandardOutput().trimmed().isEmpty();
    }

private:
    QProcess m_server;
    QString m_display;
};

} // namespace programsupport
