/*
 * Tests the incubator simulator as a separate program: each test starts it with command-line
 * options, reads what it sends over its pseudo-terminal link (or into a file), and compares that
 * with the frame report it prints on standard error under --frames-hex. The anonymous helpers read
 * the terminal end in raw, non-blocking mode, either as one stream or read by read. The frames are
 * checked for decoded values, fault-injection shapes, line pacing and adapter packets. The tests
 * also check that the link is removed on exit, that the simulator keeps running without a reader,
 * that configure mode writes ini keys, and that bad options exit with code 2.
 */
#include "core/ini_file.h"
#include "core/telemetry.h"
#include "line_support.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

using linesupport::ChecksumPasses;
using linesupport::ParseFramesHex;
using linesupport::SentFrame;
using linesupport::Simulator;
using linesupport::ToFrame;

// Reads whatever the terminal at path delivers for the given time, one entry
// per read.
QList<QByteArray> ReadChunksFor(const QString &path, int milliseconds)
{
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal, and O_NONBLOCK
    // makes read return EAGAIN instead of waiting; a failed open gives an empty list, which
    // callers see as nothing received.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return {};
    // Raw mode lets the line discipline pass bytes through unchanged; in canonical mode binary
    // frames could be held until a newline or translated.
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    QList<QByteArray> chunks;
    QElapsedTimer clock;
    clock.start();
    // The loop always runs for the full time, whatever the traffic, and each poll waits at most 50
    // ms, so the total may overrun by about that much.
    while (clock.elapsed() < milliseconds) {
        pollfd p{fd, POLLIN, 0};
        // Each successful read becomes its own chunk, so chunk boundaries show how the terminal
        // delivered the bytes, which adapterHandsOverPackets relies on.
        if (::poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
            char buffer[512];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                chunks.append(QByteArray(buffer, n));
            else if (n == 0 || errno != EAGAIN)
                break;
        }
    }
    ::close(fd);
    return chunks;
}

// For tests where only the content matters, not how it was split into reads.
QByteArray ReadFor(const QString &path, int milliseconds)
{
    return ReadChunksFor(path, milliseconds).join();
}

} // namespace

// Each slot starts its own simulator in a fresh temporary directory, so no test depends on
// another's state.
class TestSimulator : public QObject
{
    Q_OBJECT
private slots:
    void framesDecodeIntoPlausibleValues();
    void injectedFaults_data();
    void injectedFaults();
    void caughtNoiseNeverPassesTheChecksum();
    void unpacedDriftingLineWithChecksumJunk();
    void adapterHandsOverPackets();
    void burstKeepsToLineRate();
    void countEndsAndRemovesLink();
    void noReaderDoesNotBlock();
    void configureWritesPortKeys();
    void rejectsBadArguments_data();
    void rejectsBadArguments();
};

