// The ending nobody can answer for: SIGTERM, SIGHUP and the desktop session
// ending. Nothing may wait for a person, a changed record log survives in a
// recovery file that the next start tells about, and what fails on the way
// goes to standard error.
#include "core/acquisition.h"
#include "core/daily_stats.h"
#include "core/edition.h"
#include "core/ini_file.h"
#include "core/record_log.h"
#include "platform/notifier.h"
#include "ui/application.h"
#include "ui/main_window.h"

#include <QDate>
#include <QDir>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <QtTest>

#include <unistd.h>

#include "test_support.h"

using testsupport::Deliver;
using testsupport::FrameBytes;
using testsupport::MakeFrame;
using testsupport::NotifierOf;
using testsupport::ReadBytes;

namespace {

// Standard error of this process, caught in a file while it lives.
class StandardErrorCapture
{
public:
    StandardErrorCapture()
    {
        if (!m_file.open())
            return;
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StandardErrorCapture() { restore(); }
    StandardErrorCapture(const StandardErrorCapture &) = delete;
    StandardErrorCapture &operator=(const StandardErrorCapture &) = delete;

    QString text()
    {
        restore();
        return QString::fromUtf8(ReadBytes(m_file.fileName()));
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    int m_saved = -1;
};

void noQuestions(MainWindow &window)
{
    window.dialogs().question = [](QWidget *, const QString &, const QString &text, bool) {
        [&] { QFAIL(qPrintable(QStringLiteral("asked \"%1\" with nobody there").arg(text))); }();
        return MainWindow::Dialogs::Answer::Cancel;
    };
}

void fileTwoLines(MainWindow &window)
{
    Deliver(window, FrameBytes(MakeFrame(0, 600, 600, 480)));
    Deliver(window, FrameBytes(MakeFrame(0, 601, 600, 480)));
    QCOMPARE(window.acquisition().recordLog().count(), 2);
}

QString expectedRecovery(const RecordLog &log)
{
    return QString::fromUtf8(log.toUtf8Text());
}

} // namespace

class TestSessionEnd : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void changedLogSurvivesAndIsToldOnce_data();
    void changedLogSurvivesAndIsToldOnce();
    void failuresGoToStandardErrorNotToABox();
    void commitSavesButTheProgramRunsOn();
    void signalWhileTheCloseQuestionIsOpen();
    // Last: the application's quit leaves the event loops of this process ended.
    void sessionManagersQuitEndsWithoutQuestions();

private:
    QStringList recoveryFiles() const
    {
        return QDir(m_dir->filePath(QStringLiteral("log"))).entryList({QStringLiteral("unsaved-*.txt")}, QDir::Files);
    }
    ProgramPaths paths() const { return {m_dir->filePath(QStringLiteral("incumon.ini")), m_dir->path()}; }

    // The status bar would otherwise say that there is no notification area.
    testsupport::NotificationAreaStandIn m_area;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSessionEnd::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestSessionEnd::changedLogSurvivesAndIsToldOnce_data()
{
    QTest::addColumn<QString>("log");
    QTest::newRow("lines filed, never saved") << QStringLiteral("filed");
    QTest::newRow("nothing filed") << QStringLiteral("empty");
    QTest::newRow("saved since") << QStringLiteral("saved");
}

// With the statistics off (the default), the record log is all there is of
// the run: a signal must not throw it away. The next start says where it is,
// in a notice and in the status bar; the one after that says nothing.
void TestSessionEnd::changedLogSurvivesAndIsToldOnce()
{
    QFETCH(QString, log);
    QString kept;
    {
        MainWindow window(Edition::wide(), paths());
        window.start();
        noQuestions(window);
        if (log != QLatin1String("empty"))
            fileTwoLines(window);
        if (log == QLatin1String("saved"))
            window.acquisition().recordLog().setModified(false);
        kept = expectedRecovery(window.acquisition().recordLog());
        testsupport::EndSession(window);
        QVERIFY(window.isEnding());
    }
    if (log != QLatin1String("filed")) {
        QCOMPARE(recoveryFiles(), QStringList());
        MainWindow next(Edition::wide(), paths());
        next.start();
        QCOMPARE(next.statusBar()->currentMessage(), QString());
        return;
    }
    QCOMPARE(recoveryFiles().size(), 1);
    const QString file = m_dir->filePath(QStringLiteral("log/") + recoveryFiles().constFirst());
    QCOMPARE(QString::fromUtf8(ReadBytes(file)), kept);
    {
        MainWindow next(Edition::wide(), paths());
        const int balloonsBefore = NotifierOf(next)->noticeCount();
        next.start();
        QVERIFY2(next.statusBar()->currentMessage().contains(QDir::toNativeSeparators(file)),
                 qPrintable(next.statusBar()->currentMessage()));
        QCOMPARE(NotifierOf(next)->noticeCount(), balloonsBefore + 1);
        QVERIFY(NotifierOf(next)->lastNotice().text.contains(QDir::toNativeSeparators(file)));
        // The file stays where it was told to be.
        QVERIFY(QFile::exists(file));
    }
    MainWindow third(Edition::wide(), paths());
    third.start();
    QCOMPARE(third.statusBar()->currentMessage(), QString());
}

// Nothing can be written (the INI's folder and the log folder are files, which
// binds root too): no box waits for a click, the program ends, and standard
// error says what was lost.
void TestSessionEnd::failuresGoToStandardErrorNotToABox()
{
    testsupport::WriteBytes(m_dir->filePath(QStringLiteral("blocker")), "a file, not a folder");
    testsupport::WriteBytes(m_dir->filePath(QStringLiteral("log")), "a file, not a folder");
    MainWindow window(Edition::wide(), {m_dir->filePath(QStringLiteral("blocker/incumon.ini")), m_dir->path()});
    window.start();
    noQuestions(window);
    window.acquisition().setStatisticsPeriod(60);
    fileTwoLines(window);

    bool boxShown = false;
    QTimer::singleShot(0, &window, [&] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            boxShown = true;
            box->close();
        }
    });
    StandardErrorCapture capture;
    testsupport::EndSession(window);
    const QString err = capture.text();
    QApplication::processEvents();
    QVERIFY(!boxShown);
    QVERIFY(window.isEnding());
    QVERIFY2(err.contains(QStringLiteral("Failed to store settings")), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("ежедневный файл не записан")), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("несохранённый журнал не записан")), qPrintable(err));
    // Each line starts with the time it happened.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd "));
    for (const QString &line : err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.contains(QStringLiteral("incumon: ")))
            QVERIFY2(line.startsWith(today), qPrintable(line));
    }
}

