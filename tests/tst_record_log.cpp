/*
 * Exercises RecordLog, an editable list of text lines, by appending, replacing line ranges,
 * replacing or clearing the whole text, and checking each against the signals it emits and the
 * modified mark. The helpers read every line back into a QStringList, so results compare against
 * plain lists, and one test runs the same random edits on a QStringList model. File tests write
 * bytes into a QTemporaryDir and then drive LoadRecordLogFile and SaveRecordLogFile. One save is
 * made to fail by lowering the process file size limit. ColumnText is checked against the
 * per-field reader functions on generated record lines.
 */
#include "core/app_error.h"
#include "core/log_text.h"
#include "core/record_line.h"
#include "core/record_log.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "test_support.h"

#include <csignal>
#include <sys/resource.h>

class TestRecordLog : public QObject
{
    Q_OBJECT
private slots:
    void appendSignalsAndMark();
    void replaceLines_data();
    void replaceLines();
    void noOpEditChangesNothing();
    void textSurvives_data();
    void textSurvives();
    void replaceAll_data();
    void replaceAll();
    void resetsClearTheMark();
    void randomEditsMatchAList();
    void garbageIsReclaimed();
    void utf8Ranges();

    void load_data();
    void load();
    void failedLoadLeavesLogAlone_data();
    void failedLoadLeavesLogAlone();
    void saveRoundTrip();
    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();
    void saveToMissingFolderThrows();
    void columnText();
};

namespace {

// Reads every line by index through the public accessors, so each comparison also exercises
// line(); an empty log gives an empty list.
QStringList linesOf(const RecordLog &log)
{
    QStringList lines;
    for (int i = 0; i < log.count(); ++i)
        lines << log.line(i);
    return lines;
}

// Appends one line at a time and then clears the mark, so a test starts unmodified and any later
// mark or modifiedChanged comes from the step under test.
void fill(RecordLog &log, const QStringList &lines)
{
    for (const QString &line : lines)
        log.append(line);
    log.setModified(false);
}

// QVERIFY and QCOMPARE record a failure but return only from this void helper, so the calling test
// goes on and fails again on the file's content.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A sample record line of 64 characters, the length appendSignalsAndMark checks; its T1, T2, T3
// and HM fields are what columnText expects ColumnText to pick out.
const QString Example = QStringLiteral("T1=37,5  T2=37,4  T3=29,1  HM=60  OUT=12_4____  14.12.24 9:05:07");

} // namespace

void TestRecordLog::appendSignalsAndMark()
{
    RecordLog log;
    QSignalSpy appended(&log, &RecordLog::appended);
    QSignalSpy modified(&log, &RecordLog::modifiedChanged);
    log.append(Example);
    log.append(QStringLiteral("second"));
    QCOMPARE(log.count(), 2);
    QCOMPARE(log.line(0), Example);
    // lineLength counts the characters of the stored line, 64 for Example.
    QCOMPARE(log.lineLength(0), 64);
    // Indexes past the end or below zero give an empty string and a length of 0 rather than
    // failing.
    QCOMPARE(log.line(2), QString());
    QCOMPARE(log.line(-1), QString());
    QCOMPARE(log.lineLength(5), 0);
    QCOMPARE(appended.size(), 2);
    // appended carries the first index and the count: the second append added one line at index 1.
    QCOMPARE(appended.at(1), (QVariantList{1, 1}));
    QVERIFY(log.isModified());
    QCOMPARE(modified.size(), 1); // only the change of the mark is told

    // A text holding line breaks becomes the lines it separates.
    log.append(QStringLiteral("x\r\ny"));
    // "x\r\ny" splits into two lines added at index 2, so the signal reports (2, 2) for a single
    // append call.
    QCOMPARE(appended.last(), (QVariantList{2, 2}));
    QCOMPARE(linesOf(log), (QStringList{Example, "second", "x", "y"}));

    // Clearing the mark emits modifiedChanged a second time, with false as its argument.
    log.setModified(false);
    QCOMPARE(modified.size(), 2);
    QCOMPARE(modified.last().at(0).toBool(), false);
}

