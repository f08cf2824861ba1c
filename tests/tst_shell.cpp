/*
 * A Qt Test suite that drives MainWindow's shell: the tray icon and its menu, minimising and
 * hiding, restoring the earlier window state, saving settings to an INI file, clamping a stored
 * placement onto a screen, the font dialog, the menus, the legend box and the hidden test button.
 * Each test builds a window on the temporary directory that init() gives it, and any settings it
 * needs are written to the INI file before the window is constructed. The test then calls start()
 * and acts on the window through tray actions, signals emitted on the QSystemTrayIcon, modal
 * dialogs caught with OnNextModal, or the window's dialogs() hooks. Checks read window state, the
 * INI file, the status bar and the acquisition counters.
 */
#include "core/edition.h"
#include "core/ini_file.h"
#include "core/record_log.h"
#include "platform/notifier.h"
#include "platform/tray_icon.h"
#include "ui/log_view.h"
#include "core/acquisition.h"
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "test_support.h"

using testsupport::MenuItem;
using testsupport::PartOf;
using testsupport::TrayIconOf;

namespace {
// The desktop's side of the tray icon: its activation and balloon signals
// are what a click on the notification area delivers.
QSystemTrayIcon *systemTray(const MainWindow &window)
{
    // Takes the first QSystemTrayIcon among the TrayIcon's children; tests emit its activated and
    // messageClicked signals directly, as if the desktop had sent them.
    return TrayIconOf(window)->findChild<QSystemTrayIcon *>();
}

// The tray menu's "Показать", "Скрыть" and "Выход".
QAction *trayItem(const MainWindow &window, const char *caption)
{
    // The caption goes through fromUtf8 because the Cyrillic captions in this file are passed as
    // UTF-8 char literals.
    return MenuItem(window, QStringLiteral("PopupMenu1"), QString::fromUtf8(caption));
}

LogView *logView(const MainWindow &window)
{
    // The log view is found by the object name "Memo1"; the font tests read its font after each
    // dialog closes.
    return PartOf<LogView>(window, "Memo1");
}

} // namespace

// Each private slot is a test, and each slot ending in _data supplies the rows for the test of the
// same name; QTestLib calls init() before each test function and each data row, so every row
// starts with a fresh directory and a notification area that is present.
class TestShell : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void hideKeepsTheIcon();
    void showing_data();
    void showing();
    void singleClickLeavesHiddenWindowHidden();
    void minimizing_data();
    void minimizing();
    void settingsCountStateBeforeHiding_data();
    void settingsCountStateBeforeHiding();
    void closeEndsProgramFromAnyState_data();
    void closeEndsProgramFromAnyState();
    void placeOffScreen_data();
    void placeOffScreen();
    void startInTrayMaximized();
    void withoutNotificationArea_data();
    void withoutNotificationArea();
    void notificationAreaComesAndGoes();
    void fontApplyTakesNameAndSizeOnly();
    void fontOkWritesApplyDoesNot();
    void menus_data();
    void menus();
    void legend();
    void testFrameButton_data();
    void testFrameButton();

private:
    // Held by pointer so that init() can replace it; the old QTemporaryDir removes its directory
    // when it is destroyed, and with it any INI file written by the previous row.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Sets whether the program sees a notification area; init() turns it on, and the tests that
    // need it gone turn it off before building the window.
    testsupport::NotificationAreaStandIn m_area;
    // The settings file is incumon.ini inside the temporary directory, which is also passed as the
    // second path; this only works after init() has set m_dir.
    ProgramPaths paths() const { return {m_dir->filePath(QStringLiteral("incumon.ini")), m_dir->path()}; }
    // A new IniFile on the same path on each call, so every read and write in the tests goes to
    // the file the window uses.
    IniFile ini() const { return IniFile(paths().configFile); }
};

void TestShell::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // If the temporary directory could not be made, the row fails here and does not run against a
    // missing path.
    QVERIFY(m_dir->isValid());
    // Undoes any setPresent(false) left by an earlier row.
    m_area.setPresent(true);
}