void TestSimulator::framesDecodeIntoPlausibleValues()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The fixed seed makes the generated values repeatable, and --frames-hex makes the simulator
    // report every sent frame on standard error for ParseFramesHex.
    Simulator sim(dir, {QStringLiteral("--period-ms"), QStringLiteral("150"), QStringLiteral("--seed"),
                        QStringLiteral("11"), QStringLiteral("--frames-hex")});
    QVERIFY(sim.waitForLink());
    // Standard output names the terminal that the link points to.
    QTRY_VERIFY_WITH_TIMEOUT(sim.process().canReadLine(), 10000);
    const QString slave = QString::fromLocal8Bit(sim.process().readLine().trimmed());
    QCOMPARE(QFileInfo(sim.link()).symLinkTarget(), slave);

    // Reading starts only once the link exists. At a 150 ms period, 2500 ms carries about 16
    // frames, and the check below asks for at least 5 of them (40 bytes).
    const QByteArray received = ReadFor(sim.link(), 2500);
    QVERIFY(sim.stop());
    // Both checks are needed: exists() follows the link, so a dangling symlink would pass it, and
    // isSymLink() catches that case.
    QVERIFY2(!QFileInfo::exists(sim.link()) && !QFileInfo(sim.link()).isSymLink(), "link left behind");

    const QList<SentFrame> frames = ParseFramesHex(sim.process().readAllStandardError());
    // Without fault options, the report must number frames 1, 2, 3… with no gaps, each exactly 8
    // bytes.
    QVERIFY(frames.size() >= 10);
    QByteArray stream;
    for (int i = 0; i < frames.size(); ++i) {
        QCOMPARE(frames[i].number, i + 1);
        QCOMPARE(frames[i].bytes.size(), 8);
        stream += frames[i].bytes;
        const TelemetryFrame frame = ToFrame(frames[i].bytes);
        const std::optional<Reading> reading = DecodeFrame(frame);
        QVERIFY2(reading, qPrintable(frames[i].bytes.toHex()));
        QVERIFY2(reading->t1 >= 350 && reading->t1 <= 400, qPrintable(QString::number(reading->t1)));
        QVERIFY(std::abs(reading->t2 - reading->t1) <= 10);
        QVERIFY2(reading->hm >= 45 && reading->hm <= 65, qPrintable(QString::number(reading->hm)));
        QVERIFY(reading->t3 > 270 && reading->t3 < reading->t1);
    }
    // What the terminal carried is exactly what was sent, in order (the frames
    // sent before the reader came are not kept for it).
    QVERIFY2(received.size() >= 5 * 8, qPrintable(QString::number(received.size())));
    // contains() rather than equality, because frames sent before the open are missed; what was
    // read must still be one unbroken slice of the reported stream.
    QVERIFY(stream.contains(received));
}

void TestSimulator::injectedFaults_data()
{
    QTest::addColumn<QStringList>("options");
    // A shape is an anchored regular expression over the mask letters: 'F' frame byte, 'n' junk,
    // 'p' pause byte.
    QTest::addColumn<QByteArray>("shape"); // the mask of a faulty frame; '+' repeats the letter before it
    QTest::addColumn<int>("shortestRun");
    QTest::addColumn<int>("longestRun");
    const QString every = QStringLiteral("--noise-every");
    // The empty shape switches the test to the checksum branch: masks stay empty, and the
    // even-numbered frames must fail the checksum.
    QTest::newRow("bad checksum") << QStringList{"--bad-checksum-every", "2"} << QByteArray() << 0 << 0;
    QTest::newRow("junk byte") << QStringList{every, "2"} << QByteArray("nFFFFFFFF") << 1 << 1;
    // 'n+' allows one or more junk bytes before the eight frame bytes; the run length itself is
    // checked against 2-4 through the extra byte count.
    QTest::newRow("run before") << QStringList{every, "2", "--noise-run", "2-4"} << QByteArray("n+FFFFFFFF") << 2 << 4;
    // At least one frame byte must stand on each side of the single junk byte, so it cannot sit at
    // either end.
    QTest::newRow("inside") << QStringList{every, "2", "--noise-at", "inside"} << QByteArray("F+nF+") << 1 << 1;
    QTest::newRow("run inside") << QStringList{every, "2", "--noise-at", "inside", "--noise-run", "3"}
                                << QByteArray("F+nnnF+") << 3 << 3;
    QTest::newRow("after") << QStringList{every, "2", "--noise-at", "after", "--noise-run", "1-2"}
                           << QByteArray("FFFFFFFFn+") << 1 << 2;
    QTest::newRow("pause") << QStringList{every, "2", "--noise-at", "pause", "--noise-run", "5"}
                           << QByteArray("pppppFFFFFFFF") << 5 << 5;
}