void TestRecordLog::replaceLines_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("removeCount");
    QTest::addColumn<QStringList>("newLines");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QVariantList>("signal"); // first, removed, inserted

    // Starting from a, b, c, d.
    QTest::newRow("insert at start") << 0 << 0 << QStringList{"x"} << QStringList{"x", "a", "b", "c", "d"} << QVariantList{0, 0, 1};
    QTest::newRow("insert in middle") << 2 << 0 << QStringList{"x", "y"} << QStringList{"a", "b", "x", "y", "c", "d"} << QVariantList{2, 0, 2};
    QTest::newRow("insert at end") << 4 << 0 << QStringList{"x"} << QStringList{"a", "b", "c", "d", "x"} << QVariantList{4, 0, 1};
    QTest::newRow("typing in a line") << 1 << 1 << QStringList{"bz"} << QStringList{"a", "bz", "c", "d"} << QVariantList{1, 1, 1};
    QTest::newRow("enter splits") << 1 << 1 << QStringList{"b", ""} << QStringList{"a", "b", "", "c", "d"} << QVariantList{1, 1, 2};
    QTest::newRow("backspace joins") << 1 << 2 << QStringList{"bc"} << QStringList{"a", "bc", "d"} << QVariantList{1, 2, 1};
    QTest::newRow("delete first lines") << 0 << 2 << QStringList{} << QStringList{"c", "d"} << QVariantList{0, 2, 0};
    QTest::newRow("delete last line") << 3 << 1 << QStringList{} << QStringList{"a", "b", "c"} << QVariantList{3, 1, 0};
    QTest::newRow("delete everything") << 0 << 4 << QStringList{} << QStringList{} << QVariantList{0, 4, 0};
    QTest::newRow("paste over selection") << 1 << 2 << QStringList{"p", "q", "r", "s"} << QStringList{"a", "p", "q", "r", "s", "d"} << QVariantList{1, 2, 4};
    // A single new string with a lone CR splits in two, so the signal reports 2 inserted lines for
    // one string given.
    QTest::newRow("line with breaks splits") << 0 << 1 << QStringList{"m\rn"} << QStringList{"m", "n", "b", "c", "d"} << QVariantList{0, 1, 2};
    // Removal is cut to the lines that exist: from index 3 of four lines only one can go, so the
    // signal reports 1 removed rather than 9.
    QTest::newRow("clamped past the end") << 3 << 9 << QStringList{"z"} << QStringList{"a", "b", "c", "z"} << QVariantList{3, 1, 1};
    // A negative first index is clamped to 0, so this row replaces "a".
    QTest::newRow("clamped below zero") << -5 << 1 << QStringList{"z"} << QStringList{"z", "b", "c", "d"} << QVariantList{0, 1, 1};
}

void TestRecordLog::replaceLines()
{
    QFETCH(int, first);
    QFETCH(int, removeCount);
    QFETCH(QStringList, newLines);
    QFETCH(QStringList, expected);
    QFETCH(QVariantList, signal);
    RecordLog log;
    fill(log, {"a", "b", "c", "d"});
    QSignalSpy replaced(&log, &RecordLog::linesReplaced);
    QSignalSpy modified(&log, &RecordLog::modifiedChanged);
    log.replaceLines(first, removeCount, newLines);
    QCOMPARE(linesOf(log), expected);
    QCOMPARE(replaced.size(), 1);
    QCOMPARE(replaced.at(0), signal);
    QVERIFY(log.isModified());
    // One edit moves the mark from false to true, so exactly one modifiedChanged is emitted.
    QCOMPARE(modified.size(), 1);
    // toUtf8Text ends every line with CR LF, the last one included, and gives an empty array for
    // an empty log; the expected bytes are built the same way.
    QCOMPARE(log.toUtf8Text(), expected.isEmpty() ? QByteArray() : (expected.join("\r\n") + "\r\n").toUtf8());
}

