#include "test_support.h"

#include "platform/notifier.h"
#include "platform/serial_link.h"
#include "platform/termination_signals.h"
#include "platform/tray_icon.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTemporaryFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace testsupport {
void UseOffscreenScreen(int width, int height)
{
    // Acts only while the variable is exactly "offscreen", so once it has gained the configfile
    // option a second call leaves it alone.
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("offscreen"))
        return;
    // Read by the platform when the application object is made; removed at exit.
    static QTemporaryFile config(QDir::tempPath() + QStringLiteral("/incumon-screen-XXXXXX.json"));
    // If the temporary file cannot be made, the platform keeps its own default screen.
    if (!config.open())
        return;
    config.write(QStringLiteral(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": %1, "height": %2,
                                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                     .arg(width)
                     .arg(height)
                     .toUtf8());
    // Flushed so the JSON is on disk when the platform opens it by name; the static file stays
    // open until exit.
    config.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
}

QString sourceDir()
{
    return QStringLiteral(SOURCE_TESTS_DIR);
}

TelemetryFrame MakeFrame(int outputs, int t1Raw, int t2Raw, int t3Raw)
{
    // Byte 0 holds the outputs and each temperature goes low byte first, e.g. t1Raw 0x0172 gives
    // bytes 0x72 then 0x01. Byte 7 starts at 0 and is then set to FrameChecksum of the frame.
    TelemetryFrame f{static_cast<std::uint8_t>(outputs),
                     static_cast<std::uint8_t>(t1Raw & 0xFF), static_cast<std::uint8_t>(t1Raw >> 8),
                     static_cast<std::uint8_t>(t2Raw & 0xFF), static_cast<std::uint8_t>(t2Raw >> 8),
                     static_cast<std::uint8_t>(t3Raw & 0xFF), static_cast<std::uint8_t>(t3Raw >> 8), 0};
    f[7] = FrameChecksum(f);
    return f;
}

QByteArray FrameBytes(const TelemetryFrame &frame)
{
    // Exactly the 8 bytes of the frame, nothing more.
    return QByteArray(reinterpret_cast<const char *>(frame.data()), 8);
}

QStringList EditedRecordLines(int count, quint32 seed)
{
    // A fixed seed gives the same lines on every run, so a failing case can be repeated.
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
        // T1 lies in 36..38, HM is 100 one time in five and otherwise 40..69, and the hour is
        // 0..23.
        QString line = QStringLiteral("T1=%1,%2  T2=37,4  T3=29,%3  HM=%4  OUT=%5  14.12.24 %6:05:07")
                           .arg(36 + int(random.bounded(3)))
                           .arg(random.bounded(10))
                           .arg(random.bounded(10))
                           .arg(random.bounded(5) == 0 ? QStringLiteral("100") : QString::number(40 + random.bounded(30)))
                           .arg(outputs[random.bounded(4)])
                           .arg(random.bounded(24));
        const int edits = int(random.bounded(4)); // a quarter of the lines stay as filed
        for (int e = 0; e < edits; ++e) {
            // at may equal the size, so insertions can go at the very end; removals need a
            // character at at and take 1 to 8 of them, never past the end.
            const int at = int(random.bounded(int(line.size()) + 1));
            if (random.bounded(3) == 0 && at < line.size())
                line.remove(at, 1 + int(random.bounded(std::min<int>(8, int(line.size()) - at))));
            else
                line.insert(at, insertions[random.bounded(int(std::size(insertions)))]);
        }
        // One line in twenty becomes empty or a prefix of itself (possibly the whole line).
        if (random.bounded(20) == 0)
            line = random.bounded(2) ? QString() : line.left(int(random.bounded(int(line.size()) + 1)));
        lines.append(line);
    }
    return lines;
}

QByteArray ReadBytes(const QString &path, const QByteArray &ifUnreadable)
{
    QFile file(path);
    // Returns the caller's fallback, so callers can tell a missing or locked file from an empty
    // one.
    if (!file.open(QIODevice::ReadOnly))
        return ifUnreadable;
    return file.readAll();
}

void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // QVERIFY and QCOMPARE return only from this function; the calling test goes on after a
    // failure unless it checks for one.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

SerialLink *SerialLinkOf(const QWidget &window)
{
    // The first SerialLink found among the window's descendants, or null when there is none.
    return window.findChild<SerialLink *>();
}

TrayIcon *TrayIconOf(const QWidget &window)
{
    return window.findChild<TrayIcon *>();
}