// Every second frame carries the fault, the others are untouched, and the line
// carries exactly what the report says.
void TestSimulator::injectedFaults()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, shape);
    QFETCH(int, shortestRun);
    QFETCH(int, longestRun);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // --count 12 lets the process end by itself, and --start-on-open holds sending until a reader
    // opens, which is why received must equal the stream exactly below.
    Simulator sim(dir, options + QStringList{"--period-ms", "60", "--count", "12", "--frames-hex", "--start-on-open"});
    QVERIFY(sim.waitForLink());
    const QByteArray received = ReadFor(sim.link(), 1500);
    QVERIFY(sim.process().waitForFinished(10000));
    QCOMPARE(sim.process().exitCode(), 0);

    const QList<SentFrame> frames = ParseFramesHex(sim.process().readAllStandardError());
    QCOMPARE(frames.size(), 12);
    // anchoredPattern makes the whole mask match the shape, not just part of it.
    const QRegularExpression expected(QRegularExpression::anchoredPattern(QString::fromLatin1(shape)));
    QByteArray stream;
    for (const SentFrame &sent : frames) {
        stream += sent.bytes;
        // Numbers start at 1, so with every 2 the faulty frames are 2, 4, …, 12, six of them.
        const bool faulty = sent.number % 2 == 0;
        const QByteArray frame = sent.frame();
        QCOMPARE(frame.size(), 8);
        if (shape.isEmpty()) {
            QVERIFY(sent.mask.isEmpty());
            QCOMPARE(ChecksumPasses(frame), !faulty);
            continue;
        }
        // With junk faults, the eight frame bytes themselves keep a right checksum; only the added
        // junk differs.
        QVERIFY(ChecksumPasses(frame));
        if (!faulty) {
            QVERIFY2(sent.mask.isEmpty(), sent.mask.constData());
            continue;
        }
        QCOMPARE(sent.mask.size(), sent.bytes.size());
        QVERIFY2(expected.match(QString::fromLatin1(sent.mask)).hasMatch(), sent.mask.constData());
        // Junk is every byte beyond the eight frame bytes, pause bytes included; for "pause", 13
        // bytes give 5.
        const qsizetype junk = sent.bytes.size() - 8;
        QVERIFY(junk >= shortestRun && junk <= longestRun);
    }
    // The reader came before the first frame, so the line carried everything.
    QCOMPARE(received, stream);
}

// The junk that --noise-caught lets through never completes a right checksum
// in the 8 bytes a monitor takes from the start of a burst: the frame's own
// burst, or the junk's burst in the pause followed by the frame.
void TestSimulator::caughtNoiseNeverPassesTheChecksum()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // 115200 baud and a 2 ms period make 400 frames quick to send; chance 1 puts junk on every
    // frame, at a random place, in runs of 1 to 9.
    Simulator sim(dir, {"--baud", "115200", "--period-ms", "2", "--count", "400", "--noise-chance", "1", "--noise-at",
                        "random", "--noise-run", "1-9", "--noise-caught", "--frames-hex"});
    // There is no reader and no --start-on-open; only the report is checked, not the line.
    QVERIFY(sim.process().waitForFinished(20000));
    QCOMPARE(sim.process().exitCode(), 0);
    const QList<SentFrame> frames = ParseFramesHex(sim.process().readAllStandardError());
    QCOMPARE(frames.size(), 400);
    QSet<char> places;
    for (const SentFrame &sent : frames) {
        const QByteArray frame = sent.frame();
        QVERIFY(ChecksumPasses(frame));
        // The number of 'p' bytes is where the burst after the pause begins.
        const qsizetype pause = sent.mask.count('p');
        // With mask "pppFFFFFFFF" the windows start at 0 (three pause bytes plus five frame bytes)
        // and at 3 (the frame itself, which is allowed to pass); with no pause both windows start
        // at 0.
        for (const qsizetype from : {qsizetype(0), pause}) {
            const QByteArray window = sent.bytes.mid(from, 8);
            QVERIFY2(window == frame || !ChecksumPasses(window),
                     qPrintable(QStringLiteral("frame %1: %2 %3").arg(sent.number).arg(QString::fromLatin1(
                         sent.bytes.toHex()), QString::fromLatin1(sent.mask))));
        }
        // A pause comes first, then junk before the frame ('b'), then junk between the first and
        // last frame bytes ('i'); anything else is junk after ('a').
        const qsizetype first = sent.mask.indexOf('F');
        const qsizetype last = sent.mask.lastIndexOf('F');
        if (pause > 0)
            places.insert('p');
        else if (first > 0)
            places.insert('b');
        else if (sent.mask.mid(first, last - first).contains('n'))
            places.insert('i');
        else
            places.insert('a');
    }
    // With junk on all 400 frames at random places, each of the four places is expected to come up
    // at least once.
    QCOMPARE(places.size(), 4); // "random" drew every place
}