void TestRecordLog::noOpEditChangesNothing()
{
    RecordLog log;
    fill(log, {"a"});
    QSignalSpy replaced(&log, &RecordLog::linesReplaced);
    // Removing nothing and inserting nothing, at the end or at the start, is no edit: no
    // linesReplaced is emitted and the mark stays clear.
    log.replaceLines(1, 0, {});
    log.replaceLines(0, 0, {});
    QCOMPARE(replaced.size(), 0);
    QVERIFY(!log.isModified());
}

void TestRecordLog::textSurvives_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("record line") << Example;
    QTest::newRow("cyrillic") << QStringLiteral("Вывод лотков, T1=37,5 ё");
    QTest::newRow("latin-1") << QStringLiteral("café ÿ ©");
    QTest::newRow("surrogate pair") << QStringLiteral("egg \U0001F95A hatch");
    // NUL, control characters and characters above 0x7F must pass through whichever stored form
    // the log picks.
    QTest::newRow("nul and controls") << QString::fromUtf16(u"a\0b\x01\x7f\x80", 6);
    // A lone high surrogate is not valid UTF-16, yet it must still come back unchanged.
    QTest::newRow("lone surrogate") << QString::fromUtf16(u"x\xd800y", 3);
    QTest::newRow("empty") << QString();
    // Where a line stops sharing a chunk and gets one of its own (64 KiB of
    // stored bytes), both for one byte per character and for UTF-16.
    QTest::newRow("longest shared, one byte each") << QString(0xFFFF, QChar(0xE9));
    QTest::newRow("shortest own, one byte each") << QString(0x10000, QChar('x'));
    // At two bytes a character, 0x7FFF characters take 0xFFFE bytes and 0x8000 take 0x10000, the
    // same limit seen from the UTF-16 side.
    QTest::newRow("longest shared, UTF-16") << QString(0x7FFF, QChar(0x436));
    QTest::newRow("shortest own, UTF-16") << QString(0x8000, QChar(0x436));
}

// Whatever a user types or pastes must come back character for character, and
// mixing such lines with record lines must not disturb their neighbours.
void TestRecordLog::textSurvives()
{
    QFETCH(QString, text);
    RecordLog log;
    log.append(Example);
    log.append(text);
    // Inserting at index 2 puts a second copy after the appended one and Example after that:
    // Example, text, text, Example.
    log.replaceLines(2, 0, {text, Example});
    QCOMPARE(log.count(), 4);
    for (int i : {1, 2}) {
        QCOMPARE(log.line(i), text);
        QCOMPARE(log.lineLength(i), int(text.size()));
    }
    QCOMPARE(log.line(3), Example);
    // The buffer starts longer than most rows' text, so readLine must resize it, not just
    // overwrite a prefix.
    QString buffer = QStringLiteral("something longer than the line, reused");
    log.readLine(1, buffer);
    QCOMPARE(buffer, text);
    // An index past the end leaves the buffer empty.
    log.readLine(99, buffer);
    QVERIFY(buffer.isEmpty());
    if (!text.contains(QChar(0xd800))) // a lone surrogate has no UTF-8 form
        QCOMPARE(QString::fromUtf8(log.toUtf8Text()), QStringList({Example, text, text, Example}).join("\r\n") + "\r\n");
}