// Hiding through the tray menu takes the window away but keeps the icon, and the program does not
// start ending.
void TestShell::hideKeepsTheIcon()
{
    MainWindow window(Edition::wide(), paths());
    // The window only appears after start(); the constructor alone leaves it unshown.
    window.start();
    QVERIFY(window.isVisible());
    trayItem(window, "Скрыть")->trigger();
    QVERIFY(!window.isVisible());
    QVERIFY(TrayIconOf(window)->isIconVisible());
    QVERIFY(!window.isEnding());
}

// Each row gives the way of showing, whether the window was maximised first, and whether it was
// minimised rather than hidden with "Скрыть".
void TestShell::showing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<bool>("minimized"); // else hidden in the tray
    QTest::newRow("Показать, hidden") << "Показать" << false << false;
    QTest::newRow("Показать, minimised") << "Показать" << false << true;
    QTest::newRow("double click, hidden maximised") << "double click" << true << false;
    QTest::newRow("double click, minimised") << "double click" << false << true;
    QTest::newRow("balloon, hidden") << "balloon" << false << false;
    QTest::newRow("balloon, minimised from maximised") << "balloon" << true << true;
}

// Every way of showing brings the window back in the state it had, a
// minimised one set back first.
void TestShell::showing()
{
    QFETCH(QString, how);
    QFETCH(bool, maximized);
    QFETCH(bool, minimized);
    MainWindow window(Edition::wide(), paths());
    window.start();
    // Maximising before minimising or hiding sets the state that must come back at the end.
    if (maximized)
        window.showMaximized();
    if (minimized) {
        window.showMinimized();
        QVERIFY(window.isMinimized());
    } else {
        trayItem(window, "Скрыть")->trigger();
    }
    // Lets the minimise or hide take effect first. With no MinToTrey written, a minimised window
    // still counts as visible and a hidden one does not, so isVisible must equal minimized.
    QCoreApplication::processEvents();
    QCOMPARE(window.isVisible(), minimized);

    // The three branches copy the three sources of showing: the tray menu item, a double click on
    // the icon, and a click on the balloon message. An unknown value fails the row.
    if (how == QStringLiteral("Показать"))
        trayItem(window, "Показать")->trigger();
    else if (how == QLatin1String("double click"))
        emit systemTray(window)->activated(QSystemTrayIcon::DoubleClick);
    else if (how == QLatin1String("balloon"))
        emit systemTray(window)->messageClicked();
    else
        QFAIL("unknown way of showing");

    QVERIFY(window.isVisible());
    QVERIFY(!window.isMinimized());
    // A window maximised before must come back maximised, and a normal one must come back normal.
    QCOMPARE(window.isMaximized(), maximized);
}

// A single click is told only after the double-click time, never as part of
// a double click, and it does not show a hidden window.
void TestShell::singleClickLeavesHiddenWindowHidden()
{
    MainWindow window(Edition::wide(), paths());
    window.start();
    trayItem(window, "Скрыть")->trigger();
    // Records each single click the TrayIcon reports after it has decided the click was not part
    // of a double click.
    QSignalSpy clicks(TrayIconOf(window), &TrayIcon::clicked);
    emit systemTray(window)->activated(QSystemTrayIcon::Trigger);
    // Polls for up to 10 s, because the single click is only reported after the double-click
    // interval has passed.
    QTRY_COMPARE_WITH_TIMEOUT(clicks.count(), 1, 10000);
    QVERIFY(!window.isVisible());

    // Press, then the double click: only the double click counts.
    emit systemTray(window)->activated(QSystemTrayIcon::Trigger);
    emit systemTray(window)->activated(QSystemTrayIcon::DoubleClick);
    QVERIFY(window.isVisible());
    // Waiting past the double-click interval plus a 200 ms margin gives a dropped click the time
    // to arrive if it had still been pending; the count staying at 1 shows it never came.
    QTest::qWait(QApplication::doubleClickInterval() + 200);
    QCOMPARE(clicks.count(), 1);
}

