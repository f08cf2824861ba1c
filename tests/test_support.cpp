#include "test_support.h"

#include "platform/serial_link.h"
#include "platform/termination_signals.h"
#include "platform/tray_icon.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryFile>
#include <QtTest>

namespace testsupport {
void UseOffscreenScreen(int width, int height)
{
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("offscreen"))
        return;
    // Read by the platform when the application object is made; removed at exit.
    static QTemporaryFile config(QDir::tempPath() + QStringLiteral("/incumon-screen-XXXXXX.json"));
    if (!config.open())
        return;
    config.write(QStringLiteral(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": %1, "height": %2,
                                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                     .arg(width)
                     .arg(height)
                     .toUtf8());
    config.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
}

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

SerialLink *SerialLinkOf(const QWidget &window)
{
    return window.findChild<SerialLink *>();
}

TrayIcon *TrayIconOf(const QWidget &window)
{
    return window.findChild<TrayIcon *>();
}

QAction *MenuItem(const QWidget &window, const QString &menu, const QString &caption)
{
    QList<QAction *> items;
    if (menu == QLatin1String("PopupMenu1")) {
        if (auto *popup = window.findChild<QMenu *>(menu))
            items = popup->actions();
    } else if (auto *main = qobject_cast<const QMainWindow *>(&window)) {
        for (QAction *top : main->menuBar()->actions()) {
            if (top->text() == menu && top->menu())
                items = top->menu()->actions();
        }
    }
    for (QAction *item : std::as_const(items)) {
        if (item->text() == caption)
            return item;
    }
    qFatal("no item \"%s\" in the menu \"%s\"", qPrintable(caption), qPrintable(menu));
}

void Deliver(const QWidget &window, const QByteArray &bytes)
{
    emit SerialLinkOf(window)->bytesArrived(bytes);
}

void EndSession(const QWidget &window)
{
    emit window.findChild<TerminationSignals *>()->terminationRequested();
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