// Ten minutes of a line that never rests, written unpaced to a file in moments:
// the temperatures wander over 35-39 degrees dry and 28-31 wet, the heater
// switches, and junk every 1 to 5 s changes a frame's checksum byte and
// nothing else.
void TestSimulator::unpacedDriftingLineWithChecksumJunk()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString line = dir.filePath(QStringLiteral("line.bin"));
    QProcess sim;
    // Started directly rather than through Simulator, because --device writes to a plain file and
    // no terminal link is made.
    sim.start(QStringLiteral(INCUBATOR_SIM_BIN),
              {"--burst", "--drift", "--unpaced", "--device", line, "--count", "36000", "--seed", "5", "--noise-every-s",
               "1-5", "--noise-at", "checksum", "--frames-hex"});
    QVERIFY(sim.waitForFinished(60000));
    QCOMPARE(sim.exitCode(), 0);
    const QList<SentFrame> frames = ParseFramesHex(sim.readAllStandardError());
    // Back to back at 4800 bit/s is 480 bytes, or 60 frames, a second, so 36000 frames are 600 s
    // of line time, written at once because of --unpaced.
    QCOMPARE(frames.size(), 36000);
    QFile file(line);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // 36000 × 8 = 288000 bytes: checksum junk replaces a byte rather than adding one, so every
    // frame keeps its slot.
    QCOMPARE(file.size(), 36000 * 8);
    const QByteArray written = file.readAll();
    int junk = 0;
    int lowest1 = 65535, highest1 = 0, lowest3 = 65535, highest3 = 0;
    QSet<int> heater;
    for (int i = 0; i < frames.size(); ++i) {
        const SentFrame &sent = frames[i];
        QCOMPARE(written.mid(i * 8, 8), sent.bytes);
        if (!sent.mask.isEmpty()) {
            ++junk;
            // Only the last byte, marked 'c', differs from a normal frame.
            QCOMPARE(sent.mask, QByteArray("FFFFFFFc"));
            QVERIFY(!ChecksumPasses(sent.bytes));
            continue;
        }
        QVERIFY(ChecksumPasses(sent.bytes));
        const TelemetryFrame frame = linesupport::ToFrame(sent.bytes);
        // Little-endian 16-bit values from bytes 1–2 and 5–6, compared below in sixteenths of a
        // degree; 35.6 × 16 = 569.6, so t1 must fall to 569 or below.
        const int t1 = frame[1] | frame[2] << 8, t3 = frame[5] | frame[6] << 8;
        lowest1 = std::min(lowest1, t1);
        highest1 = std::max(highest1, t1);
        lowest3 = std::min(lowest3, t3);
        highest3 = std::max(highest3, t3);
        // Bit 0x02 of the first byte is read as the heater state; both values must occur for the
        // heater to count as switching.
        heater.insert(frame[0] & 0x02);
    }
    // Junk every 1 to 5 s over 600 s gives between 120 and 600 faulty frames; the lower bound of
    // 100 leaves a margin.
    QVERIFY2(junk >= 100 && junk <= 600, qPrintable(QString::number(junk))); // 600 s at 1 to 5 s
    // The drift must reach near both edges of its band, while the check after this one keeps it
    // inside the outer limits.
    QVERIFY2(lowest1 <= 35.6 * 16 && highest1 >= 38.4 * 16, qPrintable(QStringLiteral("%1 %2").arg(lowest1).arg(highest1)));
    QVERIFY2(lowest3 <= 28.6 * 16 && highest3 >= 30.4 * 16, qPrintable(QStringLiteral("%1 %2").arg(lowest3).arg(highest3)));
    QVERIFY2(highest1 <= 39.2 * 16 && lowest3 >= 27.8 * 16, qPrintable(QStringLiteral("%1 %2").arg(highest1).arg(lowest3)));
    QCOMPARE(heater.size(), 2);
}