void TestShell::minimizing_data()
{
    QTest::addColumn<bool>("toTray");
    QTest::newRow("MinToTrey on") << true;
    QTest::newRow("MinToTrey off") << false;
}

void TestShell::minimizing()
{
    QFETCH(bool, toTray);
    // Written before the window is built, so the window reads the setting from the file at
    // construction or start.
    ini().writeBool(QStringLiteral("Form"), QStringLiteral("MinToTrey"), toTray);
    MainWindow window(Edition::wide(), paths());
    window.start();
    window.showMinimized();
    if (toTray) {
        // With MinToTrey on, the hide follows the minimise later, so this polls for up to 5 s.
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 5000);
    } else {
        // With it off, the short wait gives a wrongly queued hide the chance to happen before the
        // checks.
        QTest::qWait(50);
        QVERIFY(window.isVisible());
        QVERIFY(window.isMinimized());
    }
    // In both cases the icon stays visible and the program keeps running.
    QVERIFY(TrayIconOf(window)->isIconVisible());
    QVERIFY(!window.isEnding());
}

void TestShell::settingsCountStateBeforeHiding_data()
{
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<bool>("toTray");
    QTest::addColumn<QString>("how");
    QTest::newRow("maximised, minimised") << true << false << "minimise";
    QTest::newRow("maximised, minimised to the tray") << true << true << "minimise";
    QTest::newRow("maximised, hidden") << true << false << "hide";
    QTest::newRow("normal, minimised to the tray") << false << true << "minimise";
    QTest::newRow("normal, hidden") << false << false << "hide";
}

// A minimised or hidden window is recorded in the state it had before:
// InitMax, and the size only for a normal window.
void TestShell::settingsCountStateBeforeHiding()
{
    QFETCH(bool, maximized);
    QFETCH(bool, toTray);
    QFETCH(QString, how);
    ini().writeBool(QStringLiteral("Form"), QStringLiteral("MinToTrey"), toTray);
    MainWindow window(Edition::wide(), paths());
    window.start();
    if (maximized)
        window.showMaximized();
    if (how == QLatin1String("minimise"))
        window.showMinimized();
    else
        trayItem(window, "Скрыть")->trigger();
    // This is true at once when toTray is false; it only waits when the window has to go to the
    // tray.
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible() || !toTray, 5000);
    // close() returns true when the close is accepted, and that is when the settings are written.
    QVERIFY(window.close());
    // The default is the opposite of the expected value, so a missing InitMax key fails either
    // way. For example, with maximized true the default is false, and a missing key reads false,
    // not true.
    QCOMPARE(ini().readBool(QStringLiteral("Form"), QStringLiteral("InitMax"), !maximized), maximized);
    // A Width key may only be present when the window was normal before it was minimised or
    // hidden.
    QCOMPARE(ini().hasKey(QStringLiteral("Form"), QStringLiteral("Width")), !maximized);
}

void TestShell::closeEndsProgramFromAnyState_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("state");
    QTest::newRow("close box, MinToTrey on") << "close box" << "shown";
    QTest::newRow("tray Выход, hidden") << "PopupMenu1" << "hidden";
    QTest::newRow("menu Выход, minimised") << "Файл" << "minimised";
}

