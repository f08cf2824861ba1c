// The record log at the size of a three-week incubation logged every second
// (1.8 million 64-character lines): memory per line, the cost of appending as
// the log grows, the whole-log operations (replace, text, one column) and
// editing, against a QPlainTextEdit used as the store.
//
//   bench_record_log [--lines N] [--store ours|plaintextedit|both]
//
// "both" (the default) measures our store, then runs itself again for the
// QPlainTextEdit figures, so the memory figures of the two never mix.

#include "core/log_text.h"
#include "core/record_line.h"
#include "core/record_log.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

#include <cstdio>
#include <functional>

namespace {

// Measures the record log store against a QPlainTextEdit holding the same lines. Each store is
// filled through appendTimed, with resident memory read before and after. Random line reads,
// whole-text export and one column are then timed for both; edits, save, replace and load are
// timed for ours only, and each store's figures print as rows. With "both", main runs the widget
// in a second copy of itself, so the two stores never share a process. kBlock sets the size of the
// first and last append blocks compared for growth cost.
constexpr int kBlock = 100000;

// Reads VmRSS from /proc/self/status, which is given in kB, so "VmRSS:   1234 kB" yields 1234 *
// 1024 bytes. It returns -1 when the file cannot be opened or has no such field.
qint64 rssBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// 64-character record lines that differ from one another, made by patching a
// template in place (cheap next to what is measured).
class LineMaker
{
public:
    LineMaker()
    {
        Reading r;
        r.t1 = 375;
        r.t2 = 374;
        r.t3 = 291;
        r.hm = 60;
        r.outputs = QStringLiteral("12_4____");
        // The template is built once; next writes fixed positions up to index 63, so this line
        // must have at least 64 characters.
        m_line = BuildRecordLine(r, QDateTime(QDate(2024, 12, 14), QTime(9, 5, 7)), RegionalFormat::russian());
    }
    // Returns a reference to the one shared string, changed in place on every call, so the caller
    // must use or copy it before calling again. For example, i = 1234 writes '4' at 6, '3' at 15,
    // '0' at 62 and '1' at 63.
    const QString &next(int i)
    {
        QChar *d = m_line.data();
        d[6] = QLatin1Char(char('0' + i % 10));          // T1 tenths
        d[15] = QLatin1Char(char('0' + (i / 10) % 10));  // T2 tenths
        d[62] = QLatin1Char(char('0' + (i / 100) % 6));  // seconds
        d[63] = QLatin1Char(char('0' + (i / 1000) % 10));
        return m_line;
    }

private:
    QString m_line;
};

struct Row
{
    const char *what;
    QString value;
};

void printRows(const char *title, const QList<Row> &rows)
{
    std::printf("\n%s\n", title);
    for (const Row &row : rows)
        std::printf("  %-50s %s\n", row.what, qPrintable(row.value));
    std::fflush(stdout);
}

QString ms(qint64 nanoseconds)
{
    return QString::number(double(nanoseconds) / 1e6, 'f', 1) + QStringLiteral(" ms");
}

QString mb(qint64 bytes)
{
    return QString::number(double(bytes) / (1 << 20), 'f', 1) + QStringLiteral(" MiB");
}

// Appends n lines through add, timing the first and the last block of kBlock.
void appendTimed(int n, const std::function<void(const QString &)> &add, qint64 &first, qint64 &last, qint64 &total)
{
    LineMaker maker;
    QElapsedTimer all;
    all.start();
    QElapsedTimer block;
    for (int i = 0; i < n; ++i) {
        // The second block starts at n - kBlock and so times exactly kBlock appends. main keeps n
        // at least 2 * kBlock, so this block never overlaps the first, which ends at kBlock - 1.
        if (i == 0 || i == n - kBlock)
            block.start();
        add(maker.next(i));
        if (i == kBlock - 1)
            first = block.nsecsElapsed();
        if (i == n - 1)
            last = block.nsecsElapsed();
    }
    total = all.nsecsElapsed();
}

int benchOurs(int n)
{
    QList<Row> rows;
    RecordLog log;
    const qint64 rss0 = rssBytes();
    qint64 first = 0, last = 0, total = 0;
    appendTimed(n, [&log](const QString &line) { log.append(line); }, first, last, total);
    const qint64 rss1 = rssBytes();
    // RSS growth is the change in resident memory divided by n. It therefore also counts allocator
    // slack and anything else allocated meanwhile, which memoryUsed, the store's own count, leaves
    // out.
    rows << Row{"lines", QString::number(log.count())}
         << Row{"RSS growth per line", QString::number(double(rss1 - rss0) / n, 'f', 1) + QStringLiteral(" bytes")}
         << Row{"store's own count per line (memoryUsed)", QString::number(double(log.memoryUsed()) / n, 'f', 1) + QStringLiteral(" bytes")}
         << Row{"append all lines", ms(total)}
         << Row{"append first 100,000", ms(first)}
         << Row{"append last 100,000", ms(last)}
         << Row{"last / first", QString::number(double(last) / double(first), 'f', 2)};

    // The fixed seed 7 makes runs repeatable. benchPlainTextEdit uses the same seed, so its
    // 100,000 probes are the first 100,000 indices probed here.
    QRandomGenerator random(7);
    QElapsedTimer t;
    constexpr int probes = 1000000;
    // Every timed read adds to sink, and sink feeds the return value, so the reads cannot be
    // dropped as unused.
    qint64 sink = 0;
    t.start();
    for (int k = 0; k < probes; ++k)
        sink += log.line(int(random.bounded(n))).size();
    rows << Row{"line(i) at random, per call", QString::number(double(t.nsecsElapsed()) / probes, 'f', 0) + QStringLiteral(" ns")};

    t.start();
    // One buffer is passed to every readLine call across the whole pass.
    QString buffer;
    for (int i = 0; i < n; ++i) {
        log.readLine(i, buffer);
        sink += get_outs(buffer).size() + get_time(buffer).size();
    }
    rows << Row{"readLine + get_outs + get_time over all lines", ms(t.nsecsElapsed())};

    t.start();
    const QByteArray text = log.toUtf8Text();
    rows << Row{"toUtf8Text", ms(t.nsecsElapsed()) + QStringLiteral(" (") + mb(text.size()) + QStringLiteral(")")};

    t.start();
    const QByteArray column = ColumnText(log, RecordField::T1); // handed to the clipboard as it is
    rows << Row{"ColumnText(T1)", ms(t.nsecsElapsed())};
    sink += column.size();

    // Edits as the view makes them, at the oldest line (the most entries to shift).
    t.start();
    constexpr int edits = 200;
    for (int k = 0; k < edits; ++k)
        log.replaceLines(0, 1, {QStringLiteral("typed %1").arg(k)});
    rows << Row{"replace line 0 (typing), per edit", QString::number(double(t.nsecsElapsed()) / edits / 1000, 'f', 1) + QStringLiteral(" us")};
    t.start();
    for (int k = 0; k < edits; ++k) {
        log.replaceLines(0, 1, {QStringLiteral("a"), QStringLiteral("b")}); // Enter
        log.replaceLines(0, 2, {QStringLiteral("ab")});                      // Backspace
    }
    rows << Row{"Enter + Backspace at line 0, per pair", QString::number(double(t.nsecsElapsed()) / edits / 1000, 'f', 1) + QStringLiteral(" us")};

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    t.start();
    SaveRecordLogFile(path, log);
    rows << Row{"SaveRecordLogFile", ms(t.nsecsElapsed())};

    // This is the text exported before the edits, so replaceAll takes that text, not the edited
    // log.
    const QString whole = QString::fromUtf8(text);
    t.start();
    log.replaceAll(whole);
    rows << Row{"replaceAll(whole text)", ms(t.nsecsElapsed())};

    RecordLog loaded;
    QString error;
    t.start();
    // The file read here is the one saved after the edits.
    LoadRecordLogFile(path, loaded, &error);
    rows << Row{"LoadRecordLogFile (read, decode, replace)", ms(t.nsecsElapsed())};

    printRows("RecordLog (our store)", rows);
    // The comparison with 42 only ties sink to the exit code.
    return sink == 42 ? 1 : 0;
}

int benchPlainTextEdit(int n, int argc, char **argv)
{
    // The QApplication is created only here, because QPlainTextEdit needs one and benchOurs runs
    // without it.
    QApplication app(argc, argv);
    QList<Row> rows;
    QPlainTextEdit edit;
    // Undo off: the most favourable setting for it as a store.
    edit.setUndoRedoEnabled(false);
    const qint64 rss0 = rssBytes();
    qint64 first = 0, last = 0, total = 0;
    appendTimed(n, [&edit](const QString &line) { edit.appendPlainText(line); }, first, last, total);
    const qint64 rss1 = rssBytes();
    QTextDocument *doc = edit.document();
    rows << Row{"lines", QString::number(doc->blockCount())}
         << Row{"RSS growth per line", QString::number(double(rss1 - rss0) / n, 'f', 1) + QStringLiteral(" bytes")}
         << Row{"appendPlainText all lines", ms(total)}
         << Row{"appendPlainText first 100,000", ms(first)}
         << Row{"appendPlainText last 100,000", ms(last)}
         << Row{"last / first", QString::number(double(last) / double(first), 'f', 2)};

    QRandomGenerator random(7);
    QElapsedTimer t;
    constexpr int probes = 100000;
    qint64 sink = 0;
    t.start();
    for (int k = 0; k < probes; ++k)
        sink += doc->findBlockByNumber(int(random.bounded(n))).text().size();
    rows << Row{"findBlockByNumber(i).text() at random, per call", QString::number(double(t.nsecsElapsed()) / probes, 'f', 0) + QStringLiteral(" ns")};

    t.start();
    const QByteArray text = edit.toPlainText().toUtf8();
    rows << Row{"toPlainText().toUtf8()", ms(t.nsecsElapsed())};

    t.start();
    QString column;
    // Blocks are walked in order with next instead of findBlockByNumber. The column is built as a
    // QString with CRLF line ends, while ColumnText returns a QByteArray.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        column += get_T1(b.text());
        column += QLatin1String("\r\n");
    }
    rows << Row{"column of get_T1 over all blocks", ms(t.nsecsElapsed())};
    sink += column.size();

