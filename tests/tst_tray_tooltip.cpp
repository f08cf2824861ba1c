// The tray icon's tooltip on a real desktop: an X server of the test's own
// with a notification area (trayer) that embeds Qt's own icon. The tooltip is
// made when the desktop asks for it, not for every frame, and then shows the
// newest reading.
//
// The suite runs the main window in a process of its own on that desktop (the
// test run itself stays offscreen); it skips only when a tool of the desktop is
// not installed.

#include "core/acquisition.h"
#include "core/edition.h"
#include "core/ini_file.h"
#include "core/telemetry.h"
#include "platform/tray_icon.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QCursor>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

#include "desktop_session.h"
#include "test_support.h"

using testsupport::Deliver;
using testsupport::FrameBytes;
using testsupport::MakeFrame;
using testsupport::TrayIconOf;

namespace {

constexpr char OnDesktopVariable[] = "INCUMON_TEST_ON_DESKTOP";

QString HintFor(int t1Raw, int t2Raw, int t3Raw, const RegionalFormat &format)
{
    return TrayHintText(MakePanelTexts(*DecodeFrame(MakeFrame(0, t1Raw, t2Raw, t3Raw)), format));
}

} // namespace

// Runs on the desktop.
class TestTrayTooltip : public QObject
{
    Q_OBJECT
private slots:
    void tooltipMadeWhenAsked();
};

void TestTrayTooltip::tooltipMadeWhenAsked()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const ProgramPaths paths{dir.filePath(QStringLiteral("incumon.ini")), dir.path()};
    IniFile(paths.configFile).writeBool(QStringLiteral("Form"), QStringLiteral("StartInTrey"), true);
    MainWindow window(Edition::wide(), paths);
    window.start();
    TrayIcon *tray = TrayIconOf(window);
    QTRY_VERIFY_WITH_TIMEOUT(tray->asksForHint(), 10000); // embedded in the notification area
    auto *icon = tray->findChild<QSystemTrayIcon *>();
    // The notification area takes the icon in at its own origin first and
    // then moves it into its panel at the bottom right.
    QTRY_VERIFY_WITH_TIMEOUT(!icon->geometry().isEmpty() && icon->geometry().y() > 0, 10000);
    const RegionalFormat format = window.acquisition().regionalFormat();

    // Frames come and go; nobody has asked for the tooltip, so none is made.
    for (int t1 = 590; t1 < 600; ++t1)
        Deliver(window, FrameBytes(MakeFrame(0, t1, 592, 466)));
    QCOMPARE(tray->hint(), QString());

    // The pointer rests on the icon: the desktop asks, and the tooltip shows
    // the newest reading, each value on a line of its own.
    QCursor::setPos(icon->geometry().center());
    QString expected = HintFor(599, 592, 466, format);
    QTRY_COMPARE_WITH_TIMEOUT(tray->hint(), expected, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), QString(expected).replace(QLatin1Char('\r'), QLatin1Char('\n')), 10000);

    // Frames keep coming while the tooltip stands; it is not made again for
    // them (whether it shows again on the next hover is Qt's affair: each
    // showing asks first, which the window's tests cover offscreen).
    Deliver(window, FrameBytes(MakeFrame(0, 640, 600, 470)));
    QCOMPARE(tray->hint(), expected);
}

// Runs in the test run: sets up the desktop and runs the suite above on it.
class TestOnDesktop : public QObject
{
    Q_OBJECT
private slots:
    void onOwnDesktop();
};

void TestOnDesktop::onOwnDesktop()
{
    testsupport::DesktopSession desktop(testsupport::DesktopSession::Tray);
    START_DESKTOP(desktop);
    QProcess suite;
    QProcessEnvironment env = desktop.environment();
    env.insert(QLatin1String(OnDesktopVariable), QStringLiteral("1"));
    suite.setProcessEnvironment(env);
    suite.setProcessChannelMode(QProcess::MergedChannels);
    suite.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(suite.waitForStarted(10000));
    QVERIFY2(suite.waitForFinished(120000), "the suite on the desktop did not end");
    const QString output = QString::fromLocal8Bit(suite.readAll());
    QVERIFY2(suite.exitStatus() == QProcess::NormalExit && suite.exitCode() == 0, qPrintable(output));
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(OnDesktopVariable)) {
        TestTrayTooltip suite;
        return QTest::qExec(&suite, argc, argv);
    }
    TestOnDesktop outer;
    return QTest::qExec(&outer, argc, argv);
}

#include "tst_tray_tooltip.moc"
