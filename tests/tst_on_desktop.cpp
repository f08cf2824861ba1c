// The real program on real desktops, each of its own: with a tray host, with
// a notification server and no tray, with neither. What the user would see is
// read back from the X server and the notification server.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "desktop_session.h"

using testsupport::DesktopSession;
using testsupport::ProgramOnDesktop;

namespace {
const QString kMainTitle = QStringLiteral("Монитор инкубатора");
const QStringList kNoticeTitles{"Влажность", "Температура T2", "Температура T1", "Внимание!", "Ошибка в данных!"};

// Limits that every reading of the simulated controller breaks: the three
// alarms stand from the first frame on.
void breakAllLimits(IniFile ini)
{
    for (const char *key : {"T1_HI", "T2_HI"})
        ini.writeInteger(QStringLiteral("Alarm"), QLatin1String(key), 100);
    for (const char *key : {"T1_LOW", "T2_LOW"})
        ini.writeInteger(QStringLiteral("Alarm"), QLatin1String(key), 50);
    ini.writeInteger(QStringLiteral("Alarm"), QStringLiteral("T3_HI"), 20);
    ini.writeInteger(QStringLiteral("Alarm"), QStringLiteral("T3_LOW"), 10);
}

// The notices the notification server keeps in its history, oldest first,
// each as its fields (summary, body, appname, category, ...).
QList<QVariantMap> history(const DesktopSession &desktop)
{
    const QJsonDocument json = QJsonDocument::fromJson(desktop.dunst({QStringLiteral("history")}).toUtf8());
    QList<QVariantMap> notices;
    const QJsonArray groups = json.object().value(QStringLiteral("data")).toArray();
    for (const QJsonValue &group : groups) {
        for (const QJsonValue &entry : group.toArray()) {
            QVariantMap fields;
            const QJsonObject object = entry.toObject();
            for (auto it = object.begin(); it != object.end(); ++it)
                fields.insert(it.key(), it.value().toObject().value(QStringLiteral("data")).toVariant());
            notices.prepend(fields); // dunst lists the newest first
        }
    }
    return notices;
}

// The program's own notice windows now on screen.
QStringList noticeWindowsShown(const DesktopSession &desktop)
{
    QStringList shown;
    for (const QString &title : kNoticeTitles) {
        for (const QString &window : desktop.windowsTitled(title))
            shown << title + QLatin1Char(' ') + window;
    }
    return shown;
}
} // namespace

class TestOnDesktop : public QObject
{
    Q_OBJECT
private slots:
    void standingAlarmLeavesOneNoticeOnTheServer();
    void ownNoticeWindowWithoutServerOrTray();
    void trayHostShowsIconAndBalloons();
    void minimiseToTheTray();
    void trayAppearingLater();
    void captionsAsTheProgramGivesThem();
};

// No tray, a notification server: the window shows despite StartInTrey=1, and
// alarms standing for over ten seconds leave one notice, the last one of the
// tick (T1 over T2 over humidity), critical.
void TestOnDesktop::standingAlarmLeavesOneNoticeOnTheServer()
{
    DesktopSession desktop(DesktopSession::NotificationServer);
    START_DESKTOP(desktop);
    ProgramOnDesktop program(desktop, QStringLiteral(INCUMON_BIN));
    QVERIFY(program.connectController());
    breakAllLimits(program.ini());
    program.ini().writeBool(QStringLiteral("Form"), QStringLiteral("StartInTrey"), true);
    QVERIFY(program.start());
    QVERIFY2(DesktopSession::waitFor([&] { return !program.mainWindow(true).isEmpty(); }),
             "the window must show when there is no notification area");

    QTest::qWait(11000);
    QVERIFY(program.running());
    QCOMPARE(desktop.dunst({QStringLiteral("count"), QStringLiteral("displayed")}), QStringLiteral("1"));
    QCOMPARE(desktop.dunst({QStringLiteral("count"), QStringLiteral("waiting")}), QStringLiteral("0"));
    // Nothing replaced went to the history on its own.
    QCOMPARE(desktop.dunst({QStringLiteral("count"), QStringLiteral("history")}), QStringLiteral("0"));
    QVERIFY(noticeWindowsShown(desktop).isEmpty());

    desktop.dunst({QStringLiteral("close-all")});
    QVERIFY(DesktopSession::waitFor([&] { return history(desktop).size() == 1; }));
    const QVariantMap notice = history(desktop).constFirst();
    QCOMPARE(notice.value(QStringLiteral("summary")).toString(), QStringLiteral("Температура T1"));
    QCOMPARE(notice.value(QStringLiteral("body")).toString(), QStringLiteral("За пределами допустимых значений!"));
    QCOMPARE(notice.value(QStringLiteral("category")).toString(), QStringLiteral("critical")); // see desktop_session.h
    QCOMPARE(notice.value(QStringLiteral("appname")).toString(), QStringLiteral("incumon"));
    QVERIFY(program.stop());
}