// The close box ends the program even with MinToTrey on, and every "Выход"
// ends it from any state, after the question about the changed log.
void TestShell::closeEndsProgramFromAnyState()
{
    QFETCH(QString, how);
    QFETCH(QString, state);
    ini().writeBool(QStringLiteral("Form"), QStringLiteral("MinToTrey"), true);
    MainWindow window(Edition::wide(), paths());
    window.start();
    PartOf<QPushButton>(window, "Button1")->click(); // a changed log, so the question is asked
    int asked = 0;
    // Replaces the question dialog, answers No, and counts the calls so that each route can be
    // shown to ask exactly once.
    window.dialogs().question = [&](QWidget *, const QString &, const QString &, bool) {
        ++asked;
        return MainWindow::Dialogs::Answer::No;
    };
    if (state == QLatin1String("hidden")) {
        trayItem(window, "Скрыть")->trigger();
    } else if (state == QLatin1String("minimised")) {
        // With MinToTrey on the window goes to the tray; the menu is still the way out.
        window.showMinimized();
    }
    if (how == QLatin1String("close box")) {
        // The close box must end the program even though MinToTrey is set.
        QVERIFY(window.close());
    } else {
        // how names the menu that holds "Выход": "PopupMenu1" is the tray menu and "Файл" the
        // top-level menu.
        MenuItem(window, how, QStringLiteral("Выход"))->trigger();
    }
    // After ending, the window is gone, the icon is removed and Top has been saved, even when the
    // window was hidden or minimised.
    QVERIFY(window.isEnding());
    QCOMPARE(asked, 1);
    QVERIFY(!window.isVisible());
    QVERIFY(!TrayIconOf(window)->isIconVisible());
    QVERIFY(ini().hasKey(QStringLiteral("Form"), QStringLiteral("Top")));
}

void TestShell::placeOffScreen_data()
{
    QTest::addColumn<bool>("tall");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // Columns are the Top, Left, Width and Height keys in that order. Note that top comes before
    // left, the reverse of x,y.
    QTest::newRow("far right and down") << false << 30000 << 30000 << 584 << 703;
    QTest::newRow("far up and left") << false << -30000 << -30000 << 584 << 703;
    QTest::newRow("below only") << true << 30000 << 100 << 640 << 739;
    QTest::newRow("zero size") << false << 100 << 100 << 0 << 0;
    QTest::newRow("negative size, tall") << true << 100 << 100 << -400 << -1;
    QTest::newRow("off screen, zero size, tall") << true << 30000 << 30000 << 0 << 0;
    QTest::newRow("huge size") << false << 100 << 100 << 100000 << 100000;
    // INT_MAX in all four keys, on the tall edition.
    QTest::newRow("largest integers, tall") << true << 2147483647 << 2147483647 << 2147483647 << 2147483647;
    // INT_MIN is written as -2147483647 - 1 because the literal 2147483648 does not fit in an int.
    QTest::newRow("smallest integers") << false << -2147483647 - 1 << -2147483647 - 1 << -2147483647 - 1
                                       << -2147483647 - 1;
}

// A hand-edited file or a monitor since removed must not open the window
// where nobody can reach it, nor smaller than its minimum, nor larger than
// the screen (a window of the largest size crashed the program at start).
void TestShell::placeOffScreen()
{
    QFETCH(bool, tall);
    QFETCH(int, top);
    QFETCH(int, left);
    QFETCH(int, width);
    QFETCH(int, height);
    const Edition &edition = tall ? Edition::tall() : Edition::wide();
    IniFile file = ini();
    file.writeInteger(QStringLiteral("Form"), QStringLiteral("Top"), top);
    file.writeInteger(QStringLiteral("Form"), QStringLiteral("Left"), left);
    file.writeInteger(QStringLiteral("Form"), QStringLiteral("Width"), width);
    file.writeInteger(QStringLiteral("Form"), QStringLiteral("Height"), height);
    MainWindow window(edition, paths());
    window.start();
    QVERIFY(window.isVisible());
    // 557 is the lowest width accepted here, and the lowest height comes from the edition.
    QVERIFY(window.width() >= 557);
    QVERIFY(window.height() >= edition.minimumHeight);
    // The title bar's corner lies on a screen, and so does a good part of the window.
    const QRect frame = window.frameGeometry();
    // A point 10 px inside the frame's top-left corner must lie on some screen; screenAt returns
    // null when it does not, and the message then gives the frame's position.
    QScreen *screen = QGuiApplication::screenAt(frame.topLeft() + QPoint(10, 10));
    QVERIFY2(screen, qPrintable(QStringLiteral("at %1,%2").arg(frame.x()).arg(frame.y())));
    const QRect seen = screen->availableGeometry().intersected(frame);
    // At least 100 by 100 pixels of the frame must fall inside the screen's available area.
    QVERIFY(seen.width() >= 100 && seen.height() >= 100);
    // The upper bound is the available width unless that is below the minimum. For example, a
    // 1920-wide area allows up to 1920, while a 500-wide one allows up to 557.
    QVERIFY(window.width() <= std::max(557, screen->availableGeometry().width()));
    QVERIFY(window.height() <= std::max(edition.minimumHeight, screen->availableGeometry().height()));
    // Waiting for exposure and grabbing the window makes it paint at its clamped size, which is
    // where the huge-size rows would go wrong.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!window.grab().isNull());
}

