/*
 * Checks Autostart, which writes a desktop entry for a program path into a system-wide autostart
 * folder and reads back whether a given path is set to start. When the system-wide folder is out
 * of reach, it writes the entry into the user's folder instead. A user entry overrides a
 * system-wide one of the same name when reading, and a system-wide write removes the user's entry.
 * The tests work only in temporary folders: initTestCase points INCUMON_AUTOSTART_DIR at an unused
 * temp path, and init gives each test a fresh XDG_CONFIG_HOME. A folder is made unreachable by
 * putting a regular file where it must go, which fails even for root. Failures are expected as
 * AppError, and their messages are checked.
 */
#include "core/app_error.h"
#include "platform/autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "test_support.h"

namespace {
// These are two editions of the program. An entry written for one must not count as enabled for
// the other.
const QString kExe = QStringLiteral("/opt/incumon/incumon");
const QString kTallExe = QStringLiteral("/opt/incumon/incumon-tall");

// QVERIFY and QCOMPARE here return from writeFile only. The calling test carries on, but it is
// already marked as failed.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestAutostart : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void execValueRoundTrip_data();
    void execValueRoundTrip();
    void recognition_data();
    void recognition();
    void unreadableFolderIsDisabled();
    void enableCreatesFolderAndEntry();
    void enableWithAwkwardPath();
    void enableReplacesOtherEdition();
    void disableRemovesAnyEntry();
    void folderCannotBeCreated();
    void entryCannotBeWritten();
    void userEntryWhenSystemFolderOutOfReach();
    void userEntryDecides_data();
    void userEntryDecides();
    void systemWideEnableRemovesHidingUserEntry();
    void defaultFolder();

private:
    // The user's configuration folder of one test ($XDG_CONFIG_HOME).
    std::unique_ptr<QTemporaryDir> m_home;
    // Holds XDG_CONFIG_HOME set to m_home for the length of one test.
    std::unique_ptr<testsupport::ScopedEnv> m_configHome;
    // This is where Autostart is expected to fall back to, and userEntryWhenSystemFolderOutOfReach
    // compares it with Autostart::userFolder().
    QString userFolder() const { return m_home->filePath(QStringLiteral("autostart")); }
    QString userEntry() const { return userFolder() + QStringLiteral("/Инкубатор.desktop"); }
};

void TestAutostart::initTestCase()
{
    // Whatever happens below, the system folder is never the one in use.
    qputenv("INCUMON_AUTOSTART_DIR", QDir::tempPath().toUtf8() + "/incumon-tst-autostart-unused");
}

void TestAutostart::init()
{
    // Nor is the user's own folder.
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    m_configHome = std::make_unique<testsupport::ScopedEnv>("XDG_CONFIG_HOME", m_home->path());
}

void TestAutostart::cleanup()
{
    // Released in the reverse order that init created them.
    m_configHome.reset();
    m_home.reset();
}

void TestAutostart::execValueRoundTrip_data()
{
    // data is what Autostart::dataFor makes from a path, and exec is the Exec= value the desktop
    // file holds for it.
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("exec");

    QTest::newRow("plain") << Autostart::dataFor(kExe) << QStringLiteral("\"/opt/incumon/incumon\"");
    QTest::newRow("blank") << Autostart::dataFor("/opt/my incubator/incumon")
                           << QStringLiteral("\"/opt/my incubator/incumon\"");
    QTest::newRow("cyrillic") << Autostart::dataFor("/home/пётр/Инкубатор/incumon")
                              << QStringLiteral("\"/home/пётр/Инкубатор/incumon\"");
    // Inside quotes " ` $ \ take a backslash; the string escape then doubles every backslash.
    QTest::newRow("quote-dollar") << Autostart::dataFor("/opt/a\"b$c`d/incumon")
                                  << QStringLiteral("\"/opt/a\\\\\"b\\\\$c\\\\`d/incumon\"");
    // Quoting turns the single backslash into two, and the string escape then doubles those into
    // four.
    QTest::newRow("backslash") << Autostart::dataFor("/opt/a\\b/incumon")
                               << QStringLiteral("\"/opt/a\\\\\\\\b/incumon\"");
    // The percent sign is doubled so that the launcher does not read %u as a field code.
    QTest::newRow("percent") << Autostart::dataFor("/opt/100%u/incumon") << QStringLiteral("\"/opt/100%%u/incumon\"");
    // A newline is written as a backslash followed by n, which keeps the entry on one line.
    QTest::newRow("newline") << Autostart::dataFor("/opt/a\nb/incumon") << QStringLiteral("\"/opt/a\\nb/incumon\"");
    // Values that are not a whole quoted string pass through unchanged in both directions.
    QTest::newRow("unquoted") << kExe << kExe;
    QTest::newRow("half-quoted") << QStringLiteral("\"/opt/incumon") << QStringLiteral("\"/opt/incumon");
}

