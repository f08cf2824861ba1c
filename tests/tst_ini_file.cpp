/*
 * Tests IniFile and the text-encoding helpers with Qt Test. The tests cover how file bytes are
 * recognised as UTF-8, UTF-8 with a byte-order mark, or Windows-1251, and the parsing rules of
 * readInteger, readBool and readString. They check that a write changes only its own line, keeps
 * the file's line breaks and encoding, and replaces the file whole. Unwritable, oversized or full
 * files must throw the "Unable to write to" message and leave the old bytes as they were, and two
 * threads writing at once must lose nothing. Each case gets its own file in one temporary folder
 * shared by the class, named f1.ini, f2.ini and so on by freshPath().
 */
#include "core/app_error.h"
#include "core/ini_file.h"
#include "core/text_encoding.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>

#include "test_support.h"

#include <algorithm>
#include <thread>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace testsupport;

namespace {

// Builds the exact message IniFile's failed writes carry, with separators native to the platform.
QString UnableToWrite(const QString &path)
{
    return QStringLiteral("Unable to write to ") + QDir::toNativeSeparators(path);
}


} // namespace

// QTEST_GUILESS_MAIN below: none of these tests need widgets.
class TestIniFile : public QObject
{
    Q_OBJECT
private slots:
    void decodeFileText_data();
    void decodeFileText();
    void windows1251TableMatchesSystemCodec();
    void windows1251RoundTripsEveryByte();

    void readInteger_data();
    void readInteger();
    void readBool_data();
    void readBool();
    void readString_data();
    void readString();
    void valuesAreCutAt2047Characters();

    void writeKeepsEverythingElse_data();
    void writeKeepsEverythingElse();
    void newFileIsCreatedWithCrLf();
    void lineBreaksInValueStayOnOneLine();
    void windows1251FileKeepsItsEncoding();
    void utf8MarkIsKept();

    void unusablePathsReportTheWrite_data();
    void unusablePathsReportTheWrite();
    void fullDiskLeavesTheOldFileWhole();
    void binaryJunkSurvives();
    void enormousLineReadsDefaults();
    void oversizedFileIsLeftAlone();
    void concurrentWritersLoseNothing();

private:
    // One folder for the whole class: every test makes new files in it instead of clearing it.
    QTemporaryDir m_dir;
    int m_fileNumber = 0;
    // Numbers never repeat within a run, so no test sees another's file.
    QString freshPath() { return m_dir.filePath(QStringLiteral("f%1.ini").arg(++m_fileNumber)); }
    // Writes the bytes as given, so tests control line breaks, marks and encodings exactly.
    QString fileWith(const QByteArray &bytes)
    {
        const QString path = freshPath();
        WriteBytes(path, bytes);
        return path;
    }
};

void TestIniFile::decodeFileText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("encoding");
    const auto utf8 = int(FileTextEncoding::Utf8);
    const auto bom = int(FileTextEncoding::Utf8WithBom);
    const auto cp1251 = int(FileTextEncoding::Windows1251);
    // An empty file counts as UTF-8, the encoding new text is written in.
    QTest::newRow("empty") << QByteArray() << QString() << utf8;
    QTest::newRow("ascii") << QByteArray("Top=1\r\n") << QStringLiteral("Top=1\r\n") << utf8;
    QTest::newRow("utf-8 cyrillic") << QByteArray("Name=\xd0\x9a\xd1\x83\xd1\x80\xd1\x81\xd0\xb8\xd0\xb2")
                                    << QStringLiteral("Name=Курсив") << utf8;
    QTest::newRow("utf-8 with mark") << QByteArray("\xef\xbb\xbf[Font]") << QStringLiteral("[Font]") << bom;
    QTest::newRow("windows-1251 cyrillic") << QByteArray("Name=\xca\xf3\xf0\xf1\xe8\xe2")
                                           << QStringLiteral("Name=Курсив") << cp1251;
    QTest::newRow("windows-1251 yo and numero") << QByteArray("\xa8\xb8\xb9") << QStringLiteral("Ёё№") << cp1251;
    // A UTF-8 sequence cut off at the end of the file is not UTF-8.
    QTest::newRow("truncated utf-8") << QByteArray("a\xd0") << QStringLiteral("aР") << cp1251;
    // Bytes that are not valid UTF-8 are read as Windows-1251, each byte one character.
    QTest::newRow("overlong utf-8") << QByteArray("\xc0\xaf") << QStringLiteral("АЇ") << cp1251;
}

