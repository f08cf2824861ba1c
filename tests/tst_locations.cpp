/*
 * Tests where the program keeps its INI file and its log folder. DecideLocations turns a set of
 * facts (executable path, whether its folder is writable, the two XDG variables and HOME) into a
 * Locations value, so decide can run it on fixed facts without touching the disk. environment and
 * writableFolderIsPortable instead read those facts from the real process and file system through
 * ReadLocationFacts. seedFromAdministrator checks that SeedUserConfig copies an INI beside an
 * installed executable into the user's folder, and freshAccountGetsItsFolders checks that the
 * first writes through Config and AppendDailyStats create the missing folders private to the
 * owner. Temporary folders and ScopedEnv keep every case away from the real home folder.
 */
#include "core/config.h"
#include "core/daily_stats.h"
#include "core/ini_file.h"
#include "core/locations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "test_support.h"

#include <unistd.h>

// Lets QTest carry an optional string in a data column, so environment_data can tell an unset
// variable (no value) from an empty one (an empty string).
Q_DECLARE_METATYPE(std::optional<QString>)

using namespace testsupport;

// Each slot ending in _data fills the table that the slot of the same name without that suffix
// then runs once per row.
class TestLocations : public QObject
{
    Q_OBJECT
private slots:
    void decide_data();
    void decide();
    void environment_data();
    void environment();
    void writableFolderIsPortable();
    void seedFromAdministrator_data();
    void seedFromAdministrator();
    void freshAccountGetsItsFolders();
};

namespace {

// The mode every folder made for the user must end up with: read, write and search for the owner,
// nothing for group or others.
constexpr QFileDevice::Permissions kPrivateFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Keeps only the nine owner, group and other bits, so the result can be compared with
// kPrivateFolder directly.
QFileDevice::Permissions PermissionBits(const QString &path)
{
    // Qt adds the ...User flags for the current user; the mode bits are what counts.
    return QFileInfo(path).permissions()
        & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
           | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
           | QFileDevice::ExeOther);
}

} // namespace

void TestLocations::decide_data()
{
    // The first five columns are the facts handed to DecideLocations; the last three are the
    // expected INI path, data folder and installed flag.
    QTest::addColumn<QString>("exe");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("xdgConfig");
    QTest::addColumn<QString>("xdgData");
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("dataDir");
    QTest::addColumn<bool>("installed");

    // The HOME every row expects, matching the one decide passes in.
    const QString home = QStringLiteral("/home/ann");
    const QString userIni = home + QStringLiteral("/.config/incumon/incumon.ini");
    const QString userData = home + QStringLiteral("/.local/share/incumon");
    // A writable folder makes a portable copy: the INI sits beside the executable and takes its
    // name, and the executable's folder is the data folder.
    QTest::newRow("writable folder: beside the executable")
        << "/home/ann/incumon/incumon" << true << "" << "" << "/home/ann/incumon/incumon.ini"
        << "/home/ann/incumon" << false;
    // A writable folder wins even over set XDG variables; the /x and /y values are ignored.
    QTest::newRow("writable folder, tall edition keeps its own INI")
        << "/media/ann/STICK/incumon-tall" << true << "/x" << "/y" << "/media/ann/STICK/incumon-tall.ini"
        << "/media/ann/STICK" << false;
    // Only the last suffix is swapped for .ini, so incumon.bin gives incumon.ini.
    QTest::newRow("writable folder, extension replaced")
        << "/srv/inc/incumon.bin" << true << "" << "" << "/srv/inc/incumon.ini" << "/srv/inc" << false;
    // A writable /opt folder still counts as portable, unlike the writable /usr/bin and
    // /usr/local/bin rows further down.
    QTest::newRow("writable folder outside the system's, as root")
        << "/opt/incumon/incumon" << true << "" << "" << "/opt/incumon/incumon.ini" << "/opt/incumon" << false;
    // An unwritable folder falls back to folders below HOME: .config/incumon for the INI and
    // .local/share/incumon for data.
    QTest::newRow("unwritable folder, XDG unset or empty")
        << "/opt/incumon/incumon" << false << "" << "" << userIni << userData << true;
    // The INI keeps the executable's own name, incumon-tall.ini, while the data folder stays the
    // shared incumon one.
    QTest::newRow("unwritable folder, tall edition")
        << "/usr/bin/incumon-tall" << false << "" << "" << home + "/.config/incumon/incumon-tall.ini" << userData
        << true;
    QTest::newRow("XDG set") << "/usr/bin/incumon" << false << "/cfg" << "/var/tmp/data" << "/cfg/incumon/incumon.ini"
                             << "/var/tmp/data/incumon" << true;
    // Closing slashes are dropped, so /data// still gives /data/incumon.
    QTest::newRow("XDG set with a closing slash")
        << "/usr/bin/incumon" << false << "/cfg/" << "/data//" << "/cfg/incumon/incumon.ini" << "/data/incumon" << true;
    // Relative values are treated like unset ones and fall back to the defaults below HOME.
    QTest::newRow("XDG relative: ignored")
        << "/usr/bin/incumon" << false << "cfg" << "./data" << userIni << userData << true;
    // These system program folders count as installed even when they are writable.
    QTest::newRow("system program folder, writable by root")
        << "/usr/bin/incumon" << true << "" << "" << userIni << userData << true;
    QTest::newRow("local program folder, writable by root")
        << "/usr/local/bin/incumon" << true << "" << "" << userIni << userData << true;
}