Notifier *NotifierOf(const QWidget &window)
{
    return window.findChild<Notifier *>();
}

namespace {
bool g_areaPresent = true;
bool areaPresent()
{
    return g_areaPresent;
}
} // namespace

NotificationAreaStandIn::NotificationAreaStandIn(bool present)
{
    g_areaPresent = present;
    // From here on TrayIcon asks areaPresent instead of the platform, until the destructor clears
    // the probe.
    TrayIcon::setAvailabilityProbe(&areaPresent);
}

NotificationAreaStandIn::~NotificationAreaStandIn()
{
    TrayIcon::setAvailabilityProbe(nullptr);
}

void NotificationAreaStandIn::setPresent(bool present, TrayIcon *tray)
{
    g_areaPresent = present;
    // With a tray given, it re-checks at once; without one, the new value is seen only at the
    // tray's next check.
    if (tray)
        tray->checkAvailability();
}

QAction *MenuItem(const QWidget &window, const QString &menu, const QString &caption)
{
    QList<QAction *> items;
    // "PopupMenu1" is looked up as a QMenu by object name; any other name is matched against the
    // texts of the main window's menu bar, the last matching title winning.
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
    // Aborts the whole test run, since a missing item means the window no longer matches the
    // tests.
    qFatal("no item \"%s\" in the menu \"%s\"", qPrintable(caption), qPrintable(menu));
}

void Deliver(const QWidget &window, const QByteArray &bytes)
{
    // Emitted as if the serial link had read the bytes and the line then paused, without any port
    // being open.
    emit SerialLinkOf(window)->bytesArrived(bytes, DeliveryEnd::LinePaused);
}

void EndSession(const QWidget &window)
{
    // Drives the same path the window takes when the system ends the session.
    emit window.findChild<TerminationSignals *>()->terminationRequested();
}

namespace {
QString nameOf(const QWidget *widget, const QString &text)
{
    // The object name when set, otherwise the quoted text, so problems can be traced to a widget
    // either way.
    return widget->objectName().isEmpty() ? QLatin1Char('"') + text + QLatin1Char('"') : widget->objectName();
}

// The part of a label its text takes: the text's width at the label's left
// (labels here are left-aligned) or, wrapped, the whole label.
QRect textRect(const QLabel *label)
{
    if (label->wordWrap())
        return label->geometry();
    // Limited to the hint's width so two labels side by side count as overlapping only where their
    // texts do.
    return QRect(label->pos(), QSize(std::min(label->width(), label->sizeHint().width()), label->height()));
}
} // namespace

QStringList UnreadableTexts(const QWidget &window)
{
    QStringList problems;
    const auto widgets = window.findChildren<QWidget *>();
    QList<const QLabel *> labels;
    for (const QWidget *widget : widgets) {
        // Visibility relative to the window, so the check works without the window itself being
        // shown.
        if (!widget->isVisibleTo(&window))
            continue;
        const QWidget *parent = widget->parentWidget();
        QString text;
        int needed = 0;
        int room = widget->width();
        if (const auto *label = qobject_cast<const QLabel *>(widget)) {
            text = label->text();
            if (text.isEmpty())
                continue;
            labels << label;
            if (label->wordWrap()) {
                // A wrapped label cannot run out of width, only out of height for its lines.
                if (label->heightForWidth(label->width()) > label->height())
                    problems << nameOf(widget, text) + QStringLiteral(": wrapped lines need more height");
                continue;
            }
            needed = label->sizeHint().width();
            // A label showing an ellipsis (U+2026) must carry a longer tooltip, taken as the whole
            // text.
            if (text.contains(QChar(0x2026)) && label->toolTip().size() <= text.size())
                problems << nameOf(widget, text) + QStringLiteral(": shortened without its whole text as tooltip");
        } else if (const auto *box = qobject_cast<const QCheckBox *>(widget)) {
            text = box->text();
            needed = box->sizeHint().width();
        } else if (const auto *radio = qobject_cast<const QRadioButton *>(widget)) {
            text = radio->text();
            needed = radio->sizeHint().width();
        } else if (const auto *button = qobject_cast<const QPushButton *>(widget)) {
            text = button->text().remove(QLatin1Char('&'));
            // A style may ask more than the text needs (a least width for
            // every button); less than both cuts the text.
            needed = std::min(button->sizeHint().width(),
                              button->fontMetrics().horizontalAdvance(text)
                                  + 2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button));
        } else if (const auto *group = qobject_cast<const QGroupBox *>(widget)) {
            text = group->title();
            QFont bold = group->font();
            // The title's width plus 8 px on each side.
            needed = QFontMetrics(bold).horizontalAdvance(text) + 2 * 8;
        } else if (const auto *edit = qobject_cast<const QLineEdit *>(widget); edit && edit->isReadOnly()) {
            text = edit->text();
            const QMargins margins = edit->textMargins();
            needed = edit->fontMetrics().horizontalAdvance(text) + 2 * 2 + margins.left() + margins.right();
            // For a read-only edit the room is its contents rectangle, and the need adds 2 px each
            // side plus the text margins.
            room = edit->contentsRect().width();
        } else {
            continue;
        }
        if (!text.isEmpty() && needed > room)
            problems << nameOf(widget, text) + QStringLiteral(": needs %1 px, has %2").arg(needed).arg(room);
        // The widget's geometry must lie wholly inside its parent's rectangle.
        if (parent && !parent->rect().contains(widget->geometry()))
            problems << nameOf(widget, text) + QStringLiteral(": reaches out of its parent");
    }
    // Each pair of visible labels with the same parent is compared once.
    for (int i = 0; i < labels.size(); ++i) {
        for (int j = i + 1; j < labels.size(); ++j) {
            if (labels[i]->parentWidget() == labels[j]->parentWidget()
                && textRect(labels[i]).intersects(textRect(labels[j])))
                problems << nameOf(labels[i], labels[i]->text()) + QStringLiteral(" overlaps ")
                        + nameOf(labels[j], labels[j]->text());
        }
    }
    return problems;
}

