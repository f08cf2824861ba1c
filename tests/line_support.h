#pragma once

// Serial lines for the tests: a pseudo-terminal the test writes itself, and the
// simulated controller with what it reports about the frames it sent.

#include "core/telemetry.h"
#include "sent_frames.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace linesupport {

// A pseudo-terminal pair made by the test. The slave end is reached through a
// symbolic link in a temporary folder, so that a vanished terminal can never
// be confused with someone else's new one that gets the same /dev/pts number.
class Pty
{
public:
    explicit Pty(const QString &linkPath)
        : m_link(linkPath)
    {
        int slave = -1;
        char name[256] = {};
        if (::openpty(&m_master, &slave, name, nullptr, nullptr) != 0)
            return;
        termios tio{};
        ::tcgetattr(slave, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
        ::close(slave);
        QFile::remove(m_link);
        QFile::link(QString::fromLocal8Bit(name), m_link);
    }
    ~Pty() { closeMaster(); }
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    bool ok() const { return m_master >= 0 && QFileInfo(m_link).exists(); }
    QString path() const { return m_link; }

    bool write(const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_master, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    // The device vanishes: the terminal goes away and its name with it.
    void closeMaster()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
        QFile::remove(m_link);
    }

private:
    QString m_link;
    int m_master = -1;
};

// The input queue of a terminal, watched through a descriptor of its own that
// never reads. Made before the program opens the terminal (which it opens for
// itself alone), it lets a test see bytes arrive there without turning the
// event loop, which would let the program read them.
class TerminalQueue
{
public:
    explicit TerminalQueue(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK))
    {
    }
    ~TerminalQueue()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TerminalQueue(const TerminalQueue &) = delete;
    TerminalQueue &operator=(const TerminalQueue &) = delete;

    bool ok() const { return m_fd >= 0; }

    // Waits until at least `count` bytes wait to be read; false when they did
    // not within timeoutMs.
    bool waitForQueued(int count, int timeoutMs = 10000) const
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            int queued = 0;
            if (::ioctl(m_fd, FIONREAD, &queued) != 0)
                return false;
            if (queued >= count)
                return true;
            if (clock.elapsed() > timeoutMs)
                return false;
            QThread::msleep(1);
        }
    }

private:
    int m_fd = -1;
};

// A running simulator on a symbolic link in a temporary folder.
class Simulator
{
public:
    Simulator(const QTemporaryDir &dir, QStringList arguments)
        : m_link(dir.filePath(QStringLiteral("incubator")))
    {
        arguments << QStringLiteral("--link") << m_link;
        m_process.start(QStringLiteral(INCUBATOR_SIM_BIN), arguments);
    }
    ~Simulator()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    bool waitForLink()
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            if (QFileInfo::exists(m_link))
                return true;
            QTest::qWait(20);
        }
        return false;
    }
    QString link() const { return m_link; }
    QProcess &process() { return m_process; }

    // Run with --frames-hex: waits until it has begun frame `count` + 1, so
    // that `count` frames are wholly on the line; returns how many are (0:
    // not so many within timeoutMs).
    int waitForFramesSent(int count, int timeoutMs = 120000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            m_reported += m_process.readAllStandardError();
            const int sent = int(ParseFramesHex(m_reported).size());
            if (sent > count)
                return sent - 1;
            QTest::qWait(50);
        }
        return 0;
    }

    // Ends it as a terminal's close would and collects what it reported.
    bool stop()
    {
        m_process.terminate();
        return m_process.waitForFinished(10000) && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == 0;
    }

private:
    QString m_link;
    QProcess m_process;
    QByteArray m_reported;
};

} // namespace linesupport