void TestIniFile::decodeFileText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(int, encoding);
    // Detection and decoding are checked separately, so a row fails on the step that is wrong.
    QCOMPARE(int(DetectFileTextEncoding(bytes)), encoding);
    QCOMPARE(DecodeFileText(bytes), text);
}

// Our table must agree with the system's codec wherever the code page assigns a character.
void TestIniFile::windows1251TableMatchesSystemCodec()
{
    // Only the upper half is compared; bytes below 0x80 are ASCII in both decodings.
    for (int b = 0x80; b <= 0xFF; ++b) {
        if (b == 0x98)
            continue; // unassigned in the code page
        // Built inside the loop so each byte is decoded from a fresh state. When Qt has no such
        // codec the test is skipped on the first byte.
        QStringDecoder system("windows-1251");
        if (!system.isValid())
            QSKIP("Qt has no Windows-1251 codec here");
        // A lone high byte with a trailing invalid UTF-8 byte forces our table.
        const QByteArray bytes = QByteArray(1, char(b)) + QByteArray("\xff");
        // A byte 0xFF can never appear in UTF-8, so the whole pair is decoded with the built-in
        // Windows-1251 table.
        const QString ours = DecodeFileText(bytes);
        const QString theirs = system.decode(bytes);
        // Only the first character is compared; the 0xFF byte is just there to force the table.
        QCOMPARE(ours.at(0).unicode(), theirs.at(0).unicode());
    }
}

void TestIniFile::windows1251RoundTripsEveryByte()
{
    // All 256 byte values together can never be valid UTF-8, so the text is read as Windows-1251.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = DecodeFileText(all);
    // One character per byte, so no byte is dropped or merged.
    QCOMPARE(text.size(), 256);
    // Encoding back gives every byte again, including 0x98.
    QCOMPARE(EncodeFileTextAs(text, FileTextEncoding::Windows1251), all);
    // A character the code page lacks makes the whole text UTF-8.
    QCOMPARE(EncodeFileTextAs(QStringLiteral("Ж中"), FileTextEncoding::Windows1251),
             QStringLiteral("Ж中").toUtf8());
    // EncodeFileText with no encoding given writes UTF-8.
    QCOMPARE(EncodeFileText(QStringLiteral("Ж")), QByteArray("\xd0\x96"));
}

void TestIniFile::readInteger_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");
    // -777 is both the default and the marker of an invalid value, so no valid row may expect it.
    const int def = -777;
    QTest::newRow("decimal") << QByteArray("390") << 390;
    QTest::newRow("negative") << QByteArray("-4") << -4;
    QTest::newRow("plus sign") << QByteArray("+7") << 7;
    QTest::newRow("blanks around") << QByteArray("  12\t") << 12;
    // Hex needs a prefix: 0x, 0X or $, with upper- or lowercase digits.
    QTest::newRow("0x prefix") << QByteArray("0x1F") << 31;
    QTest::newRow("0X prefix") << QByteArray("0X1f") << 31;
    QTest::newRow("dollar prefix") << QByteArray("$1F") << 31;
    QTest::newRow("negative hex") << QByteArray("-$10") << -16;
    // The full signed 32-bit range is accepted, in decimal and in hex.
    QTest::newRow("largest") << QByteArray("2147483647") << 2147483647;
    QTest::newRow("smallest") << QByteArray("-2147483648") << int(-2147483647 - 1);
    QTest::newRow("largest hex") << QByteArray("$7FFFFFFF") << 2147483647;
    QTest::newRow("empty") << QByteArray("") << def;
    QTest::newRow("letters") << QByteArray("abc") << def;
    QTest::newRow("trailing junk") << QByteArray("12abc") << def;
    QTest::newRow("blank inside") << QByteArray("1 2") << def;
    QTest::newRow("bare dollar") << QByteArray("$") << def;
    QTest::newRow("bare 0x") << QByteArray("0x") << def;
    QTest::newRow("hex without prefix") << QByteArray("1F") << def;
    QTest::newRow("fraction") << QByteArray("3.5") << def;
    QTest::newRow("exponent") << QByteArray("1e3") << def;
    QTest::newRow("just a sign") << QByteArray("-") << def;
    // Values just outside the range are rejected instead of wrapping.
    QTest::newRow("one past largest") << QByteArray("2147483648") << def;
    QTest::newRow("one past smallest") << QByteArray("-2147483649") << def;
    // $FFFFFFFF is outside the signed range, so it is rejected rather than read as -1.
    QTest::newRow("32-bit hex pattern") << QByteArray("$FFFFFFFF") << def;
    QTest::newRow("huge") << QByteArray("99999999999999999999999999") << def;
    // Only ASCII digits count as digits.
    QTest::newRow("arabic-indic digits") << QByteArray("\xd9\xa1\xd9\xa2") << def;
}