// Like a USB adapter: bytes come in packets, full ones at once, the rest when
// the latency timer runs out; a frame longer than the latency is split.
void TestSimulator::adapterHandsOverPackets()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // What the terminal delivered, read by read, and what the simulator says it sent.
    const auto readWhileSending = [&dir](const QStringList &arguments, QByteArray &stream) {
        Simulator sim(dir, arguments + QStringList{"--start-on-open", "--frames-hex"});
        if (!sim.waitForLink())
            return QList<QByteArray>();
        const QList<QByteArray> chunks = ReadChunksFor(sim.link(), 1200);
        // This waits only so that standard error is complete before it is parsed.
        sim.process().waitForFinished(10000);
        for (const SentFrame &sent : ParseFramesHex(sim.process().readAllStandardError()))
            stream += sent.bytes;
        return chunks;
    };
    {
        QByteArray stream;
        const QList<QByteArray> chunks = readWhileSending(
            {"--burst", "--count", "6", "--adapter-latency-ms", "200", "--adapter-packet", "5"}, stream);
        QCOMPARE(stream.size(), 48);
        QCOMPARE(chunks.join(), stream);
        // Packets of 5 (a slow reader may take two at once); the 3 left over
        // come with the timer.
        for (qsizetype i = 0; i + 1 < chunks.size(); ++i)
            QVERIFY2(chunks[i].size() % 5 == 0, qPrintable(QString::number(chunks[i].size())));
        // The last read may hold the 3 leftover bytes alone or after whole packets, e.g. 8 or 13
        // bytes, so only the remainder is checked.
        QCOMPARE(chunks.last().size() % 5, 3);
    }
    {
        QByteArray stream;
        const QList<QByteArray> chunks
            = readWhileSending({"--period-ms", "100", "--count", "4", "--adapter-latency-ms", "16"}, stream);
        QCOMPARE(stream.size(), 32);
        QCOMPARE(chunks.join(), stream);
        // A frame takes 16.7 ms at 4800 bit/s, more than the timer: it never fits one packet.
        QVERIFY2(std::any_of(chunks.begin(), chunks.end(), [](const QByteArray &c) { return c.size() < 8; }),
                 qPrintable(QString::number(chunks.size())));
    }
}

// Back to back, the bytes still leave at the line's pace: 480 bytes a second
// at 4800 bit/s, never faster.
void TestSimulator::burstKeepsToLineRate()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Simulator sim(dir, {QStringLiteral("--burst")});
    QVERIFY(sim.waitForLink());
    QElapsedTimer clock;
    clock.start();
    const QByteArray received = ReadFor(sim.link(), 2000);
    const double seconds = clock.elapsed() / 1000.0;
    QVERIFY(sim.stop());
    // 480 bytes a second times the time spent reading, plus 64 bytes of slack; 2.0 s allows at
    // most 1024, and at least 100 shows that data flowed.
    QVERIFY2(received.size() <= 480 * seconds + 64, qPrintable(QString::number(received.size())));
    QVERIFY2(received.size() >= 100, qPrintable(QString::number(received.size())));
}

void TestSimulator::countEndsAndRemovesLink()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Simulator sim(dir, {QStringLiteral("--count"), QStringLiteral("3"), QStringLiteral("--period-ms"),
                        QStringLiteral("50"), QStringLiteral("--frames-hex")});
    // --count 3 makes the process end by itself, so the link check below covers a normal exit, not
    // only stop().
    QVERIFY(sim.process().waitForFinished(10000));
    QCOMPARE(sim.process().exitCode(), 0);
    QCOMPARE(ParseFramesHex(sim.process().readAllStandardError()).size(), 3);
    QVERIFY(!QFileInfo(sim.link()).isSymLink());
}

