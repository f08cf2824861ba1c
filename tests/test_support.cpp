#include "test_support.h"

#include <QFile>
#include <QtTest>

namespace testsupport {
QString sourceDir()
{
    return QStringLiteral(SOURCE_TESTS_DIR);
}

TelemetryFrame MakeFrame(int outputs, int t1Raw, int t2Raw, int t3Raw)
{
    TelemetryFrame f{static_cast<std::uint8_t>(outputs),
                     static_cast<std::uint8_t>(t1Raw & 0xFF), static_cast<std::uint8_t>(t1Raw >> 8),
                     static_cast<std::uint8_t>(t2Raw & 0xFF), static_cast<std::uint8_t>(t2Raw >> 8),
                     static_cast<std::uint8_t>(t3Raw & 0xFF), static_cast<std::uint8_t>(t3Raw >> 8), 0};
    f[7] = FrameChecksum(f);
    return f;
}

QByteArray FrameBytes(const TelemetryFrame &frame)
{
    return QByteArray(reinterpret_cast<const char *>(frame.data()), 8);
}

QByteArray ReadBytes(const QString &path, const QByteArray &ifUnreadable)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ifUnreadable;
    return file.readAll();
}

void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

#ifdef Q_OS_UNIX
FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    getrlimit(RLIMIT_FSIZE, &m_old);
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_old;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
}
#endif
} // namespace testsupport