// Started in the tray with InitMax: the first double click shows the window maximised.
void TestShell::startInTrayMaximized()
{
    IniFile file = ini();
    // With both StartInTrey and InitMax set, start() leaves the window hidden with only the icon
    // shown.
    file.writeBool(QStringLiteral("Form"), QStringLiteral("StartInTrey"), true);
    file.writeBool(QStringLiteral("Form"), QStringLiteral("InitMax"), true);
    MainWindow window(Edition::wide(), paths());
    window.start();
    QVERIFY(!window.isVisible());
    QVERIFY(TrayIconOf(window)->isIconVisible());
    emit systemTray(window)->activated(QSystemTrayIcon::DoubleClick);
    QVERIFY(window.isVisible());
    QVERIFY(window.isMaximized());
}

void TestShell::withoutNotificationArea_data()
{
    QTest::addColumn<bool>("startInTray");
    QTest::addColumn<bool>("minToTray");
    QTest::newRow("StartInTrey") << true << false;
    QTest::newRow("MinToTrey") << false << true;
    QTest::newRow("both") << true << true;
}

// Without a notification area the window stays reachable: it shows at start
// and minimises normally whatever the settings say, and the status bar says
// once why.
void TestShell::withoutNotificationArea()
{
    QFETCH(bool, startInTray);
    QFETCH(bool, minToTray);
    // Turned off before the window exists, so it starts with no notification area present.
    m_area.setPresent(false);
    IniFile file = ini();
    file.writeBool(QStringLiteral("Form"), QStringLiteral("StartInTrey"), startInTray);
    file.writeBool(QStringLiteral("Form"), QStringLiteral("MinToTrey"), minToTray);
    MainWindow window(Edition::wide(), paths());
    // The spy is set up before start(), so the message given at start is counted too.
    QSignalSpy messages(window.statusBar(), &QStatusBar::messageChanged);
    window.start();
    QVERIFY(window.isVisible());
    const QString told = window.statusBar()->currentMessage();
    // The status text must name the reason; its text is shown if the check fails.
    QVERIFY2(told.contains(QStringLiteral("трей")), qPrintable(told));

    // Even with MinToTrey set, minimising leaves the window visible and minimised.
    window.showMinimized();
    QTest::qWait(100);
    QVERIFY(window.isVisible());
    QVERIFY(window.isMinimized());
    // Among all status changes, the start message must appear exactly once: minimising must not
    // repeat it.
    QCOMPARE(std::count_if(messages.cbegin(), messages.cend(),
                           [&told](const QList<QVariant> &m) { return m.constFirst().toString() == told; }),
             1);
}

// An area that appears later brings minimising to the tray back; one that
// goes away while the window is hidden in it gives the window back.
void TestShell::notificationAreaComesAndGoes()
{
    m_area.setPresent(false);
    ini().writeBool(QStringLiteral("Form"), QStringLiteral("MinToTrey"), true);
    MainWindow window(Edition::wide(), paths());
    window.start();
    // The spy starts after start(), so the start-time message is left out and the final check can
    // expect nothing.
    QSignalSpy messages(window.statusBar(), &QStatusBar::messageChanged);
    // The area appears after start; minimising must now send the window to the tray again.
    m_area.setPresent(true, TrayIconOf(window));
    window.showMinimized();
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 5000);
    QVERIFY(TrayIconOf(window)->isIconVisible());

    // The area goes away while the window is in it, so the window must come back shown and not
    // minimised.
    m_area.setPresent(false, TrayIconOf(window));
    QVERIFY(window.isVisible());
    QVERIFY(!window.isMinimized());
    QVERIFY(messages.isEmpty()); // said once already, at start
}