void TestLocations::decide()
{
    QFETCH(QString, exe);
    QFETCH(bool, writable);
    QFETCH(QString, xdgConfig);
    QFETCH(QString, xdgData);
    QFETCH(QString, config);
    QFETCH(QString, dataDir);
    QFETCH(bool, installed);

    // The facts are given in order: executable, writable flag, XDG config, XDG data, HOME.
    const Locations l = DecideLocations({exe, writable, xdgConfig, xdgData, QStringLiteral("/home/ann")});
    QCOMPARE(l.configPath, config);
    QCOMPARE(l.dataDir, dataDir);
    // In every row the log folder is the data folder plus /log.
    QCOMPARE(l.logDir(), dataDir + QStringLiteral("/log"));
    QCOMPARE(l.installed, installed);
    // Beside the executable only "log" may be made; the user's folders the whole way.
    QCOMPARE(l.logFolders, installed ? LogFolderCreation::WithParents : LogFolderCreation::LogOnly);
    // An installed copy takes first-start values from an INI beside it; a portable one has its own there.
    const QFileInfo exeInfo(exe);
    // Example: /usr/bin/incumon-tall expects the seed /usr/bin/incumon-tall.ini; portable rows
    // expect an empty string.
    QCOMPARE(l.seedConfigPath,
             installed ? exeInfo.path() + u'/' + exeInfo.completeBaseName() + QStringLiteral(".ini") : QString());
}

// The variables as the environment holds them: unset, empty and relative
// values all mean the default below HOME.
void TestLocations::environment_data()
{
    // The same value goes into both XDG variables; an '@' in it is replaced by the temporary root,
    // so the absolute row points inside that root.
    QTest::addColumn<std::optional<QString>>("xdg");
    QTest::addColumn<QString>("configBelowRoot");
    QTest::addColumn<QString>("dataBelowRoot");

    QTest::newRow("unset") << std::optional<QString>() << "/home/.config/incumon/incumon.ini"
                           << "/home/.local/share/incumon";
    QTest::newRow("empty") << std::optional<QString>(QString()) << "/home/.config/incumon/incumon.ini"
                           << "/home/.local/share/incumon";
    QTest::newRow("relative") << std::optional<QString>(QStringLiteral("rel/xdg"))
                              << "/home/.config/incumon/incumon.ini" << "/home/.local/share/incumon";
    QTest::newRow("absolute") << std::optional<QString>(QStringLiteral("@/xdg")) << "/xdg/incumon/incumon.ini"
                              << "/xdg/incumon";
}