void TestIniFile::readInteger()
{
    QFETCH(QByteArray, value);
    QFETCH(int, expected);
    // The value is put into a real file, so the whole path from bytes to number is tested.
    const IniFile file(fileWith("[S]\r\nk=" + value + "\r\n"));
    QCOMPARE(file.readInteger(QStringLiteral("S"), QStringLiteral("k"), -777), expected);
    // readIntegerIfValid is empty in exactly the cases where readInteger falls back to the
    // default.
    QCOMPARE(file.readIntegerIfValid(QStringLiteral("S"), QStringLiteral("k")).has_value(), expected != -777);
}

void TestIniFile::readBool_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("expected");
    // Any valid integer other than 0 reads as true; 0 and 0x0 read as false.
    QTest::newRow("1") << QByteArray("1") << false << true;
    QTest::newRow("0") << QByteArray("0") << true << false;
    QTest::newRow("2") << QByteArray("2") << false << true;
    QTest::newRow("-1") << QByteArray("-1") << false << true;
    QTest::newRow("hex zero") << QByteArray("0x0") << true << false;
    // Words such as yes and true are not integers, so the default comes back whatever it is.
    QTest::newRow("yes, default off") << QByteArray("yes") << false << false;
    QTest::newRow("yes, default on") << QByteArray("yes") << true << true;
    QTest::newRow("true, default off") << QByteArray("true") << false << false;
    // An empty value also gives the default.
    QTest::newRow("empty, default on") << QByteArray("") << true << true;
}

void TestIniFile::readBool()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, defaultValue);
    QFETCH(bool, expected);
    // LF-only line breaks here, unlike readInteger, so both kinds are read.
    const IniFile file(fileWith("[S]\nk=" + value + "\n"));
    QCOMPARE(file.readBool(QStringLiteral("S"), QStringLiteral("k"), defaultValue), expected);
}

void TestIniFile::readString_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    // "<default>" stands for any value the file does not hold, so the same column also tells
    // hasKey's expected answer.
    QTest::addColumn<QString>("expected"); // "<default>" when the default comes back
    // One sample covering comments, spacing, keys before any section, lines without '=' and two
    // sections whose names differ only in case.
    const QByteArray sample = "top=0\r\n"
                              "; Top=1\r\n"
                              "[ Form ]  trailing words\r\n"
                              "  Top = 5  \r\n"
                              "Path=a=b\r\n"
                              "Empty=\r\n"
                              ";Left=9\r\n"
                              "junk without equals\r\n"
                              "=orphan value\r\n"
                              "[Alarm]\r\n"
                              "Sound = \tC:\\Мой звук.wav \r\n"
                              "[FORM]\r\n"
                              "Top=6\r\n"
                              "Width=800\r\n";
    // Section and key names and values are trimmed; text after the closing bracket is ignored.
    QTest::newRow("trimmed, spaced names") << sample << "Form" << "Top" << "5";
    QTest::newRow("section names ignore case") << sample << "form" << "TOP" << "5";
    // Only the first '=' splits, so the value of Path keeps the rest of the line.
    QTest::newRow("only the first = splits") << sample << "Form" << "Path" << "a=b";
    QTest::newRow("empty value is a value") << sample << "Form" << "Empty" << "";
    QTest::newRow("comment is no key") << sample << "Form" << "Left" << "<default>";
    // A key before any section header cannot be reached even with an empty section name.
    QTest::newRow("key before any section") << sample << "" << "top" << "<default>";
    QTest::newRow("cyrillic value") << sample << "Alarm" << "Sound" << "C:\\Мой звук.wav";
    // Width stands only in the later [FORM], so every section of the name is searched, not just
    // the first.
    QTest::newRow("later section of the same name") << sample << "Form" << "Width" << "800";
    QTest::newRow("missing key") << sample << "Alarm" << "Top" << "<default>";
    QTest::newRow("missing section") << sample << "Color" << "T1" << "<default>";
    // LF-only breaks and a missing final break still give the value, trimmed of its leading blank.
    QTest::newRow("LF only, no final break") << QByteArray("[S]\nk= v") << "S" << "k" << "v";
    QTest::newRow("empty file") << QByteArray() << "S" << "k" << "<default>";
}