void TestAutostart::execValueRoundTrip()
{
    QFETCH(QString, data);
    QFETCH(QString, exec);
    // Checking both directions shows that dataFromExecValue undoes execValueFor for every row.
    QCOMPARE(Autostart::execValueFor(data), exec);
    QCOMPARE(Autostart::dataFromExecValue(exec), data);
}

void TestAutostart::recognition_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("enabled");

    // Only an Exec line in the [Desktop Entry] group whose value is exactly the quoted path
    // counts. Blanks around =, CRLF line ends and a missing final newline are tolerated. An
    // unquoted value, a different case, the other edition, an extra argument or another group does
    // not count.
    const QByteArray head = "[Desktop Entry]\nType=Application\nName=Инкубатор\n";
    QTest::newRow("quoted") << head + "Exec=\"/opt/incumon/incumon\"\n" << true;
    QTest::newRow("blanks around =") << head + "Exec = \"/opt/incumon/incumon\"\n" << true;
    QTest::newRow("crlf") << QByteArray("[Desktop Entry]\r\nExec=\"/opt/incumon/incumon\"\r\n") << true;
    QTest::newRow("no final newline") << head + "Exec=\"/opt/incumon/incumon\"" << true;
    QTest::newRow("unquoted") << head + "Exec=/opt/incumon/incumon\n" << false;
    QTest::newRow("other case") << head + "Exec=\"/opt/Incumon/incumon\"\n" << false;
    QTest::newRow("other edition") << head + "Exec=\"/opt/incumon/incumon-tall\"\n" << false;
    QTest::newRow("with argument") << head + "Exec=\"/opt/incumon/incumon\" -x\n" << false;
    QTest::newRow("other group") << QByteArray("[Desktop Action x]\nExec=\"/opt/incumon/incumon\"\n") << false;
    QTest::newRow("no Exec") << head << false;
    QTest::newRow("empty file") << QByteArray() << false;
}

void TestAutostart::recognition()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, enabled);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Autostart autostart(dir.path());
    // Without any entry file, the path reads as not enabled.
    QVERIFY(!autostart.isEnabledFor(kExe)); // no entry yet
    writeFile(dir.filePath(QStringLiteral("Инкубатор.desktop")), content);
    QCOMPARE(autostart.isEnabledFor(kExe), enabled);
}

void TestAutostart::unreadableFolderIsDisabled()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeFile(dir.filePath("plain"), "x");
    // A "folder" that is a regular file cannot be opened, even by root.
    QVERIFY(!Autostart(dir.filePath("plain")).isEnabledFor(kExe));
    // A folder below a regular file cannot exist, so it reads as not enabled.
    QVERIFY(!Autostart(dir.filePath("plain/autostart")).isEnabledFor(kExe));
    // The entry's own name taken by a folder.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Инкубатор.desktop")));
    // A folder in place of the entry's name reads as not enabled.
    QVERIFY(!Autostart(dir.path()).isEnabledFor(kExe));
}