// Nobody reading, or a reader that stopped reading: the sender neither blocks
// nor dies, and still ends at once when asked.
void TestSimulator::noReaderDoesNotBlock()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Simulator sim(dir, {QStringLiteral("--burst"), QStringLiteral("--baud"), QStringLiteral("115200")});
    QVERIFY(sim.waitForLink());
    // No reader opens during this wait, so the sender runs with nobody on the other side.
    QTest::qWait(700);
    const int fd = ::open(QFile::encodeName(sim.link()).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    QTest::qWait(1500); // 17 KB offered, a few KB fit: the rest meets a full queue
    QCOMPARE(sim.process().state(), QProcess::Running);
    ::close(fd);
    // After the reader closes, nobody has the terminal open again; the process must still be
    // running and must stop on request.
    QTest::qWait(300);
    QCOMPARE(sim.process().state(), QProcess::Running);
    QVERIFY(sim.stop());
}

void TestSimulator::configureWritesPortKeys()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString ini = dir.filePath(QStringLiteral("incumon.ini"));
    // An unrelated key, written before configuring, must survive, which shows configure changes
    // only its own keys.
    IniFile(ini).writeString(QStringLiteral("Form"), QStringLiteral("Top"), QStringLiteral("120"));

    QProcess process;
    // In configure mode the program writes the port settings into the given ini file and exits
    // with 0 instead of sending.
    process.start(QStringLiteral(INCUBATOR_SIM_BIN),
                  {QStringLiteral("--configure"), ini, QStringLiteral("--port"), QStringLiteral("/dev/pts/7")});
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);

    const IniFile file(ini);
    QCOMPARE(file.readString(QStringLiteral("ComPort1"), QStringLiteral("Port"), QString()),
             QStringLiteral("/dev/pts/7"));
    // OpenStart is written as "1" beside the port in the ComPort1 section.
    QCOMPARE(file.readString(QStringLiteral("ComPort1"), QStringLiteral("OpenStart"), QString()), QStringLiteral("1"));
    QCOMPARE(file.readString(QStringLiteral("Form"), QStringLiteral("Top"), QString()), QStringLiteral("120"));
}

void TestSimulator::rejectsBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("configure without port") << QStringList{"--configure", "x.ini"};
    QTest::newRow("zero period") << QStringList{"--period-ms", "0"};
    QTest::newRow("text count") << QStringList{"--count", "many"};
    QTest::newRow("stray argument") << QStringList{"extra"};
    QTest::newRow("unknown junk place") << QStringList{"--noise-every", "2", "--noise-at", "nowhere"};
    QTest::newRow("junk run backwards") << QStringList{"--noise-every", "2", "--noise-run", "3-1"};
    QTest::newRow("chance above 1") << QStringList{"--noise-chance", "1.5"};
    QTest::newRow("junk shape without junk") << QStringList{"--noise-caught"};
    QTest::newRow("packet without adapter") << QStringList{"--adapter-packet", "10"};
    // A latency of 300 is rejected, while 200 and 16 are accepted in adapterHandsOverPackets.
    QTest::newRow("adapter latency too long") << QStringList{"--adapter-latency-ms", "300"};
    QTest::newRow("start on open of a device") << QStringList{"--start-on-open", "--device", "/dev/null"};
}

void TestSimulator::rejectsBadArguments()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess process;
    // The empty temporary directory is the working directory, so the check at the end shows that a
    // rejected run leaves no file behind, not even x.ini.
    process.setWorkingDirectory(dir.path());
    process.start(QStringLiteral(INCUBATOR_SIM_BIN), arguments);
    QVERIFY(process.waitForFinished(10000));
    // Exit code 2 marks rejected arguments, apart from the 0 of a normal run, and standard error
    // must give a message.
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(!process.readAllStandardError().isEmpty());
    QVERIFY(QDir(dir.path()).isEmpty());
}

QTEST_MAIN(TestSimulator)
#include "tst_simulator.moc"