void TestLocations::environment()
{
    QFETCH(std::optional<QString>, xdg);
    QFETCH(QString, configBelowRoot);
    QFETCH(QString, dataBelowRoot);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    // For example, @/xdg becomes <root>/xdg.
    if (xdg)
        xdg->replace(QLatin1Char('@'), root.path());
    const ScopedEnv home("HOME", root.filePath(QStringLiteral("home")));
    const ScopedEnv config("XDG_CONFIG_HOME", xdg);
    const ScopedEnv data("XDG_DATA_HOME", xdg);

    // ReadLocationFacts picks up the HOME and XDG values set above; the writable flag is then
    // forced, so the result does not depend on which user runs the test.
    LocationFacts facts = ReadLocationFacts(QStringLiteral("/usr/bin/incumon"));
    facts.executableDirWritable = false; // only root may write there anyway
    const Locations l = DecideLocations(facts);
    // Both the expected paths and HOME sit under the temporary root, so the row values hold only
    // the part below it.
    QCOMPARE(l.configPath, root.path() + configBelowRoot);
    QCOMPARE(l.dataDir, root.path() + dataBelowRoot);
}

void TestLocations::writableFolderIsPortable()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString exe = dir.filePath(QStringLiteral("incumon"));
    // A fresh temporary folder is writable by its owner, so an executable there counts as
    // portable.
    QVERIFY(ReadLocationFacts(exe).executableDirWritable);
    QCOMPARE(DecideLocations(ReadLocationFacts(exe)).configPath, dir.filePath(QStringLiteral("incumon.ini")));
    // The running test program is a portable copy too, so the configuration
    // path follows it as it always did.
    QCOMPARE(ConfigPath(), QCoreApplication::applicationDirPath() + QStringLiteral("/tst_locations.ini"));

    if (testsupport::RanAsNobody())
        return;
    // Write permission is taken away, the facts are read, and the mode is restored before the
    // check; restoring first means a failed check still leaves a folder that can be removed.
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const bool writable = ReadLocationFacts(exe).executableDirWritable;
    QFile::setPermissions(dir.path(), kPrivateFolder);
    QVERIFY(!writable);
}

void TestLocations::seedFromAdministrator_data()
{
    // Byte columns, so the file contents are compared exactly, line endings and non-ASCII bytes
    // included.
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QByteArray>("seed");     // beside the executable; empty: none
    QTest::addColumn<QByteArray>("userFile"); // empty: none yet
    QTest::addColumn<QByteArray>("expected"); // the user's INI afterwards; empty: none

    // Windows-1251 text, as a file brought from the original platform holds it.
    const QByteArray seed = "[Alarm]\r\nT1_HI=380\r\nSound=\xce\xf8\xe8\xe1\xea\xe0.wav\r\n";
    // The user's own value differs from the seed's, so a copy over it would show.
    const QByteArray own = "[Alarm]\r\nT1_HI=375\r\n";
    // First start of an installed copy: the administrator's INI is copied byte for byte into the
    // user's folder.
    QTest::newRow("first start: copied") << true << seed << QByteArray() << seed;
    // An existing user INI is kept as it is, even though its values differ from the seed.
    QTest::newRow("user's INI exists: kept") << true << seed << own << own;
    QTest::newRow("no INI beside the executable") << true << QByteArray() << QByteArray() << QByteArray();
    // A writable folder makes a portable copy, whose INI beside it is its own, so nothing lands in
    // the user's folder.
    QTest::newRow("portable copy: its own INI, nothing copied") << false << seed << QByteArray() << QByteArray();
}

