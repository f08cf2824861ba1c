#include "platform/notice_window.h"
#include "platform/notifier.h"
#include "platform/tray_icon.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include "desktop_session.h"
#include "test_support.h"

using testsupport::DesktopSession;

namespace {
// The newest notice in the notification server's history, by its fields.
QVariantMap newestInHistory(const DesktopSession &desktop)
{
    const QJsonDocument json = QJsonDocument::fromJson(desktop.dunst({QStringLiteral("history")}).toUtf8());
    const QJsonArray newest = json.object().value(QStringLiteral("data")).toArray().first().toArray();
    QVariantMap fields;
    if (newest.isEmpty())
        return fields;
    const QJsonObject object = newest.first().toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
        fields.insert(it.key(), it.value().toObject().value(QStringLiteral("data")).toVariant());
    return fields;
}

QList<NoticeWindow *> noticeWindowsShown()
{
    QList<NoticeWindow *> shown;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<NoticeWindow *>(widget); window && window->isVisible())
            shown << window;
    }
    return shown;
}

// No session bus at all.
QDBusConnection noBus()
{
    return QDBusConnection::connectToBus(QStringLiteral("disabled:"), QStringLiteral("no bus"));
}
} // namespace

class TestNotifier : public QObject
{
    Q_OBJECT
private slots:
    void cutAndSentToTheTray_data();
    void cutAndSentToTheTray();
    void ownWindowWithoutTrayOrServer();
    void serverShowsOneNoticeAtATime();
};

void TestNotifier::cutAndSentToTheTray_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("seconds");
    QTest::newRow("alarm") << "Температура T1" << "За пределами допустимых значений!" << 10;
    QTest::newRow("long") << QString(70, QChar(0x0416)) << QString(300, QLatin1Char('x')) << 50;
    QTest::newRow("watchdog") << "Внимание!" << "Нет данных от инкубатора.\rНе открыт ком порт \"COM1\"." << 10;
}

// ShowTrayBalloon's contract: title cut to 63, text to 255, the timeout in
// milliseconds; with a notification area that draws balloons and no server,
// the tray shows it.
void TestNotifier::cutAndSentToTheTray()
{
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(int, seconds);
    const testsupport::NotificationAreaStandIn area(true);
    TrayIcon tray(QIcon{});
    tray.setIconVisible(true);
    Notifier notifier(tray, noBus(), QStringLiteral("incumon"));
    notifier.show(title, text, seconds, Notifier::Urgency::Critical);
    QCOMPARE(notifier.lastNotice().title, title.left(63));
    QCOMPARE(notifier.lastNotice().text, text.left(255));
    QCOMPARE(notifier.lastNotice().timeoutMs, seconds * 1000);
    QCOMPARE(notifier.noticeCount(), 1);
    QCOMPARE(notifier.lastRoute(), Notifier::Route::TrayBalloon);
    QVERIFY(noticeWindowsShown().isEmpty());
    QSignalSpy clicks(&notifier, &Notifier::clicked);
    emit tray.balloonClicked();
    QCOMPARE(clicks.count(), 1);
}