void TestIniFile::readString()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const IniFile file(fileWith(content));
    // The default comes back whenever the key is absent, so "<default>" marks a miss.
    QCOMPARE(file.readString(section, key, QStringLiteral("<default>")), expected);
    // hasKey agrees with readString: true only where a value was found.
    QCOMPARE(file.hasKey(section, key), expected != QLatin1String("<default>"));
}

void TestIniFile::valuesAreCutAt2047Characters()
{
    // The key after the long line is also checked, so cutting one value does not upset the lines
    // that follow.
    const QString path = fileWith("[S]\r\nlong=" + QByteArray(3000, 'x') + "\r\nnext=1\r\n");
    IniFile file(path);
    // 3000 characters in the file read back as 2047.
    QCOMPARE(file.readString(QStringLiteral("S"), QStringLiteral("long"), {}), QString(2047, u'x'));
    QCOMPARE(file.readInteger(QStringLiteral("S"), QStringLiteral("next"), 0), 1);
    // A long value is written whole and only the read cuts it.
    file.writeString(QStringLiteral("S"), QStringLiteral("other"), QString(2048, u'y'));
    // The file holds all 2048 characters.
    QVERIFY(ReadBytes(path).contains("other=" + QByteArray(2048, 'y') + "\r\n"));
    // Reading that key back cuts it to 2047 as well.
    QCOMPARE(file.readString(QStringLiteral("S"), QStringLiteral("other"), {}).size(), 2047);
}

void TestIniFile::writeKeepsEverythingElse_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // Hand-written content: a comment, an unrelated key with spaced names, a blank line and a junk
    // line must all survive a write.
    const QByteArray file = "; written by hand\r\n"
                            "[Form]\r\n"
                            "Top=1\r\n"
                            "Foreign = keep me\r\n"
                            "\r\n"
                            "; the limits\r\n"
                            "[Alarm]\r\n"
                            "  T1_HI = 390 \r\n"
                            "~~ junk ~~\r\n";
    // Names match regardless of case. The leading blanks and the name are kept up to '=', and only
    // the text after '=' is replaced, so "  T1_HI = 390 " becomes "  T1_HI =400".
    QTest::newRow("existing key changes where it stands")
        << file << "Alarm" << "t1_hi" << "400"
        << QByteArray("; written by hand\r\n[Form]\r\nTop=1\r\nForeign = keep me\r\n\r\n; the limits\r\n"
                      "[Alarm]\r\n  T1_HI =400\r\n~~ junk ~~\r\n");
    // A new key goes right after the last key line of its section, before the blank line and the
    // comment that follow it.
    QTest::newRow("new key follows the last key of its section")
        << file << "FORM" << "Left" << "7"
        << QByteArray("; written by hand\r\n[Form]\r\nTop=1\r\nForeign = keep me\r\nLeft=7\r\n\r\n; the limits\r\n"
                      "[Alarm]\r\n  T1_HI = 390 \r\n~~ junk ~~\r\n");
    // A section the file lacks is added at the end with its key.
    QTest::newRow("new section ends the file")
        << file << "Color" << "T1" << "0"
        << file + "[Color]\r\nT1=0\r\n";
    // The file's own line break is used for new lines; an LF file gains no CR.
    QTest::newRow("LF file stays LF")
        << QByteArray("[Form]\nTop=1\n") << "Form" << "Left" << "2"
        << QByteArray("[Form]\nTop=1\nLeft=2\n");
    // A final line without a break gets one before the new key is added.
    QTest::newRow("last line without a break")
        << QByteArray("[Form]\r\nTop=1") << "Form" << "Left" << "2"
        << QByteArray("[Form]\r\nTop=1\r\nLeft=2\r\n");
    QTest::newRow("new section after a line without a break")
        << QByteArray("[Form]\r\nTop=1") << "Alarm" << "Sound" << "a.wav"
        << QByteArray("[Form]\r\nTop=1\r\n[Alarm]\r\nSound=a.wav\r\n");
    // In a section with no keys, the new key goes right after the header, before the comment.
    QTest::newRow("section without keys")
        << QByteArray("[Form]\r\n; nothing yet\r\n[Alarm]\r\n") << "Form" << "Top" << "3"
        << QByteArray("[Form]\r\nTop=3\r\n; nothing yet\r\n[Alarm]\r\n");
    // Among same-name sections the new key goes into the first one.
    QTest::newRow("first of two sections with one name")
        << QByteArray("[Form]\r\nTop=1\r\n[Alarm]\r\n[form]\r\nWidth=5\r\n") << "Form" << "Left" << "2"
        << QByteArray("[Form]\r\nTop=1\r\nLeft=2\r\n[Alarm]\r\n[form]\r\nWidth=5\r\n");
    // An existing key is changed in whichever same-name section holds it.
    QTest::newRow("key in the second section of one name")
        << QByteArray("[Form]\r\nTop=1\r\n[form]\r\nWidth=5\r\n") << "Form" << "Width" << "6"
        << QByteArray("[Form]\r\nTop=1\r\n[form]\r\nWidth=6\r\n");
    // A commented-out key is not a key: the new one is added and the comment stays as it was.
    QTest::newRow("commented key stays a comment")
        << QByteArray("[Form]\r\n;Top=1\r\n") << "Form" << "Top" << "2"
        << QByteArray("[Form]\r\nTop=2\r\n;Top=1\r\n");
    // Keys before any section, or in another section, are not matched; a new [Form] is added.
    QTest::newRow("same key outside its section untouched")
        << QByteArray("Top=0\r\n[Alarm]\r\nTop=1\r\n") << "Form" << "Top" << "2"
        << QByteArray("Top=0\r\n[Alarm]\r\nTop=1\r\n[Form]\r\nTop=2\r\n");
    // An empty existing file gets CRLF, the same as a new one.
    QTest::newRow("empty existing file")
        << QByteArray() << "Form" << "Top" << "2" << QByteArray("[Form]\r\nTop=2\r\n");
}

