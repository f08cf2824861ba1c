// Every dialog of the program, and its own notice window, rendered with the
// fonts at hand: no text may be cut or overlap another. Checked on the
// platform the test runs on, and on an X server of its own with a window
// manager, where the test runs itself again.
#include "core/daily_stats.h"
#include "core/edition.h"
#include "core/record_log.h"
#include "core/reports.h"
#include "platform/alarm_sound.h"
#include "platform/autostart.h"
#include "platform/notice_window.h"
#include "ui/about_dialog.h"
#include "ui/main_window.h"
#include "ui/port_setup_dialog.h"
#include "ui/report_window.h"
#include "ui/settings_dialog.h"

#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "desktop_session.h"
#include "test_support.h"

namespace {
class SilentPlayer : public AlarmSoundPlayer
{
public:
    void play(const QString &) override {}
};

// What does not show whole in a window once it is on screen, each problem
// prefixed by the window's name.
QStringList unreadableShown(QWidget &window, const QString &name)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return {name + QStringLiteral(": never shown")};
    QStringList problems;
    for (const QString &problem : testsupport::UnreadableTexts(window))
        problems << name + QStringLiteral(": ") + problem;
    window.hide();
    return problems;
}

// The message box the next call opens, checked and closed.
template <typename Open>
QStringList unreadableInNextBox(const QString &name, Open open)
{
    QStringList problems;
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || seen)
            return;
        seen = true;
        problems = unreadableShown(*box, name);
        // Answered as Esc would: nothing further is asked.
        if (QAbstractButton *escape = box->escapeButton())
            escape->click();
        else
            box->done(QMessageBox::Ok);
    });
    poll.start(50);
    open();
    if (!seen)
        problems << name + QStringLiteral(": the box never came");
    return problems;
}
} // namespace

class TestDialogsOnDesktop : public QObject
{
    Q_OBJECT
private slots:
    void textsFit();
    void textsFitOnAnXServer();
};

void TestDialogsOnDesktop::textsFit()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const testsupport::ScopedEnv configHome("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")));
    const ProgramPaths installed{QStringLiteral("/home/оператор/.config/incumon/incumon-tall.ini"),
                                 QStringLiteral("/home/оператор/.local/share/incumon"),
                                 LogFolderCreation::WithParents};
    const ProgramPaths paths{dir.filePath(QStringLiteral("incumon.ini")), dir.path()};
    QStringList problems;

    AboutDialog about(installed);
    problems << unreadableShown(about, QStringLiteral("О программе"));

    QWidget owner;
    owner.resize(584, 703);
    QFileDialog openDialog(&owner);
    SilentPlayer player;
    const Autostart autostart(dir.filePath(QStringLiteral("autostart")));
    for (const Edition *edition : {&Edition::wide(), &Edition::tall()}) {
        SettingsDialog settings(*edition, paths.configFile, autostart, QStringLiteral("/usr/bin/incumon"),
                                QStringLiteral("/usr/share/sounds/incumon/тревога.wav"), player, openDialog, &owner);
        problems << unreadableShown(settings, QStringLiteral("Настойки ") + edition->programName);
    }

    PortSetupDialog port(SerialParams(), {{QStringLiteral("/dev/ttyS0"), QString()},
                                          {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("FT232R USB UART, FTDI, S/N A50285BI")}});
    problems << unreadableShown(port, QStringLiteral("Setup"));

    RecordLog log;
    ReportWindow report(log, ReportChoices().front().kind, paths.configFile, &owner);
    problems << unreadableShown(report, QStringLiteral("Данные"));

    NoticeWindow notice;
    notice.showNotice(QStringLiteral("Внимание!"),
                      QStringLiteral("Нет данных от инкубатора.\nНе открыт ком порт \"/dev/serial/by-id/"
                                     "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0\"."),
                      0);
    problems << unreadableShown(notice, QStringLiteral("notice"));
    notice.showNotice(QString(63, QChar(0x0416)), QString(255, QChar(0x0416)), 0);
    problems << unreadableShown(notice, QStringLiteral("longest notice"));

    MainWindow window(Edition::wide(), paths);
    window.start();
    problems << unreadableInNextBox(QStringLiteral("Справка"), [&] {
        testsupport::MenuItem(window, QStringLiteral("Анализ"), QStringLiteral("Справка"))->trigger();
    });
    problems << unreadableInNextBox(QStringLiteral("range"), [&] {
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *humidity = window.findChild<QLineEdit *>(QStringLiteral("EditT3H"));
        humidity->setFocus();
        QTRY_VERIFY(humidity->hasFocus());
        humidity->setText(QStringLiteral("120"));
        window.findChild<QLineEdit *>(QStringLiteral("EditT3L"))->setFocus(); // leaving the edit tells the range
    });
    window.findChild<QPushButton *>(QStringLiteral("Button1"))->click(); // a changed log: the question at close
    problems << unreadableInNextBox(QStringLiteral("Завершение работы"), [&] { window.close(); });

    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

// The same on an X server with a window manager: this test again, as a
// program of that desktop.
void TestDialogsOnDesktop::textsFitOnAnXServer()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QSKIP("already on an X server");
    testsupport::DesktopSession desktop;
    START_DESKTOP(desktop);
    QProcess self;
    self.setProcessEnvironment(desktop.environment());
    self.setProcessChannelMode(QProcess::MergedChannels);
    self.start(QCoreApplication::applicationFilePath(), {QStringLiteral("textsFit")});
    QVERIFY(self.waitForFinished(120000));
    const QByteArray output = self.readAll();
    QVERIFY2(self.exitStatus() == QProcess::NormalExit && self.exitCode() == 0, output.constData());
    QVERIFY2(output.contains("PASS   : TestDialogsOnDesktop::textsFit()"), output.constData());
}

QTEST_MAIN(TestDialogsOnDesktop)
#include "tst_dialogs_on_desktop.moc"