// Without a notification area and a server: one window in the corner, each
// notice replacing the one before, gone after its timeout or at a click.
void TestNotifier::ownWindowWithoutTrayOrServer()
{
    const testsupport::NotificationAreaStandIn area(false);
    TrayIcon tray(QIcon{});
    tray.setIconVisible(true);
    Notifier notifier(tray, noBus(), QStringLiteral("incumon"));
    notifier.show(QStringLiteral("Ошибка в данных!"), QStringLiteral("Не совпадает контрольная сумма."), 20,
                  Notifier::Urgency::Normal);
    QCOMPARE(notifier.lastRoute(), Notifier::Route::NoticeWindow);
    notifier.show(QStringLiteral("Внимание!"), QStringLiteral("Нет данных от инкубатора.\rНе открыт ком порт \"COM1\"."),
                  1, Notifier::Urgency::Critical);
    const QList<NoticeWindow *> shown = noticeWindowsShown();
    QCOMPARE(shown.size(), 1);
    const NoticeWindow *window = shown.constFirst();
    QCOMPARE(window, notifier.noticeWindow());
    QCOMPARE(window->windowTitle(), QStringLiteral("Внимание!"));
    QCOMPARE(window->title(), QStringLiteral("Внимание!"));
    QCOMPARE(window->text(), QStringLiteral("Нет данных от инкубатора.\nНе открыт ком порт \"COM1\"."));
    QVERIFY(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    const QRect screenArea = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(qAbs(window->geometry().right() - screenArea.right()) < 40);
    QVERIFY(qAbs(window->geometry().bottom() - screenArea.bottom()) < 40);
    QVERIFY(testsupport::UnreadableTexts(*window).isEmpty());
    // The second notice's timeout of one second, not the first one's twenty.
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 5000);

    QSignalSpy clicks(&notifier, &Notifier::clicked);
    notifier.show(QStringLiteral("Температура T1"), QStringLiteral("За пределами допустимых значений!"), 10,
                  Notifier::Urgency::Critical);
    QVERIFY(window->isVisible());
    QTest::mouseClick(const_cast<NoticeWindow *>(window), Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
    QVERIFY(!window->isVisible());
}

// A real notification server on a bus of the test's own: notices asked for
// faster than the server answers still leave one on screen, the newest;
// alarms go critical, others not; its text reaches the screen as it is; a
// click on it is reported; withdrawing takes it away; once the server is gone
// the next notice takes the program's own window.
void TestNotifier::serverShowsOneNoticeAtATime()
{
    DesktopSession desktop(DesktopSession::NotificationServer);
    START_DESKTOP(desktop);
    const QDBusConnection bus = QDBusConnection::connectToBus(desktop.busAddress(), QStringLiteral("test session"));
    QVERIFY(bus.isConnected());
    const testsupport::NotificationAreaStandIn area(false);
    TrayIcon tray(QIcon{});
    Notifier notifier(tray, bus, QStringLiteral("incumon"));

    for (int i = 1; i <= 5; ++i)
        notifier.show(QStringLiteral("Влажность %1").arg(i), QStringLiteral("За пределами допустимых значений!"), 10,
                      Notifier::Urgency::Critical);
    QCOMPARE(notifier.lastRoute(), Notifier::Route::DesktopServer);
    QVERIFY(DesktopSession::waitFor([&] {
        return desktop.dunst({QStringLiteral("count"), QStringLiteral("displayed")}) == QLatin1String("1")
            && newestInHistory(desktop).isEmpty();
    }));
    QTest::qWait(500); // anything still on its way would show up now
    QCOMPARE(desktop.dunst({QStringLiteral("count"), QStringLiteral("displayed")}), QStringLiteral("1"));
    QCOMPARE(desktop.dunst({QStringLiteral("count"), QStringLiteral("waiting")}), QStringLiteral("0"));

    QSignalSpy clicks(&notifier, &Notifier::clicked);
    desktop.dunst({QStringLiteral("action"), QStringLiteral("0")});
    QTRY_COMPARE_WITH_TIMEOUT(clicks.count(), 1, 5000);
    desktop.dunst({QStringLiteral("close-all")});
    QTRY_COMPARE_WITH_TIMEOUT(newestInHistory(desktop).value(QStringLiteral("summary")).toString(),
                              QStringLiteral("Влажность 5"), 5000);
    QCOMPARE(newestInHistory(desktop).value(QStringLiteral("category")).toString(), QStringLiteral("critical"));

    // A port named with markup characters: shown as typed, not as markup.
    notifier.show(QStringLiteral("Внимание!"), QStringLiteral("Не могу открыть порт: /dev/<b>&amp;"), 50,
                  Notifier::Urgency::Normal);
    QVERIFY(DesktopSession::waitFor(
        [&] { return desktop.dunst({QStringLiteral("count"), QStringLiteral("displayed")}) == QLatin1String("1"); }));
    notifier.withdraw();
    QVERIFY(DesktopSession::waitFor(
        [&] { return desktop.dunst({QStringLiteral("count"), QStringLiteral("displayed")}) == QLatin1String("0"); }));
    const QVariantMap last = newestInHistory(desktop);
    QCOMPARE(last.value(QStringLiteral("summary")).toString(), QStringLiteral("Внимание!"));
    QCOMPARE(last.value(QStringLiteral("body")).toString(), QStringLiteral("Не могу открыть порт: /dev/&lt;b&gt;&amp;amp;"));
    QCOMPARE(last.value(QStringLiteral("category")).toString(), QString());

    // The bus tells the notifier that the server went; a watcher of the test's
    // own on the same connection hears it in the same turn of the event loop.
    QDBusServiceWatcher gone(QStringLiteral("org.freedesktop.Notifications"), bus,
                             QDBusServiceWatcher::WatchForUnregistration);
    QSignalSpy unregistered(&gone, &QDBusServiceWatcher::serviceUnregistered);
    desktop.stopNotificationServer();
    QTRY_VERIFY_WITH_TIMEOUT(!unregistered.isEmpty(), 10000);
    notifier.show(QStringLiteral("Температура T1"), QStringLiteral("За пределами допустимых значений!"), 10,
                  Notifier::Urgency::Critical);
    QCOMPARE(notifier.lastRoute(), Notifier::Route::NoticeWindow);
    QCOMPARE(noticeWindowsShown().size(), 1);
}

QTEST_MAIN(TestNotifier)
#include "tst_notifier.moc"