void TestAutostart::enableCreatesFolderAndEntry()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // None of these folders exist yet, so enable has to create all of them.
    const QString folder = dir.filePath("etc/xdg/autostart");
    const Autostart autostart(folder);
    QCOMPARE(autostart.entryPath(), folder + QStringLiteral("/Инкубатор.desktop"));

    autostart.enable(kExe);
    QVERIFY(autostart.isEnabledFor(kExe));
    // The entry names one exact path, so the other edition is not enabled.
    QVERIFY(!autostart.isEnabledFor(kTallExe));
    const QByteArray text = testsupport::ReadBytes(autostart.entryPath());
    QVERIFY(text.startsWith("[Desktop Entry]\n"));
    QVERIFY(text.contains("\nType=Application\n"));
    QVERIFY(text.contains("\nExec=\"/opt/incumon/incumon\"\n"));
    // Every user's session must be able to read the per-machine entry.
    QVERIFY(QFileInfo(autostart.entryPath()).permissions().testFlag(QFileDevice::ReadOther));
    // Hidden files are counted too, which shows that no temporary file is left beside the entry.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 1);

    // Enabling again keeps one entry.
    autostart.enable(kExe);
    QVERIFY(autostart.isEnabledFor(kExe));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 1);
}

void TestAutostart::enableWithAwkwardPath()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Autostart autostart(dir.path());
    // Cyrillic letters, quotes, $, % and a backslash all have to survive the trip through the Exec
    // value.
    const QString exe = QStringLiteral("/home/пётр/My \"$HOME\" 100%/back\\slash/incumon");
    autostart.enable(exe);
    QVERIFY(autostart.isEnabledFor(exe));
    QVERIFY(!autostart.isEnabledFor(QStringLiteral("/home/пётр/My \"$HOME\" 100%/back/slash/incumon")));
}

void TestAutostart::enableReplacesOtherEdition()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Autostart autostart(dir.path());
    // An unquoted entry with an extra key is present but does not count as enabled.
    writeFile(autostart.entryPath(), "[Desktop Entry]\nExec=/opt/incumon/incumon\nX-Old=1\n");
    QVERIFY(!autostart.isEnabledFor(kExe));

    autostart.enable(kTallExe);
    QVERIFY(autostart.isEnabledFor(kTallExe));
    QVERIFY(!autostart.isEnabledFor(kExe));
    // enable rewrites the whole file, so keys from an older entry do not survive.
    QVERIFY(!testsupport::ReadBytes(autostart.entryPath()).contains("X-Old"));

    autostart.enable(kExe);
    QVERIFY(autostart.isEnabledFor(kExe));
    QVERIFY(!autostart.isEnabledFor(kTallExe));
}

void TestAutostart::disableRemovesAnyEntry()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Autostart autostart(dir.path());
    autostart.enable(kTallExe);
    // An unrelated entry in the same folder must be kept.
    writeFile(dir.filePath("other.desktop"), "[Desktop Entry]\nExec=other\n");

    autostart.disable(); // names the other edition: removed all the same
    QVERIFY(!QFileInfo::exists(autostart.entryPath()));
    QVERIFY(QFileInfo::exists(dir.filePath("other.desktop")));
    QVERIFY(!autostart.isEnabledFor(kTallExe));

    autostart.disable(); // nothing there: silent
    // Disabling in a folder that does not exist raises no error.
    Autostart(dir.filePath("missing/folder")).disable();
}

// Neither the system-wide folder nor the user's can be made: the user's
// folder, tried last, is named.
void TestAutostart::folderCannotBeCreated()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeFile(dir.filePath("plain"), "x");
    const QString folder = dir.filePath("plain/autostart");
    const QString user = dir.filePath("plain/config/autostart");
    // The second argument names the user folder explicitly, and it too lies below the regular
    // file.
    const Autostart autostart(folder, user);
    try {
        autostart.enable(kExe);
        QFAIL("no error");
    } catch (const AppError &error) {
        // The message names the user folder with native separators.
        QCOMPARE(error.message(), QStringLiteral("Failed to create key ") + QDir::toNativeSeparators(user));
    }
    // The regular file that blocks both folders is left unchanged.
    QCOMPARE(testsupport::ReadBytes(dir.filePath("plain")), QByteArray("x"));
    autostart.disable(); // silent
}

