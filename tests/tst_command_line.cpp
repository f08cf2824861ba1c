/*
 * Runs each built executable as a child process with a version, help or bad option, and checks its
 * exit code and what it prints on standard output and standard error. answers_data gives one row
 * per case. answers starts the program with no display and a private runtime folder, waits for it
 * to end, and compares the results. A good option must exit with 0 and print every listed
 * fragment. A bad one must exit with 2, print nothing on standard output and print one message on
 * standard error.
 */
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

// The programs' own options, asked of the real executables. They must answer
// without a display: there is none here, and Qt is told to use X, so a program
// that built a window before answering would fail instead.
class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
};

void TestCommandLine::answers_data()
{
    QTest::addColumn<QString>("binary");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("stdoutHas");
    QTest::addColumn<QString>("stderrHas"); // empty: nothing on standard error

    // The executable paths come from macros. The help text is expected to name files in the wide
    // program's folder.
    const QString wide = QStringLiteral(INCUMON_BIN);
    const QString tall = QStringLiteral(INCUMON_TALL_BIN);
    // The tall row also expects its ini file in this folder, so the rows assume both executables
    // sit side by side.
    const QString wideDir = QFileInfo(wide).path();
    QTest::newRow("incumon --version") << wide << QStringList{"--version"} << 0
                                       << QStringList{"incumon " INCUMON_VERSION "\n"} << "";
    QTest::newRow("incumon-tall -v") << tall << QStringList{"-v"} << 0
                                     << QStringList{"incumon-tall " INCUMON_VERSION "\n"} << "";
    // The help names the files of this very copy.
    QTest::newRow("incumon --help")
        << wide << QStringList{"--help"} << 0
        << QStringList{"Использование: incumon [-h | -v]", "--version", wideDir + "/incumon.ini",
                       wideDir + "/log/ГГГГ-ММ-ДД.txt"}
        << "";
    // The Qt option pair must be skipped by the program's own parser, and help must still be
    // answered before any window is built on xcb.
    QTest::newRow("incumon-tall -h, with Qt's own options")
        << tall << QStringList{"-platform", "xcb", "-h"} << 0
        << QStringList{"Использование: incumon-tall [-h | -v]", "вертикальное окно", wideDir + "/incumon-tall.ini"}
        << "";
    // Exit code 2 and an empty stdoutHas list: standard output must stay empty, and the message
    // goes to standard error.
    QTest::newRow("unknown option") << wide << QStringList{"-platform", "offscreen", "--verison"} << 2
                                    << QStringList{} << "incumon: неизвестный параметр «--verison»";
    QTest::newRow("stray argument") << tall << QStringList{"-platform", "offscreen", "port"} << 2 << QStringList{}
                                    << "incumon-tall: неизвестный параметр «port»";
}

void TestCommandLine::answers()
{
    QFETCH(QString, binary);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, stdoutHas);
    QFETCH(QString, stderrHas);

    // A runtime folder of the test's own, removed when this object goes out of scope.
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With no display variables and QT_QPA_PLATFORM forced to xcb, creating the GUI platform
    // fails. Only answers given before that point can pass.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    // A fixed locale keeps the run independent of the user's settings; both streams are decoded as
    // UTF-8 below.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(binary, arguments);
    // Fails the row if the program is still running after 30 seconds.
    QVERIFY(program.waitForFinished(30000));
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    for (const QString &text : stdoutHas)
        QVERIFY2(out.contains(text), qPrintable(QStringLiteral("missing: ") + text + QStringLiteral("\nin: ") + out));
    // An empty list means standard output must be empty as a whole, not merely lacking some
    // fragment.
    if (stdoutHas.isEmpty())
        QCOMPARE(out, QString());
    if (stderrHas.isEmpty())
        QCOMPARE(err, QString());
    else
        QVERIFY2(err.contains(stderrHas), qPrintable(err));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