void TestRecordLog::replaceAll_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("memo text") << QStringLiteral("a\r\nb\r\n") << QStringList{"a", "b"};
    QTest::newRow("no final break") << QStringLiteral("a\r\nb") << QStringList{"a", "b"};
    QTest::newRow("empty") << QString() << QStringList{};
    // A single CR LF gives one empty line, while a final break after text adds no line.
    QTest::newRow("one break") << QStringLiteral("\r\n") << QStringList{""};
    QTest::newRow("lone CR") << QStringLiteral("a\rb\r") << QStringList{"a", "b"};
    QTest::newRow("lone LF") << QStringLiteral("a\nb\n\n") << QStringList{"a", "b", ""};
    // LF followed by CR counts as two breaks, unlike CR followed by LF, so an empty line lies
    // between a and b.
    QTest::newRow("LF CR is two breaks") << QStringLiteral("a\n\rb") << QStringList{"a", "", "b"};
    // The first CR ends "a" and the following CR LF ends an empty line.
    QTest::newRow("CR CR LF") << QStringLiteral("a\r\r\nb") << QStringList{"a", "", "b"};
    QTest::newRow("mixed text") << QStringLiteral("я\r\n\u00e9\nb") << QStringList{"я", "é", "b"};
    QTest::newRow("Latin-1 text") << QStringLiteral("\u00e9\r\n\u00ff\x01\rb") << QStringList{"é", "ÿ\x01", "b"};
}

void TestRecordLog::replaceAll()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    RecordLog log;
    // fill clears the mark and the append after it sets it again, so the log is modified before
    // replaceAll, which must clear it.
    fill(log, {"old 1", "old 2", "old 3"});
    log.append(QStringLiteral("old 4"));
    QSignalSpy reset(&log, &RecordLog::reset);
    log.replaceAll(text);
    QCOMPARE(linesOf(log), lines);
    // Replacing all text is reported as one reset, not as linesReplaced.
    QCOMPARE(reset.size(), 1);
    QVERIFY(!log.isModified());

    // The same text given as Latin-1 bytes, as a plain ASCII file is loaded.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; })) {
        const QByteArray bytes = text.toLatin1();
        RecordLog narrow;
        narrow.append(QStringLiteral("old"));
        // The Latin-1 view overload receives the same text as bytes; rows holding characters above
        // 0xFF skip this part.
        narrow.replaceAll(QLatin1StringView(bytes));
        QCOMPARE(linesOf(narrow), lines);
        QVERIFY(!narrow.isModified());
    }
}

void TestRecordLog::resetsClearTheMark()
{
    RecordLog log;
    log.append(Example);
    QSignalSpy reset(&log, &RecordLog::reset);
    QSignalSpy modified(&log, &RecordLog::modifiedChanged);
    // clear empties the log and clears the mark, each reported once: one reset and one
    // modifiedChanged.
    log.clear();
    QCOMPARE(log.count(), 0);
    QCOMPARE(reset.size(), 1);
    QCOMPARE(modified.size(), 1);
    QVERIFY(!log.isModified());
    QCOMPARE(log.toUtf8Text(), QByteArray());
    log.append(Example); // still usable after clearing
    QCOMPARE(linesOf(log), QStringList{Example});
}

// Edits of every size at random places in a log that spans several index
// blocks, checked against a plain list after every step.
void TestRecordLog::randomEditsMatchAList()
{
    // A fixed seed repeats the same edits on every run, so a failure can be reproduced.
    QRandomGenerator random(20241214);
    RecordLog log;
    QStringList model;
    // Forty thousand lines span several index blocks; every seventh line carries a letter outside
    // Latin-1, so both kinds of lines mix.
    for (int i = 0; i < 40000; ++i) {
        const QString line = QStringLiteral("line %1 ").arg(i) + (i % 7 == 0 ? QStringLiteral("ж") : QString());
        log.append(line);
        model << line;
    }
    for (int step = 0; step < 400; ++step) {
        const int first = random.bounded(model.size() + 1);
        // One step in ten is big, removing and inserting up to 19999 lines; the others remove and
        // insert up to two.
        const int big = random.bounded(10) == 0;
        // Removal is capped at the lines left after first, so the model's slicing removes exactly
        // what the log removes.
        const int remove = std::min<int>(model.size() - first, random.bounded(big ? 20000 : 3));
        const int insert = random.bounded(big ? 20000 : 3);
        QStringList added;
        for (int k = 0; k < insert; ++k)
            added << QStringLiteral("edit %1.%2").arg(step).arg(k) + (k % 5 == 0 ? QStringLiteral("€") : QString());
        log.replaceLines(first, remove, added);
        // The model applies the same edit by plain list slicing: what is before first, the added
        // lines, then what follows the removed range.
        model = model.mid(0, first) + added + model.mid(first + remove);
        QCOMPARE(log.count(), int(model.size()));
        // Spot checks around the edit, both block ends, and the ends of the log.
        for (int i : {first - 1, first, first + insert - 1, first + insert, 16383, 16384, 0, int(model.size()) - 1}) {
            if (i >= 0 && i < model.size())
                QCOMPARE(log.line(i), model.at(i));
        }
    }
    QCOMPARE(linesOf(log), model);
}