// The session manager's commit: statistics, settings and the changed log are
// written, but the logout may still be cancelled, so the program runs on and
// files the next frame. Closed in order later, its recovery file is no news.
void TestSessionEnd::commitSavesButTheProgramRunsOn()
{
    IniFile(paths().configFile).writeInteger(QStringLiteral("LogFile"), QStringLiteral("Time"), 60);
    {
        MainWindow window(Edition::wide(), paths());
        window.start();
        noQuestions(window);
        fileTwoLines(window);
        window.saveForSessionEnd();
        QVERIFY(!window.isEnding());
        QVERIFY(window.acquisition().pendingStatistics().isEmpty());
        QVERIFY(IniFile(paths().configFile).hasKey(QStringLiteral("Form"), QStringLiteral("Top")));
        QCOMPARE(recoveryFiles().size(), 1);
        QVERIFY(window.acquisition().recordLog().isModified());

        Deliver(window, FrameBytes(MakeFrame(0, 602, 600, 480)));
        QCOMPARE(window.acquisition().recordLog().count(), 3);
        window.dialogs().question = [](QWidget *, const QString &, const QString &, bool) {
            return MainWindow::Dialogs::Answer::No;
        };
        QVERIFY(window.close());
    }
    QCOMPARE(ReadBytes(DailyStatsPath(m_dir->path(), QDate::currentDate())).count("\r\nT1="), 3);
    MainWindow next(Edition::wide(), paths());
    next.start();
    QCOMPARE(next.statusBar()->currentMessage(), QString());
}

// The user closed the window and walked away from "Сохранить статистику?";
// the system ends the session meanwhile. The ending does its work at once, and
// whatever the box then returns, nothing more is asked or written over.
void TestSessionEnd::signalWhileTheCloseQuestionIsOpen()
{
    MainWindow window(Edition::wide(), paths());
    window.start();
    fileTwoLines(window);
    int asked = 0;
    window.dialogs().question = [&](QWidget *, const QString &, const QString &, bool) {
        ++asked;
        testsupport::EndSession(window);
        return MainWindow::Dialogs::Answer::Yes; // the box's default when it is closed from outside
    };
    window.dialogs().saveFile = [](QWidget *, const QString &, const QString &) -> std::optional<QString> {
        [] { QFAIL("the save dialog opened while the program was ending"); }();
        return std::nullopt;
    };
    QVERIFY(window.close());
    QCOMPARE(asked, 1);
    QVERIFY(window.isEnding());
    QCOMPARE(recoveryFiles().size(), 1);
    QVERIFY(IniFile(paths().configFile).hasKey(QStringLiteral("Form"), QStringLiteral("Top")));
}

// The session manager's last word (its "die" reaches Qt as the application's
// Quit event): the window ends as on SIGTERM, without its question.
void TestSessionEnd::sessionManagersQuitEndsWithoutQuestions()
{
    MainWindow window(Edition::wide(), paths());
    window.start();
    noQuestions(window);
    fileTwoLines(window);
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    QVERIFY(window.isEnding());
    QVERIFY(!window.isVisible());
    QCOMPARE(recoveryFiles().size(), 1);
}

INCUMON_TEST_MAIN(IncumonApplication, TestSessionEnd, 1280, 1024)
#include "tst_session_end.moc"