void TestAutostart::entryCannotBeWritten()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Autostart autostart(dir.path());
    // The entry's name is taken by a folder: nothing can be written there, even by root.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Инкубатор.desktop")));
    try {
        autostart.enable(kExe);
        QFAIL("no error");
    } catch (const AppError &error) {
        // The message names the entry and not the folder.
        QCOMPARE(error.message(), QStringLiteral("Failed to set data for 'Инкубатор'"));
    }
    // Nothing half-written is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("Инкубатор.desktop")});
    // The folder in the entry's place is left unchanged, so the path still reads as not enabled.
    QVERIFY(QFileInfo(autostart.entryPath()).isDir());
    QVERIFY(!autostart.isEnabledFor(kExe));
}

// A user who may not change the system-wide folder gets the entry in their
// own folder, in the same form, and unticking removes it again.
void TestAutostart::userEntryWhenSystemFolderOutOfReach()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeFile(dir.filePath("plain"), "x");
    // Out of reach even for root: its place is taken by a file.
    const Autostart autostart(dir.filePath("plain/autostart"));
    // With no second argument, the user folder is XDG_CONFIG_HOME/autostart, which init pointed at
    // m_home.
    QCOMPARE(autostart.userFolder(), userFolder());
    // A folder below a regular file cannot be created, so changes to the system-wide entry are
    // reported as impossible.
    QVERIFY(!autostart.canChangeSystemEntry());
    QVERIFY(!autostart.isEnabledFor(kExe));

    // enable falls back to the user folder without throwing.
    autostart.enable(kExe);
    QVERIFY(autostart.isEnabledFor(kExe));
    QVERIFY(!autostart.isEnabledFor(kTallExe));
    const QByteArray text = testsupport::ReadBytes(userEntry());
    QVERIFY(text.startsWith("[Desktop Entry]\n"));
    QVERIFY(text.contains("\nName=Инкубатор\n"));
    QVERIFY(text.contains("\nExec=\"/opt/incumon/incumon\"\n"));
    // The fallback does not touch the regular file that blocks the system-wide folder.
    QCOMPARE(testsupport::ReadBytes(dir.filePath("plain")), QByteArray("x"));

    autostart.enable(kTallExe); // the other edition replaces it
    QVERIFY(autostart.isEnabledFor(kTallExe));
    QVERIFY(!autostart.isEnabledFor(kExe));

    autostart.disable();
    // disable removes the user's entry, the only one there is.
    QVERIFY(!QFileInfo::exists(userEntry()));
    QVERIFY(!autostart.isEnabledFor(kTallExe));
}

void TestAutostart::userEntryDecides_data()
{
    QTest::addColumn<QString>("userNames");   // empty: no user entry
    QTest::addColumn<QString>("systemNames"); // empty: no system-wide entry
    QTest::addColumn<bool>("enabled");
    QTest::newRow("system-wide only") << "" << kExe << true;
    QTest::newRow("user's only") << kExe << "" << true;
    QTest::newRow("user's hides the system-wide") << kTallExe << kExe << false;
    QTest::newRow("user's in place of another") << kExe << kTallExe << true;
    // "?" stands for a folder put in place of the user's entry, which makes that entry unreadable.
    QTest::newRow("unreadable user's") << "?" << kExe << false;
}

// The session starts the user's entry in place of a system-wide one of the
// same name, and so the box shows it.
void TestAutostart::userEntryDecides()
{
    QFETCH(QString, userNames);
    QFETCH(QString, systemNames);
    QFETCH(bool, enabled);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Autostart autostart(dir.path());
    // The system-wide entry is written into dir, which can be reached.
    if (!systemNames.isEmpty())
        autostart.enable(systemNames);
    if (userNames == QLatin1String("?")) {
        // The folder takes the user entry's exact path, so no file can be read there.
        QVERIFY(QDir().mkpath(userEntry())); // a folder in its place
    } else if (!userNames.isEmpty()) {
        writeFile(dir.filePath("plain"), "x");
        // The system-wide folder lies below a regular file, so enable writes the user's entry
        // instead.
        Autostart(dir.filePath("plain/autostart")).enable(userNames); // lands in the user's folder
    }
    // A readable user entry decides on its own. For example, a user entry for kTallExe makes kExe
    // read as not enabled even though the system-wide entry names kExe. An unreadable user entry
    // also reads as not enabled.
    QCOMPARE(autostart.isEnabledFor(kExe), enabled);
}