void TestLocations::seedFromAdministrator()
{
    QFETCH(bool, installed);
    QFETCH(QByteArray, seed);
    QFETCH(QByteArray, userFile);
    QFETCH(QByteArray, expected);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("opt")));
    const QString exe = root.filePath(QStringLiteral("opt/incumon"));
    // The writable flag is the inverse of installed: an unwritable opt folder gives an installed
    // copy, a writable one a portable copy.
    const Locations l = DecideLocations({exe, !installed, {}, {}, root.filePath(QStringLiteral("home"))});
    const QString besideExe = root.filePath(QStringLiteral("opt/incumon.ini"));
    const QString userIni = root.filePath(QStringLiteral("home/.config/incumon/incumon.ini"));
    if (!seed.isEmpty()) {
        WriteBytes(besideExe, seed);
        // Read-only for everyone, as an administrator's file would be to a user; the later write
        // must still succeed on the user's copy.
        QVERIFY(QFile::setPermissions(besideExe, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    }
    if (!userFile.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(userIni).path()));
        WriteBytes(userIni, userFile);
    }

    // Every row, including those that copy nothing, expects an empty string back.
    QCOMPARE(SeedUserConfig(l), QString());
    QCOMPARE(ReadBytes(userIni), expected);
    // The write checks below need an installed copy with a user INI, which the first two rows
    // give.
    if (!installed || expected.isEmpty())
        return;

    // The copy is the user's to write; the administrator's file stays as it was.
    IniFile(l.configPath).writeInteger(QStringLiteral("Alarm"), QStringLiteral("T1_HI"), 390);
    // l.configPath is the user's INI, so the value written through it is read back from there.
    QCOMPARE(IniFile(userIni).readInteger(QStringLiteral("Alarm"), QStringLiteral("T1_HI"), 0), 390);
    QCOMPARE(ReadBytes(besideExe), seed);
    // A later start leaves the user's values alone.
    QCOMPARE(SeedUserConfig(l), QString());
    QCOMPARE(IniFile(userIni).readInteger(QStringLiteral("Alarm"), QStringLiteral("T1_HI"), 0), 390);
}

// An account that has never run a desktop program has no ~/.config or
// ~/.local: the first writes make them, private to the user.
void TestLocations::freshAccountGetsItsFolders()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString home = root.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    // An unwritable /usr/bin folder makes this an installed copy, so the INI and the data go below
    // this HOME.
    const Locations l = DecideLocations({QStringLiteral("/usr/bin/incumon"), false, {}, {}, home});

    // With no file anywhere, FormTop reads as its default of 100.
    QCOMPARE(Config(l.configPath).readInt(ConfigKey::FormTop), 100);
    QVERIFY(!QFileInfo::exists(home + QStringLiteral("/.config"))); // reading makes nothing
    // The first write makes .config and .config/incumon on its way to the INI.
    Config(l.configPath).writeInt(ConfigKey::FormTop, 7);
    QCOMPARE(Config(home + QStringLiteral("/.config/incumon/incumon.ini")).readInt(ConfigKey::FormTop), 7);
    QCOMPARE(PermissionBits(home + QStringLiteral("/.config")), kPrivateFolder);
    QCOMPARE(PermissionBits(home + QStringLiteral("/.config/incumon")), kPrivateFolder);

    const QDate day(2024, 3, 5);
    // For an installed copy logFolders allows creating parent folders, so the whole chain from
    // .local down to log may be made.
    QVERIFY(AppendDailyStats(l.dataDir, day, QStringLiteral("\r\nL1"), l.logFolders));
    // The file is named after the day as year-month-day.txt, and it holds exactly the appended
    // bytes.
    QCOMPARE(ReadBytes(home + QStringLiteral("/.local/share/incumon/log/2024-03-05.txt")), QByteArray("\r\nL1"));
    // Each level that was created, not only the last, must be private.
    for (const char *folder : {"/.local", "/.local/share", "/.local/share/incumon", "/.local/share/incumon/log"})
        QCOMPARE(PermissionBits(home + QLatin1String(folder)), kPrivateFolder);
}

// A core application without a GUI is enough here, since no widget is made.
QTEST_GUILESS_MAIN(TestLocations)
#include "tst_locations.moc"