    const QString whole = QString::fromUtf8(text);
    t.start();
    edit.setPlainText(whole);
    const qint64 setTime = t.nsecsElapsed();
    // This figure is measured against rss0, taken before the first append. It therefore counts
    // everything allocated since then, not just the new document.
    rows << Row{"setPlainText(whole text)", ms(setTime)}
         << Row{"RSS after setPlainText, per line", QString::number(double(rssBytes() - rss0) / n, 'f', 1) + QStringLiteral(" bytes")};

    printRows("QPlainTextEdit as the store", rows);
    return sink == 42 ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    int lines = 1800000;
    QString store = QStringLiteral("both");
    // The condition i + 1 < argc means only options followed by a value are read. A trailing
    // option with nothing after it is ignored.
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--lines") == 0)
            lines = std::max(2 * kBlock, QByteArray(argv[++i]).toInt());
        else if (qstrcmp(argv[i], "--store") == 0)
            store = QString::fromLatin1(argv[++i]);
    }
    std::printf("record log benchmark, %d lines of 64 characters\n", lines);
    if (store == QLatin1String("plaintextedit")) {
        // The offscreen platform is set before benchPlainTextEdit creates its QApplication, so the
        // widget needs no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return benchPlainTextEdit(lines, argc, argv);
    }
    const int result = benchOurs(lines);
    if (store == QLatin1String("both")) {
        // A fresh process, so the widget's memory is not counted on top of ours.
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        // The child is this same program with --store plaintextedit, and its output goes straight
        // to this process's stdout. Its exit code is not used, so the result comes from benchOurs
        // alone.
        child.start(QString::fromLocal8Bit(argv[0]),
                    {QStringLiteral("--lines"), QString::number(lines), QStringLiteral("--store"), QStringLiteral("plaintextedit")});
        child.waitForFinished(-1);
    }
    return result;
}