// Neither a notification server nor a tray: the program's own notice window
// shows in the bottom-right corner, the next notice replaces it (a bad
// checksum, then the silence of the controller), and a click on it brings
// the minimised window back.
void TestOnDesktop::ownNoticeWindowWithoutServerOrTray()
{
    DesktopSession desktop(DesktopSession::WindowManager);
    START_DESKTOP(desktop);
    ProgramOnDesktop program(desktop, QStringLiteral(INCUMON_BIN));
    QVERIFY(program.connectController({QStringLiteral("--bad-checksum-every"), QStringLiteral("3")}));
    program.ini().writeBool(QStringLiteral("ComPort1"), QStringLiteral("SignalOffData"), true);
    QVERIFY(program.start());

    QVERIFY2(DesktopSession::waitFor([&] { return !desktop.windowsTitled(QStringLiteral("Ошибка в данных!")).isEmpty(); }),
             "no notice window for the bad checksum");
    QCOMPARE(noticeWindowsShown(desktop).size(), 1);
    const QString notice = desktop.windowsTitled(QStringLiteral("Ошибка в данных!")).constFirst();
    const QString geometry = QString::fromLatin1(desktop.tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), notice}));
    auto value = [&geometry](const char *name) {
        return QRegularExpression(QLatin1String(name) + QStringLiteral(":\\s+(-?\\d+)")).match(geometry).captured(1).toInt();
    };
    const QRect place(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"));
    QVERIFY2(place.right() > 1280 - 40 && place.bottom() > 1024 - 40 && place.right() < 1280
                 && place.bottom() < 1024,
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height())));

    program.disconnectController(); // silence: the watchdog's notice replaces it
    QVERIFY(DesktopSession::waitFor([&] { return !desktop.windowsTitled(QStringLiteral("Внимание!")).isEmpty(); }));
    QCOMPARE(noticeWindowsShown(desktop), QStringList{QStringLiteral("Внимание! ") + notice});

    const QString window = program.mainWindow(true);
    QVERIFY(!window.isEmpty());
    desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QStringLiteral("--sync"), window});
    QVERIFY(DesktopSession::waitFor([&] { return desktop.mapState(window) != QLatin1String("IsViewable"); }));
    // The watchdog shows its notice again every three seconds while the line
    // is silent, so the notice closing is watched as it happens rather than
    // looked for afterwards, when the next one may already stand.
    QProcess noticeState;
    noticeState.setProcessEnvironment(desktop.environment());
    noticeState.start(QStringLiteral("xprop"), {QStringLiteral("-id"), notice, QStringLiteral("-spy"), QStringLiteral("WM_STATE")});
    const auto endWatch = qScopeGuard([&noticeState] {
        noticeState.kill();
        noticeState.waitForFinished();
    });
    QByteArray states;
    auto readStates = [&] {
        states += noticeState.readAllStandardOutput();
        return states;
    };
    QVERIFY2(DesktopSession::waitFor([&] { return readStates().contains("Normal"); }), states.constData());
    desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), notice,
                                             QStringLiteral("20"), QStringLiteral("20"), QStringLiteral("click"),
                                             QStringLiteral("1")});
    QVERIFY2(DesktopSession::waitFor([&] { return desktop.mapState(window) == QLatin1String("IsViewable"); }),
             "a click on the notice must bring the window back");
    QVERIFY2(DesktopSession::waitFor(
                 [&] {
                     const QByteArray seen = readStates();
                     return seen.contains("Withdrawn") || seen.contains("Iconic") || seen.contains("not found");
                 },
                 3000),
             states.constData());
    QVERIFY(program.stop());
}

// With a tray host: StartInTrey=1 starts with the icon alone, and notices
// are the tray's balloons (no notice window of the program's own).
void TestOnDesktop::trayHostShowsIconAndBalloons()
{
    DesktopSession desktop(DesktopSession::Tray);
    START_DESKTOP(desktop);
    ProgramOnDesktop program(desktop, QStringLiteral(INCUMON_BIN));
    QVERIFY(program.connectController({QStringLiteral("--bad-checksum-every"), QStringLiteral("3")}));
    program.ini().writeBool(QStringLiteral("Form"), QStringLiteral("StartInTrey"), true);
    QVERIFY(program.start());

    QVERIFY2(DesktopSession::waitFor([&] { return desktop.iconInTray(); }),
             "no icon in the tray");
    // A balloon: the program's own top-level window, unmanaged, at the tray.
    auto balloon = [&]() -> QString {
        for (const DesktopSession::Window &w : desktop.topLevelWindows()) {
            if (w.className == QLatin1String("incumon") && w.title != kMainTitle && w.geometry.width() > 50
                && desktop.mapState(w.id) == QLatin1String("IsViewable") && desktop.overrideRedirect(w.id))
                return w.id;
        }
        return QString();
    };
    QVERIFY2(DesktopSession::waitFor([&] { return !balloon().isEmpty(); }), "no balloon at the tray");
    QVERIFY(noticeWindowsShown(desktop).isEmpty());
    QVERIFY(program.mainWindow(true).isEmpty());
    QVERIFY(program.stop());
}