void TestIniFile::writeKeepsEverythingElse()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    // Each row gets its own file, so the leftover check below sees only this row's file.
    const QString path = fileWith(before);
    IniFile file(path);
    file.writeString(section, key, value);
    QCOMPARE(ReadBytes(path), after);
    // The value written reads back through the same object.
    QCOMPARE(file.readString(section, key, {}), value);
    // Neither the lock nor the new file is left behind.
    QVERIFY(!QFile::exists(path + QStringLiteral(".lock")));
    // Every file beginning with this name is counted, hidden ones too, so a leftover lock or
    // temporary copy would show up.
    const QString name = QFileInfo(path).fileName();
    const QStringList files = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
    // Exactly one match: the configuration itself. A name like f10.ini does not begin with f1.ini.
    QCOMPARE(std::count_if(files.begin(), files.end(), [&](const QString &f) { return f.startsWith(name); }), 1);
}

void TestIniFile::newFileIsCreatedWithCrLf()
{
    // A path that does not exist yet.
    const QString path = freshPath();
    IniFile file(path);
    QCOMPARE(file.readInteger(QStringLiteral("Form"), QStringLiteral("Top"), 100), 100);
    // Reading a missing file gives defaults and leaves the path empty.
    QVERIFY(!QFile::exists(path)); // reads never create it
    // The first write creates the file. Integers are written in decimal and bools as 1 or 0.
    file.writeInteger(QStringLiteral("Form"), QStringLiteral("Top"), -4);
    file.writeBool(QStringLiteral("Form"), QStringLiteral("InitMax"), true);
    file.writeBool(QStringLiteral("Form"), QStringLiteral("MinToTrey"), false);
    file.writeString(QStringLiteral("Font"), QStringLiteral("Name"), QStringLiteral("Курсив"));
    // The new file is UTF-8 without a mark and uses CRLF throughout.
    QCOMPARE(ReadBytes(path), QByteArray("[Form]\r\nTop=-4\r\nInitMax=1\r\nMinToTrey=0\r\n"
                                         "[Font]\r\nName=\xd0\x9a\xd1\x83\xd1\x80\xd1\x81\xd0\xb8\xd0\xb2\r\n"));
    // Readable by everyone who may read the folder, like any other file the
    // user makes: the mode the user's umask leaves of 0666.
#ifdef Q_OS_UNIX
    const QString other = freshPath();
    // umask 022 clears the write bits for group and others: 0666 & ~022 gives 0644. The old mask
    // is put back so later tests keep their setting.
    const mode_t oldMask = ::umask(022);
    IniFile(other).writeInteger(QStringLiteral("Form"), QStringLiteral("Top"), 1);
    ::umask(oldMask);
    // stat gives the mode bits the new file was created with.
    struct stat info{};
    QCOMPARE(::stat(QFile::encodeName(other).constData(), &info), 0);
    // Only the permission bits are compared; the file-type bits are masked off.
    QCOMPARE(info.st_mode & 0777, mode_t(0644));
#endif
}