#ifdef Q_OS_UNIX
QStringList AsNobody()
{
    // Empty when not root, so callers can prepend it unconditionally.
    if (::geteuid() != 0)
        return {};
    return {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
            QStringLiteral("--clear-groups"), QStringLiteral("--")};
}

namespace {
void RunCurrentTestAsNobody()
{
    // The copy of this test binary is run with only the current function, plus its data tag, as
    // argument.
    const QStringList asNobody = AsNobody();
    QVERIFY2(!QStandardPaths::findExecutable(asNobody.first()).isEmpty(),
             "setpriv (util-linux) is needed to run this check as another user than root");
    // The build folder may lie where nobody can reach it (below /root). The
    // copy's folder is nobody's own, as a portable copy's is its user's, and
    // nobody's home as well.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString home = dir.path();
    // Owned by uid and gid 65534, so the copy can write its INI and log folder there.
    QVERIFY(::chown(QFile::encodeName(home).constData(), 65534, 65534) == 0);
    const QString copy = dir.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    QVERIFY(::chmod(QFile::encodeName(copy).constData(), 0755) == 0);

    QString function = QString::fromLatin1(QTest::currentTestFunction());
    if (const char *tag = QTest::currentDataTag(); tag && *tag)
        function += QLatin1Char(':') + QString::fromUtf8(tag);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    // The screen file of this process is root's own; the copy makes its own.
    if (env.value(QStringLiteral("QT_QPA_PLATFORM")).startsWith(QLatin1String("offscreen")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess run;
    run.setProcessEnvironment(env);
    run.setWorkingDirectory(home);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(asNobody.first(), asNobody.mid(1) + QStringList{copy, function});
    // The child gets up to 120 s before the check fails.
    QVERIFY2(run.waitForFinished(120000), qPrintable(function + QStringLiteral(" did not end as nobody")));
    const QString output = QString::fromUtf8(run.readAll());
    const QString passed = QStringLiteral("PASS   : %1::%2")
                               .arg(QString::fromLatin1(QTest::testObject()->metaObject()->className()),
                                    QString::fromLatin1(QTest::currentTestFunction()));
    // Passes only if the child exited normally with code 0, printed this function's PASS line and
    // reported no failed or skipped test.
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0 && output.contains(passed)
                 && output.contains(QLatin1String(" 0 failed, 0 skipped")),
             qPrintable(QStringLiteral("as nobody:\n") + output));
}
} // namespace

bool RanAsNobody()
{
    // Returns false when not root, so the caller runs the check itself; as root the check runs as
    // nobody and the caller should return at once.
    if (::geteuid() != 0)
        return false;
    RunCurrentTestAsNobody();
    return true;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    getrlimit(RLIMIT_FSIZE, &m_old);
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
    // process.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_old;
    // Only the soft limit changes; the hard limit stays as it was.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    // The old limit and the old handler come back in the reverse order they were changed.
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
}
#endif
} // namespace testsupport