// Apply takes only name and size, and writes nothing.
void TestShell::fontApplyTakesNameAndSizeOnly()
{
    MainWindow window(Edition::wide(), paths());
    window.start();
    const QFont before = logView(window)->font();
    // Picks a family other than the current one, so the change can be seen, at 17 pt.
    QFont chosen(before.family() == QLatin1String("DejaVu Serif") ? QStringLiteral("DejaVu Sans Mono")
                                                                  : QStringLiteral("DejaVu Serif"),
                 17);
    // The style flags are set so the test can show that Apply does not carry them over.
    chosen.setBold(true);
    chosen.setItalic(true);
    chosen.setUnderline(true);
    chosen.setStrikeOut(true);
    QFont applied;
    // OnNextModal runs the lambda on the next QFontDialog that opens modally. The lambda presses
    // the button captioned "Применить" and then rejects the dialog.
    testsupport::OnNextModal<QFontDialog>(this, [&](QFontDialog *dialog) {
        dialog->setCurrentFont(chosen);
        // The comparisons use the font the dialog itself reports, not chosen.
        applied = dialog->currentFont();
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            if (button->text() == QStringLiteral("Применить"))
                button->click();
        }
        dialog->reject();
    });
    MenuItem(window, QStringLiteral("Настройки"), QStringLiteral("Шрифт"))->trigger();
    // Shows that the flags did reach the dialog, so their absence on the log view means something.
    QVERIFY(applied.bold() && applied.italic() && applied.underline() && applied.strikeOut());
    const QFont after = logView(window)->font();
    QCOMPARE(after.family(), applied.family());
    QCOMPARE(after.pointSize(), 17);
    QCOMPARE(after.bold(), before.bold());
    QCOMPARE(after.italic(), before.italic());
    QCOMPARE(after.underline(), before.underline());
    QCOMPARE(after.strikeOut(), before.strikeOut());
    // Apply alone does not even create the settings file.
    QVERIFY(!QFile::exists(paths().configFile));
}

// OK writes Font/Name and Size; Apply then Cancel keeps the applied font for
// this run only; the next start shows the font last confirmed with OK.
void TestShell::fontOkWritesApplyDoesNot()
{
    const QStringList families = QFontDatabase::families();
    // Needs the current family plus two others.
    if (families.size() < 3)
        QSKIP("the font dialog needs a few installed families");
    MainWindow window(Edition::wide(), paths());
    window.start();
    QStringList others;
    // Private families are left out, so only families the dialog can offer are used.
    for (const QString &family : families) {
        if (family != logView(window)->font().family() && !QFontDatabase::isPrivateFamily(family))
            others << family;
    }
    QVERIFY(others.size() >= 2);

    const QString original = logView(window)->font().family();
    QFont confirmed;
    testsupport::OnNextModal<QFontDialog>(this, [&](QFontDialog *dialog) {
        dialog->setCurrentFont(QFont(others[0], 13));
        confirmed = dialog->currentFont();
        dialog->accept();
    });
    MenuItem(window, QStringLiteral("Настройки"), QStringLiteral("Шрифт"))->trigger();
    // The confirmed family must differ from the original so that the change can be seen.
    QVERIFY(confirmed.family() != original);
    QCOMPARE(ini().readString(QStringLiteral("Font"), QStringLiteral("Name"), QString()), confirmed.family());
    QCOMPARE(ini().readInteger(QStringLiteral("Font"), QStringLiteral("Size"), 0), confirmed.pointSize());
    QCOMPARE(logView(window)->font().family(), confirmed.family());
    QCOMPARE(logView(window)->font().pointSize(), confirmed.pointSize());

    QFont applied;
    bool applyFound = false;
    // Second dialog: a different family at 19 pt, Apply, then Cancel.
    testsupport::OnNextModal<QFontDialog>(this, [&](QFontDialog *dialog) {
        dialog->setCurrentFont(QFont(others[1], 19));
        applied = dialog->currentFont();
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            if (button->text() == QStringLiteral("Применить")) {
                applyFound = true;
                button->click();
            }
        }
        dialog->reject();
    });
    MenuItem(window, QStringLiteral("Настройки"), QStringLiteral("Шрифт"))->trigger();
    // Without this the checks below could pass even if no Apply button had been found.
    QVERIFY(applyFound);
    QVERIFY(applied.family() != confirmed.family());
    QCOMPARE(logView(window)->font().family(), applied.family());
    QCOMPARE(logView(window)->font().pointSize(), applied.pointSize());
    // The INI file still holds the font confirmed with OK, not the applied one.
    QCOMPARE(ini().readString(QStringLiteral("Font"), QStringLiteral("Name"), QString()), confirmed.family());
    QCOMPARE(ini().readInteger(QStringLiteral("Font"), QStringLiteral("Size"), 0), confirmed.pointSize());

    // A second window on the same paths reads the INI file, so it shows the font confirmed with
    // OK.
    MainWindow next(Edition::wide(), paths());
    next.start();
    QCOMPARE(logView(next)->font().family(), confirmed.family());
    QCOMPARE(logView(next)->font().pointSize(), confirmed.pointSize());
}

