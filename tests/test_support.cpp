#include "test_support.h"

#include "platform/serial_link.h"
#include "platform/termination_signals.h"
#include "platform/tray_icon.h"

#include <QAction>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRandomGenerator>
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

QStringList EditedRecordLines(int count, quint32 seed)
{
    QRandomGenerator random(seed);
    const QString outputs[] = {QStringLiteral("12_4____"), QStringLiteral("_2__56__"), QStringLiteral("____5_78"),
                               QStringLiteral("1_3_____")};
    // What an edit may put in: blanks and control characters around which
    // the readers trim, separators, digits, and letters beyond ASCII.
    const QString insertions[] = {QStringLiteral(" "),  QStringLiteral("\t"), QStringLiteral("\x01"),
                                  QString(QChar(u'\0')), QStringLiteral("="),  QStringLiteral("  "),
                                  QStringLiteral("7"),  QStringLiteral("\x7f"), QStringLiteral("é"),
                                  QStringLiteral("Т"),  QStringLiteral("\xa0"), QStringLiteral("OUT=")};
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        QString line = QStringLiteral("T1=%1,%2  T2=37,4  T3=29,%3  HM=%4  OUT=%5  14.12.24 %6:05:07")
                           .arg(36 + int(random.bounded(3)))
                           .arg(random.bounded(10))
                           .arg(random.bounded(10))
                           .arg(random.bounded(5) == 0 ? QStringLiteral("100") : QString::number(40 + random.bounded(30)))
                           .arg(outputs[random.bounded(4)])
                           .arg(random.bounded(24));
        const int edits = int(random.bounded(4)); // a quarter of the lines stay as filed
        for (int e = 0; e < edits; ++e) {
            const int at = int(random.bounded(int(line.size()) + 1));
            if (random.bounded(3) == 0 && at < line.size())
                line.remove(at, 1 + int(random.bounded(std::min<int>(8, int(line.size()) - at))));
            else
                line.insert(at, insertions[random.bounded(int(std::size(insertions)))]);
        }
        if (random.bounded(20) == 0)
            line = random.bounded(2) ? QString() : line.left(int(random.bounded(int(line.size()) + 1)));
        lines.append(line);
    }
    return lines;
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