// Typing in one line while record lines keep arriving: every chunk of text then
// mixes lines that stay with versions that are gone. The dead versions must not
// pile up for ever, and reclaiming them must not disturb any line.
void TestRecordLog::garbageIsReclaimed()
{
    RecordLog log;
    QStringList model{QString()};
    log.append(QString());
    for (int k = 0; k < 30000; ++k) {
        model << Example;
        log.append(Example);
        model[0] = QStringLiteral("edit %1 ").arg(k).repeated(60) + (k % 3 == 0 ? QStringLiteral("ы") : QString());
        log.replaceLines(0, 1, {model.at(0)});
    }
    QCOMPARE(linesOf(log), model);
    // Some 20 MB of replaced text went through; about 2 MB is alive.
    QVERIFY2(log.memoryUsed() < (10 << 20), qPrintable(QString::number(log.memoryUsed())));
}

void TestRecordLog::utf8Ranges()
{
    RecordLog log;
    fill(log, {"a", "б", "c"});
    QCOMPARE(log.toUtf8Text(1, 1), QByteArray("\xd0\xb1\r\n"));
    // A count past the end is cut to the lines that exist.
    QCOMPARE(log.toUtf8Text(2, 100), QByteArray("c\r\n"));
    // A first index equal to the line count gives empty bytes.
    QCOMPARE(log.toUtf8Text(3, 1), QByteArray());
}

void TestRecordLog::load_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
    QTest::newRow("CR only") << QByteArray("a\rb\rc") << QStringList{"a", "b", "c"};
    QTest::newRow("LF only") << QByteArray("a\nb\n") << QStringList{"a", "b"};
    QTest::newRow("mixed") << QByteArray("a\r\nb\rc\nd\n\re") << QStringList{"a", "b", "c", "d", "", "e"};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    // NUL bytes stay inside lines: the second line is a single NUL character.
    QTest::newRow("NUL bytes") << QByteArray("a\0b\r\n\0\r\n", 8) << QStringList{QString::fromUtf16(u"a\0b", 3), QString(QChar(0))};
    QTest::newRow("UTF-8") << QByteArray("\xd0\x9f\xd1\x80\xd0\xb8\r\n") << QStringList{"При"};
    // Bytes that are not valid UTF-8 decode as Windows-1251, giving the same text as the UTF-8
    // row.
    QTest::newRow("Windows-1251") << QByteArray("\xcf\xf0\xe8\r\nT1=37,5") << QStringList{"При", "T1=37,5"};
    // A line of 300000 bytes runs past the end of a read piece.
    QTest::newRow("long line") << QByteArray(300000, 'x') + "\r\ny" << QStringList{QString(300000, 'x'), "y"};

    // The file is read a piece at a time: lines and line breaks cut by a piece's end.
    const int piece = int(kRecordLogReadPiece);
    // piece - 1 bytes leave the piece's last byte for the first break byte, so the next rows cut
    // the break at the piece end.
    const QByteArray fill(piece - 1, 'x');
    // CR ends the first piece and LF starts the next; together they must still count as one break.
    QTest::newRow("CR | LF") << fill + "\r\nb" << QStringList{QString(fill), "b"};
    // CR at the piece end and CR at the start of the next piece are two breaks, giving an empty
    // line.
    QTest::newRow("CR | CR") << fill + "\r\rb\r\n" << QStringList{QString(fill), "", "b"};
    QTest::newRow("LF | LF") << fill + "\n\n" << QStringList{QString(fill), ""};
    QTest::newRow("line over three pieces") << "a\r\n" + QByteArray(2 * piece + 7, 'y') + "\r\nz"
                                            << QStringList{"a", QString(2 * piece + 7, 'y'), "z"};
    // A file of exactly two pieces with no final break must still give its last line.
    QTest::newRow("whole pieces, no final break") << QByteArray(2 * piece, 'y') << QStringList{QString(2 * piece, 'y')};
    // Bytes that are not ASCII after pieces already stored: the whole file is
    // decoded as one, the lines before them included.
    const QByteArray ascii = QByteArray("T1=37,5\r\n").repeated(piece / 9 + 1);
    // The 9-byte line is repeated piece / 9 + 1 times, so the ASCII lines alone fill more than one
    // piece; skipping empty parts drops the one left after the final CR LF.
    const QStringList asciiLines = QString::fromLatin1(ascii).split("\r\n", Qt::SkipEmptyParts);
    QTest::newRow("Windows-1251 in a later piece") << ascii + "\xcf\xf0\xe8" << asciiLines + QStringList{"При"};
    QTest::newRow("UTF-8 in a later piece") << ascii + "\xd0\x9f\xd1\x80\xd0\xb8\r\n" << asciiLines + QStringList{"При"};
}