// Written system-wide, the entry must not stay hidden behind the user's own.
void TestAutostart::systemWideEnableRemovesHidingUserEntry()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeFile(dir.filePath("plain"), "x");
    // The blocked system-wide folder forces this entry into the user's folder.
    Autostart(dir.filePath("plain/autostart")).enable(kTallExe); // the user's entry
    QVERIFY(QFileInfo::exists(userEntry()));

    // This folder does not exist yet, but it can be created, so this Autostart writes system-wide.
    const Autostart autostart(dir.filePath("etc"));
    autostart.enable(kExe);
    // The system-wide write removes the user's entry of the same name, which would otherwise hide
    // it.
    QVERIFY(!QFileInfo::exists(userEntry()));
    QVERIFY(QFileInfo::exists(autostart.entryPath()));
    QVERIFY(autostart.isEnabledFor(kExe));

    // Unticked, both go.
    writeFile(userEntry(), "[Desktop Entry]\nExec=\"/opt/incumon/incumon\"\n");
    // Both entries exist at this point, and disable removes both.
    autostart.disable();
    QVERIFY(!QFileInfo::exists(userEntry()));
    QVERIFY(!QFileInfo::exists(autostart.entryPath()));
}

void TestAutostart::defaultFolder()
{
    // These hold the two variables that this test changes.
    const testsupport::ScopedEnv a("INCUMON_AUTOSTART_DIR");
    const testsupport::ScopedEnv b("XDG_CONFIG_DIRS");

    qputenv("INCUMON_AUTOSTART_DIR", "/tmp/somewhere");
    qputenv("XDG_CONFIG_DIRS", "/a/xdg:/b/xdg");
    // INCUMON_AUTOSTART_DIR wins over XDG_CONFIG_DIRS.
    QCOMPARE(Autostart::defaultFolder(), QStringLiteral("/tmp/somewhere"));
    QCOMPARE(Autostart().folder(), QStringLiteral("/tmp/somewhere"));
    // A folder passed to the constructor wins over the default.
    QCOMPARE(Autostart(QStringLiteral("/x")).folder(), QStringLiteral("/x"));

    qunsetenv("INCUMON_AUTOSTART_DIR");
    // With no override, the first entry of XDG_CONFIG_DIRS is used, with /autostart added.
    QCOMPARE(Autostart::defaultFolder(), QStringLiteral("/a/xdg/autostart"));
    qputenv("XDG_CONFIG_DIRS", "");
    // An empty or unset XDG_CONFIG_DIRS falls back to /etc/xdg/autostart.
    QCOMPARE(Autostart::defaultFolder(), QStringLiteral("/etc/xdg/autostart"));
    qunsetenv("XDG_CONFIG_DIRS");
    QCOMPARE(Autostart::defaultFolder(), QStringLiteral("/etc/xdg/autostart"));

    const testsupport::ScopedEnv c("XDG_CONFIG_HOME");
    const testsupport::ScopedEnv d("HOME");
    qputenv("HOME", "/home/пётр");
    qputenv("XDG_CONFIG_HOME", "/cfg/пётр");
    // The user folder is XDG_CONFIG_HOME with /autostart added.
    QCOMPARE(Autostart::defaultUserFolder(), QStringLiteral("/cfg/пётр/autostart"));
    QCOMPARE(Autostart().userFolder(), QStringLiteral("/cfg/пётр/autostart"));
    // An empty first argument keeps the default system-wide folder, while the second argument
    // replaces the user folder.
    QCOMPARE(Autostart(QString(), QStringLiteral("/y")).userFolder(), QStringLiteral("/y"));
    qputenv("XDG_CONFIG_HOME", "relative/config"); // not absolute: ignored, as the XDG rules ask
    QCOMPARE(Autostart::defaultUserFolder(), QStringLiteral("/home/пётр/.config/autostart"));
    qunsetenv("XDG_CONFIG_HOME");
    // With XDG_CONFIG_HOME unset, the user folder is HOME/.config/autostart.
    QCOMPARE(Autostart::defaultUserFolder(), QStringLiteral("/home/пётр/.config/autostart"));
}

// These tests use no widgets, so the GUI-less test main is enough.
QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"