void TestIniFile::lineBreaksInValueStayOnOneLine()
{
    // Every CR and every LF in the value becomes a space, so a value can never start a new line or
    // section.
    const QString path = freshPath();
    IniFile file(path);
    // This value tries to start a new section [Form] with a key Top.
    file.writeString(QStringLiteral("Alarm"), QStringLiteral("Sound"), QStringLiteral("a.wav\r\n[Form]\nTop=1"));
    // "\r\n" becomes two spaces and "\n" one space.
    QCOMPARE(file.readString(QStringLiteral("Alarm"), QStringLiteral("Sound"), {}),
             QStringLiteral("a.wav  [Form] Top=1"));
    // No [Form] section was created.
    QVERIFY(!file.hasKey(QStringLiteral("Form"), QStringLiteral("Top")));
}

// A file written on a Russian Windows system: Cyrillic in the 8-bit code page.
void TestIniFile::windows1251FileKeepsItsEncoding()
{
    // Every Cyrillic byte here is invalid as UTF-8, so the file is detected as Windows-1251.
    const QByteArray before = "[Font]\r\nName=\xca\xf3\xf0\xf1\xe8\xe2\r\n; \xea\xee\xec\xec\xe5\xed\xf2\r\n";
    const QString path = fileWith(before);
    IniFile file(path);
    QCOMPARE(file.readString(QStringLiteral("Font"), QStringLiteral("Name"), {}), QStringLiteral("Курсив"));

    // A value the code page can hold is written in the file's own encoding; the old bytes stay
    // unchanged.
    file.writeString(QStringLiteral("Alarm"), QStringLiteral("Sound"), QStringLiteral("Звук.wav"));
    QCOMPARE(ReadBytes(path), before + "[Alarm]\r\nSound=\xc7\xe2\xf3\xea.wav\r\n");

    // A character the code page cannot hold turns the file into UTF-8, text intact.
    file.writeString(QStringLiteral("Font"), QStringLiteral("NameLog"), QStringLiteral("宋体"));
    // The whole file, comments too, is re-encoded, not just the new line.
    QCOMPARE(DetectFileTextEncoding(ReadBytes(path)), FileTextEncoding::Utf8);
    QCOMPARE(file.readString(QStringLiteral("Font"), QStringLiteral("Name"), {}), QStringLiteral("Курсив"));
    QCOMPARE(file.readString(QStringLiteral("Font"), QStringLiteral("NameLog"), {}), QStringLiteral("宋体"));
    QCOMPARE(file.readString(QStringLiteral("Alarm"), QStringLiteral("Sound"), {}), QStringLiteral("Звук.wav"));
    // The comment line is now UTF-8.
    QVERIFY(ReadBytes(path).contains(QStringLiteral("; коммент\r\n").toUtf8()));
}

void TestIniFile::utf8MarkIsKept()
{
    // The mark is recognised and does not hide the first section.
    const QString path = fileWith("\xef\xbb\xbf[Form]\r\nTop=1\r\n");
    IniFile file(path);
    QCOMPARE(file.readInteger(QStringLiteral("Form"), QStringLiteral("Top"), 0), 1);
    // The mark stays in front and the new value is written in UTF-8.
    file.writeString(QStringLiteral("Font"), QStringLiteral("Name"), QStringLiteral("Ж"));
    QCOMPARE(ReadBytes(path), QByteArray("\xef\xbb\xbf[Form]\r\nTop=1\r\n[Font]\r\nName=\xd0\x96\r\n"));
}