void TestShell::menus_data()
{
    // "-" stands for a separator. The "Т" of the copy items is Cyrillic, the
    // "T" of "Разность T1 T2" Latin.
    QTest::addColumn<QString>("menu");
    // The expected captions, in order, with separators as described above.
    QTest::addColumn<QStringList>("items");
    QTest::newRow("MainMenu1") << "MainMenu1"
                               << QStringList{"Файл", "Правка", "Анализ", "Настройки"};
    QTest::newRow("Файл") << "Файл" << QStringList{"Открыть..", "Сохранить как..", "-", "Выход"};
    QTest::newRow("Правка") << "Правка"
                            << QStringList{"Сброс тревоги", "-", "Копировать в буфер обмена \u04221",
                                           "Копировать в буфер обмена \u04222", "Копировать в буфер обмена \u04223",
                                           "Копировать в буфер обмена HM", "-", "Очистить"};
    QTest::newRow("Анализ") << "Анализ"
                            << QStringList{"Перевороты лотков", "Влажность", "Разность T1 T2", "Включение нагрева",
                                           "Звуковой сигнал", "Аварийное охлаждение", "Аварийное реле", "-",
                                           "Справка"};
    QTest::newRow("Настройки") << "Настройки"
                               << QStringList{"Ком порт", "Настройки", "-", "Шрифт", "-", "О программе"};
    QTest::newRow("PopupMenu1") << "PopupMenu1" << QStringList{"Показать", "Скрыть", "-", "Выход"};
}

void TestShell::menus()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, items);
    MainWindow window(Edition::wide(), paths());
    QList<QAction *> actions;
    if (menu == QLatin1String("MainMenu1")) {
        // The menu bar itself carries the object name MainMenu1.
        QCOMPARE(window.menuBar()->objectName(), menu);
        actions = window.menuBar()->actions();
    } else if (menu == QLatin1String("PopupMenu1")) {
        auto *popup = window.findChild<QMenu *>(menu);
        QVERIFY(popup);
        // The tray icon's context menu must be this very QMenu.
        QCOMPARE(systemTray(window)->contextMenu(), popup);
        actions = popup->actions();
    } else {
        // A top-level menu is found by its caption on the menu bar; the last match wins.
        for (QAction *top : window.menuBar()->actions()) {
            if (top->text() == menu && top->menu())
                actions = top->menu()->actions();
        }
    }
    QStringList shown;
    for (const QAction *a : std::as_const(actions))
        shown << (a->isSeparator() ? (a->text().isEmpty() ? QStringLiteral("-") : QStringLiteral("-") + a->text())
                                   : a->text());
    // Order and count must match exactly.
    QCOMPARE(shown, items);
}