void TestRecordLog::load()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("log.txt");
    writeFile(path, bytes);
    RecordLog log;
    // The log already holds a line, so the test shows that loading replaces it rather than
    // appending.
    log.append(QStringLiteral("before"));
    QSignalSpy reset(&log, &RecordLog::reset);
    QString error;
    // Success comes back as the return value; the log then ends unmodified, after exactly one
    // reset.
    QVERIFY(LoadRecordLogFile(path, log, &error));
    QCOMPARE(linesOf(log), lines);
    QVERIFY(!log.isModified());
    QCOMPARE(reset.size(), 1);
}

void TestRecordLog::failedLoadLeavesLogAlone_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("makeFolder");
    QTest::newRow("missing file") << QStringLiteral("missing.txt") << false;
    QTest::newRow("a folder") << QStringLiteral("folder.txt") << true;
}

void TestRecordLog::failedLoadLeavesLogAlone()
{
    QFETCH(QString, name);
    QFETCH(bool, makeFolder);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A folder with the file's name makes the open fail for a path that exists.
    if (makeFolder)
        QVERIFY(QDir(dir.path()).mkdir(name));
    RecordLog log;
    log.append(Example);
    QSignalSpy reset(&log, &RecordLog::reset);
    QString error;
    QVERIFY(!LoadRecordLogFile(dir.filePath(name), log, &error));
    QCOMPARE(linesOf(log), QStringList{Example});
    // The mark set by append survives the failed load, which shows the log was left alone.
    QVERIFY(log.isModified());
    QCOMPARE(reset.size(), 0);
    // The error text must name the file it failed on.
    QVERIFY2(error.contains(name), qPrintable(error));
}

void TestRecordLog::saveRoundTrip()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("2024-12-14.txt");
    // The older, longer content must not survive past the new end, so the save has to replace the
    // file, not overwrite its start.
    writeFile(path, "an older and much longer content that must be replaced entirely\r\n");
    RecordLog log;
    const QStringList lines{Example, "", "Замечание: лоток", Example};
    fill(log, lines);
    log.setModified(true);
    SaveRecordLogFile(path, log);
    QVERIFY(log.isModified()); // the caller clears it
    // Saved bytes are UTF-8 with CR LF after every line, the empty line and the last line
    // included.
    QCOMPARE(testsupport::ReadBytes(path, "<unreadable>"), (lines.join("\r\n") + "\r\n").toUtf8());

    RecordLog back;
    QString error;
    QVERIFY(LoadRecordLogFile(path, back, &error));
    QCOMPARE(linesOf(back), lines);

    // An empty log saves as an empty file.
    RecordLog empty;
    SaveRecordLogFile(path, empty);
    QCOMPARE(testsupport::ReadBytes(path, "<unreadable>"), QByteArray());
}