void TestIniFile::unusablePathsReportTheWrite_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("directory at the path") << "directory";
    QTest::newRow("path under a regular file") << "under file";
    QTest::newRow("read-only file") << "read-only file";
    QTest::newRow("read-only folder") << "read-only folder";
}

void TestIniFile::unusablePathsReportTheWrite()
{
    // "directory" and "under file" leave no file to read. The read-only cases start from a real
    // file with Top=5.
    QFETCH(QString, kind);
    const QString base = freshPath();
    QString path;
    // The expected bytes after the failed write: the original content, or empty when no file could
    // exist.
    QByteArray content = "[Form]\r\nTop=5\r\n";
    // The path is a folder, so it can be neither read as a file nor replaced.
    if (kind == QLatin1String("directory")) {
        QVERIFY(QDir().mkpath(base));
        path = base;
        content.clear();
    } else if (kind == QLatin1String("under file")) {
        // A regular file where a folder should be, so nothing can be created under it.
        WriteBytes(base, "not a folder");
        path = base + QStringLiteral("/incumon.ini");
        content.clear();
    } else {
#ifdef Q_OS_UNIX
        // These cases are skipped under RanAsNobody().
        if (RanAsNobody())
            return;
#endif
        const QString folder = base + QStringLiteral(".d");
        QVERIFY(QDir().mkpath(folder));
        path = folder + QStringLiteral("/incumon.ini");
        WriteBytes(path, content);
        // A read-only file inside a writable folder, or a writable file inside a folder whose
        // write bit is removed.
        if (kind == QLatin1String("read-only file"))
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
        else
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    // Construction works in every case; only the write fails.
    IniFile file(path);
    // Reads never fail: an unreadable path gives the default 100, a readable one the 5 stored in
    // it.
    QCOMPARE(file.readInteger(QStringLiteral("Form"), QStringLiteral("Top"), 100), content.isEmpty() ? 100 : 5);
    // The write throws, and its message names the path being written.
    QCOMPARE(ErrorOf([&] { file.writeInteger(QStringLiteral("Form"), QStringLiteral("Top"), 1); }),
             UnableToWrite(path));
    // A failed write leaves the old bytes untouched, or leaves no file.
    QCOMPARE(ReadBytes(path), content);
    // Write permission is restored on the folder so the temporary folder's removal can delete the
    // file inside it.
    if (kind == QLatin1String("read-only folder"))
        QFile::setPermissions(QFileInfo(path).path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The new file is written beside the old one and renamed over it only when
// complete: a write cut short must leave the old file as it was.
void TestIniFile::fullDiskLeavesTheOldFileWhole()
{
#ifdef Q_OS_UNIX
    // 23 bytes in all.
    const QByteArray before = "[Form]\r\nTop=1\r\nLeft=2\r\n";
    const QString path = fileWith(before);
    IniFile file(path);
    QString thrown;
    {
        // Limit of 25 bytes, while the new content with Top=123456 needs 28, so writing the new
        // copy runs out of room. The braces end the limit before the file is read back.
        FileSizeLimit limit(rlim_t(before.size() + 2));
        // The value is longer than the old one, so the new copy must be larger than the limit.
        thrown = ErrorOf([&] { file.writeString(QStringLiteral("Form"), QStringLiteral("Top"), QStringLiteral("123456")); });
    }
    // A write cut short is reported the same way as any other failed write.
    QCOMPARE(thrown, UnableToWrite(path));
    // The old file is unchanged because the new copy never replaced it.
    QCOMPARE(ReadBytes(path), before);
    // No file named after the configuration plus a dot is left behind.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files).filter(QFileInfo(path).fileName() + u'.').size(), 0);
#else
    QSKIP("needs a file size limit");
#endif
}

void TestIniFile::binaryJunkSurvives()
{
    QByteArray junk;
    // A fixed seed gives the same bytes on every run, so a failure can be reproduced.
    quint32 seed = 12345;
    // 4096 bytes, each the top byte of the next state.
    for (int i = 0; i < 4096; ++i) {
        seed = seed * 1103515245u + 12345u;
        junk.append(char(seed >> 24));
    }
    // A stray '[' could start a section; changing it to '{' keeps any section from matching
    // [Form].
    junk.replace('[', '{'); // no accidental section of the name we use
    const QString path = fileWith(junk);
    IniFile file(path);
    QCOMPARE(file.readInteger(QStringLiteral("Form"), QStringLiteral("Top"), 100), 100);
    file.writeInteger(QStringLiteral("Form"), QStringLiteral("Top"), 1);
    const QByteArray after = ReadBytes(path);
    // The junk bytes come through the write unchanged, so reading and rewriting the file did not
    // change them.
    QVERIFY(after.startsWith(junk));
    // Either line break is accepted, since the one used for new lines depends on what the junk
    // holds.
    QVERIFY(after.endsWith("[Form]\r\nTop=1\r\n") || after.endsWith("[Form]\nTop=1\n"));
    QCOMPARE(file.readInteger(QStringLiteral("Form"), QStringLiteral("Top"), 100), 1);
}

void TestIniFile::enormousLineReadsDefaults()
{
    // 3 MiB of one character on each side of a single '='.
    const QByteArray line(3 * 1024 * 1024, 'z');
    // One line with no section header and no final break, about 6 MiB in all.
    const QString path = fileWith(line + "=" + line);
    IniFile file(path);
    // A line that big still gives the default instead of failing.
    QCOMPARE(file.readString(QStringLiteral("Form"), QStringLiteral("Top"), QStringLiteral("d")), QStringLiteral("d"));
    file.writeInteger(QStringLiteral("Form"), QStringLiteral("Top"), 1);
    QCOMPARE(file.readInteger(QStringLiteral("Form"), QStringLiteral("Top"), 100), 1);
    // The size is the old 6291457 bytes plus 17: a break for the old last line and then
    // "[Form]\r\nTop=1\r\n".
    QCOMPARE(QFileInfo(path).size(), 2 * line.size() + 1 + qint64(sizeof("\r\n[Form]\r\nTop=1\r\n") - 1));
}

void TestIniFile::oversizedFileIsLeftAlone()
{
    // Content is MaxFileSize plus 16 bytes of header, so the file is over the limit although Top=5
    // sits in its first lines.
    const QByteArray content = "[Form]\r\nTop=5\r\n;" + QByteArray(IniFile::MaxFileSize, '-');
    const QString path = fileWith(content);
    IniFile file(path);
    // An oversized file is not read at all: the default comes back instead of 5.
    QCOMPARE(file.readInteger(QStringLiteral("Form"), QStringLiteral("Top"), 100), 100);
    // An oversized file is not rewritten either; the write throws.
    QCOMPARE(ErrorOf([&] { file.writeInteger(QStringLiteral("Form"), QStringLiteral("Top"), 1); }),
             UnableToWrite(path));
    // The file keeps its size, so nothing was written.
    QCOMPARE(QFileInfo(path).size(), content.size());
}

// Two copies of the program writing their own keys at once: each write reads,
// changes and replaces the whole file, so without care one copy's key would be
// lost or the file left half written.
void TestIniFile::concurrentWritersLoseNothing()
{
    // A path that does not exist yet, so the first writes also create the file.
    const QString path = freshPath();
    constexpr int writes = 25;
    // Each thread has its own IniFile, as two separate programs would, so only file-level locking
    // can protect the writes.
    auto writer = [&path](const QString &key) {
        IniFile file(path);
        for (int i = 1; i <= writes; ++i)
            file.writeInteger(QStringLiteral("Form"), key, i);
    };
    // Both threads write the same section at the same time, 25 times each.
    std::thread a(writer, QStringLiteral("A"));
    std::thread b(writer, QStringLiteral("B"));
    a.join();
    b.join();
    const IniFile file(path);
    // Both keys end at their last value, 25, so no write was lost.
    QCOMPARE(file.readInteger(QStringLiteral("Form"), QStringLiteral("A"), 0), writes);
    QCOMPARE(file.readInteger(QStringLiteral("Form"), QStringLiteral("B"), 0), writes);
    // A single [Form] shows that neither thread added the section again after the other had
    // created it.
    QCOMPARE(ReadBytes(path).count("[Form]"), 1);
    // 20 bytes: exactly the section and the two keys, with nothing doubled or left half written.
    QCOMPARE(ReadBytes(path).size(), qsizetype(sizeof("[Form]\r\nA=25\r\nB=25\r\n") - 1));
}

// GUILESS: these tests need only a core application, no widgets.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_ini_file.moc"