// "Справка": one plain box titled with the program's title, the eight lines
// joined by CR LF and no line break at the end.
void TestShell::legend()
{
    MainWindow window(Edition::wide(), paths());
    QStringList shown;
    // Replaces the information box and records each caption and text, so one call adds exactly two
    // entries.
    window.dialogs().inform = [&](QWidget *, const QString &caption, const QString &text) {
        shown << caption << text;
    };
    MenuItem(window, QStringLiteral("Анализ"), QStringLiteral("Справка"))->trigger();
    const QString expected = QStringLiteral(
        "1 - Звуковая сигнализация\r\n2 - Включение вывода НАГРЕВ\r\n3 - Разность между \u04221 и \u04222\r\n"
        "4 - Увлажнение включено\r\n5 - Движение\r\n6 - Реверс\r\n7 - Включение вывода аварийного охлаждения\r\n"
        "8 - Включение вывода аварийного реле");
    // One call, with the program's title and the eight-line text.
    QCOMPARE(shown, (QStringList{QStringLiteral("Монитор инкубатора"), expected}));

    // The box itself: plain, with no icon.
    MainWindow plain(Edition::wide(), paths());
    // Starts as Warning, so a box that never opened fails the NoIcon comparison.
    QMessageBox::Icon icon = QMessageBox::Warning;
    QString title;
    QString text;
    // The plain window has no inform hook, so the real QMessageBox opens and is caught here.
    testsupport::OnNextModal<QMessageBox>(this, [&](QMessageBox *box) {
        icon = box->icon();
        title = box->windowTitle();
        text = box->text();
        box->accept();
    });
    MenuItem(plain, QStringLiteral("Анализ"), QStringLiteral("Справка"))->trigger();
    QCOMPARE(icon, QMessageBox::NoIcon);
    QCOMPARE(title, QStringLiteral("Монитор инкубатора"));
    QCOMPARE(text, expected);
}

void TestShell::testFrameButton_data()
{
    QTest::addColumn<bool>("tall");
    QTest::newRow("incumon") << false;
    QTest::newRow("incumon-tall") << true;
}

// The hidden "button1" makes frames that always pass the checksum, fill the
// panels and file a line, without touching a frame half gathered.
void TestShell::testFrameButton()
{
    QFETCH(bool, tall);
    MainWindow window(tall ? Edition::tall() : Edition::wide(), paths());
    window.start();
    // Found by the object name "Button1", while its caption is "button1".
    auto *button = window.findChild<QPushButton *>(QStringLiteral("Button1"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("button1"));
    // isHidden shows it was hidden explicitly, and isVisible shows it stays off screen.
    QVERIFY(button->isHidden());
    QVERIFY(!button->isVisible());

    // Three zero bytes start a frame without finishing it, so three bytes are waiting.
    testsupport::Deliver(window, QByteArray(3, '\0'));
    QCOMPARE(window.acquisition().frames().fill(), 3);
    constexpr int clicks = 20;
    for (int i = 0; i < clicks; ++i)
        button->click();
    // No notice is raised across the twenty generated frames.
    QCOMPARE(testsupport::NotifierOf(window)->noticeCount(), 0);
    // Each click files exactly one line.
    QCOMPARE(window.acquisition().recordLog().count(), clicks);
    // The three bytes gathered before are still waiting, untouched by the button.
    QCOMPARE(window.acquisition().frames().fill(), 3);
    QVERIFY(PartOf<QLabel>(window, "Panel1")->text().endsWith(QStringLiteral("°C")));
    QVERIFY(PartOf<QLabel>(window, "Panel2")->text().endsWith(QStringLiteral("°C")));
    // Panel3 must hold "°C" followed by two spaces, so more text comes after it.
    QVERIFY(PartOf<QLabel>(window, "Panel3")->text().contains(QStringLiteral("°C  ")));
    // The last line, at index clicks - 1, starts with "T1=".
    QVERIFY(window.acquisition().recordLog().line(clicks - 1).startsWith(QStringLiteral("T1=")));
}

// QTEST_MAIN supplies main(), creating the application object and running every test slot; the moc
// include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestShell)
#include "tst_shell.moc"