void TestRecordLog::failedSaveKeepsOldFile_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("sizeLimit");
    // 20000 Example lines exceed a megabyte, so with a 100000-byte limit the writes fail partway
    // through.
    QTest::newRow("fails halfway") << 20000 << 100000;
    // Small enough to wait in a buffer until the end: the failing last write
    // was taken for success and a cut file replaced the old one.
    QTest::newRow("fails at the last write") << 3 << 100;
}

// A write that fails (here: the file size limit, which holds even for root)
// is reported and must leave the file that was there untouched.
void TestRecordLog::failedSaveKeepsOldFile()
{
    QFETCH(int, lines);
    QFETCH(int, sizeLimit);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("saved.txt");
    const QByteArray old = "old content\r\n";
    writeFile(path, old);
    RecordLog log;
    for (int i = 0; i < lines; ++i)
        log.append(Example);

    QString message;
    {
        // The limit is confined to the braces so that only the save runs under it, not the reads
        // that follow.
        const testsupport::FileSizeLimit limit{rlim_t(sizeLimit)};
        message = testsupport::ErrorOf([&] { SaveRecordLogFile(path, log); });
    }

    QVERIFY2(message.contains(QStringLiteral("saved.txt")), qPrintable(message));
    // The old content must be intact byte for byte, so a partly written file never replaced it.
    QCOMPARE(testsupport::ReadBytes(path, "<unreadable>"), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"saved.txt"}); // no temporary left behind
}

void TestRecordLog::saveToMissingFolderThrows()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    RecordLog log;
    log.append(Example);
    const QString path = dir.filePath("no such folder/x.txt");
    // A save into a folder that does not exist raises AppError rather than returning a status.
    QVERIFY_THROWS_EXCEPTION(AppError, SaveRecordLogFile(path, log));
}

void TestRecordLog::columnText()
{
    RecordLog log;
    // An empty log gives empty bytes, not a lone break.
    QCOMPARE(ColumnText(log, RecordField::T1), QByteArray());
    fill(log, {Example,
               QStringLiteral("T1=05,3  T2=00,0  T3=29,1  HM=100  OUT=________  14.12.24 19:05:07"),
               QStringLiteral("T1=37,5  T2=37,4")});
    // Each value becomes one line ended by CR LF; the short third line still gives 37,5 for T1.
    QCOMPARE(ColumnText(log, RecordField::T1), QByteArray("37,5\r\n05,3\r\n37,5\r\n"));
    // The short third line holding only T1 and T2 still gives values for T3 and HM, 37,4 and 37,
    // and the expected bytes take them as they are.
    QCOMPARE(ColumnText(log, RecordField::T3), QByteArray("29,1\r\n29,1\r\n37,4\r\n"));
    QCOMPARE(ColumnText(log, RecordField::HM), QByteArray("60\r\n100\r\n37\r\n"));
    log.append(QString());
    // An empty line gives an empty value that is still followed by CR LF.
    QCOMPARE(ColumnText(log, RecordField::T2), QByteArray("37,4\r\n00,0\r\n37,4\r\n\r\n"));

    // Edited lines, some held as Latin-1 text and some not, read as the field
    // readers read them.
    const QStringList edited = testsupport::EditedRecordLines(3000, 17);
    RecordLog editedLog;
    fill(editedLog, edited);
    const struct
    {
        RecordField field;
        QString (*reader)(QStringView);
    } columns[] = {{RecordField::T1, get_T1}, {RecordField::T2, get_T2}, {RecordField::T3, get_T3}, {RecordField::HM, get_HM}};
    for (const auto &column : columns) {
        QString expected;
        for (const QString &line : edited)
            expected += column.reader(line) + QStringLiteral("\r\n");
        QCOMPARE(ColumnText(editedLog, column.field), expected.toUtf8());
    }
}

QTEST_GUILESS_MAIN(TestRecordLog)
#include "tst_record_log.moc"