// With a tray host and MinToTrey=1, minimising takes the window and its
// taskbar entry away (it is no longer managed); the icon stays.
void TestOnDesktop::minimiseToTheTray()
{
    DesktopSession desktop(DesktopSession::Tray);
    START_DESKTOP(desktop);
    ProgramOnDesktop program(desktop, QStringLiteral(INCUMON_BIN));
    program.ini().writeBool(QStringLiteral("Form"), QStringLiteral("MinToTrey"), true);
    QVERIFY(program.start());
    QVERIFY(DesktopSession::waitFor([&] { return !program.mainWindow(true).isEmpty(); }));
    const QString window = program.mainWindow(true);
    QVERIFY(DesktopSession::waitFor([&] { return desktop.managed(window); }));

    desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), window});
    QVERIFY2(DesktopSession::waitFor([&] { return !desktop.managed(window); }), "still on the taskbar");
    QCOMPARE(desktop.mapState(window), QStringLiteral("IsUnMapped"));
    QVERIFY(desktop.iconInTray());
    QVERIFY(program.stop());
}

// No tray at first: minimising keeps a taskbar entry (the window stays
// managed). A tray host started later gets the icon, and from then on
// minimising goes to the tray.
void TestOnDesktop::trayAppearingLater()
{
    DesktopSession desktop(DesktopSession::WindowManager);
    START_DESKTOP(desktop);
    ProgramOnDesktop program(desktop, QStringLiteral(INCUMON_BIN));
    program.ini().writeBool(QStringLiteral("Form"), QStringLiteral("MinToTrey"), true);
    QVERIFY(program.start());
    QVERIFY(DesktopSession::waitFor([&] { return !program.mainWindow(true).isEmpty(); }));
    const QString window = program.mainWindow(true);

    desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), window});
    QVERIFY(DesktopSession::waitFor([&] { return desktop.mapState(window) != QLatin1String("IsViewable"); }));
    QTest::qWait(1000);
    QVERIFY2(desktop.managed(window), "minimised into a tray that does not exist");
    desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), window});
    QVERIFY(DesktopSession::waitFor([&] { return desktop.mapState(window) == QLatin1String("IsViewable"); }));

    QVERIFY2(desktop.startTray(), qPrintable(desktop.problem()));
    QVERIFY2(DesktopSession::waitFor([&] { return desktop.iconInTray(); }),
             "the icon did not come with the tray");
    // The program looks for the area every two seconds; until it has seen
    // this one, a minimised window is given back to try again.
    const bool toTray = DesktopSession::waitFor(
        [&] {
            desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), window});
            if (DesktopSession::waitFor([&] { return !desktop.managed(window); }, 1500))
                return true;
            desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), window});
            return false;
        },
        15000);
    QVERIFY2(toTray, "minimising ignores the new tray");
    QVERIFY(program.stop());
}

// On X11 Qt appends an application's display name to every caption; the
// program's boxes carry exactly their own: the question at close is titled
// "Завершение работы" and nothing more.
void TestOnDesktop::captionsAsTheProgramGivesThem()
{
    DesktopSession desktop(DesktopSession::WindowManager);
    START_DESKTOP(desktop);
    ProgramOnDesktop program(desktop, QStringLiteral(INCUMON_BIN));
    // Lines filed: the record log has changed. The simulator starts once the
    // program has opened the port; when it begins its third frame, the first
    // has long been waiting for the program, ahead of any key sent below.
    QVERIFY(program.connectController({QStringLiteral("--start-on-open"), QStringLiteral("--frames-hex")}));
    QVERIFY(program.start());
    QVERIFY(DesktopSession::waitFor([&] { return !program.mainWindow(true).isEmpty(); }));
    const QString window = program.mainWindow(true);
    QVERIFY2(DesktopSession::waitFor([&] { return program.framesSent() >= 3; }, 30000),
             "no frames: the program did not open the port");

    auto question = [&] {
        const QByteArray found = desktop.tool(QStringLiteral("xdotool"),
                                              {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                               QStringLiteral("--name"), QStringLiteral("^Завершение работы")})
                                     .trimmed();
        if (found.isEmpty())
            return QString();
        return QString::fromUtf8(desktop.tool(QStringLiteral("xdotool"),
                                              {QStringLiteral("getwindowname"), QString::fromLatin1(found.split('\n').first())}))
            .trimmed();
    };
    // The window manager's own close key, as a user would press it; on a busy
    // machine a key sent while the window is still being activated can be
    // lost, so it is pressed again while the program runs on without asking.
    bool asked = false;
    for (int attempt = 0; attempt < 3 && !asked && program.running(); ++attempt) {
        desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window,
                                                 QStringLiteral("key"), QStringLiteral("--clearmodifiers"),
                                                 QStringLiteral("alt+F4")});
        asked = DesktopSession::waitFor([&] { return !question().isEmpty(); }, 6000);
    }
    QVERIFY2(asked, program.running() ? "no question at close" : "the program ended without asking");
    QCOMPARE(question(), QStringLiteral("Завершение работы"));
    QVERIFY(program.stop()); // the session ends: nothing more is asked
}

QTEST_GUILESS_MAIN(TestOnDesktop)
#include "tst_on_desktop.moc"
