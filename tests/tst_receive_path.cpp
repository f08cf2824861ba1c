// The receive path on real lines: the serial link, the frame assembly and the
// decoding, as the program runs them, fed through a pseudo-terminal by the
// simulated controller or by the test itself.
#include "core/frame_assembler.h"
#include "core/telemetry.h"
#include "line_support.h"
#include "platform/serial_link.h"
#include "stream_check.h"
#include "test_support.h"

#include <QEventLoop>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <vector>

namespace {

using linesupport::LongestLateness;
using linesupport::ParseFramesHex;
using linesupport::Pty;
using linesupport::SentFrame;
using linesupport::Simulator;

// What the program takes off the line: every delivery goes to the frame
// assembly, every completed frame to the decoding.
class Receiver
{
public:
    explicit Receiver(const QString &port)
    {
        SerialParams params;
        params.port = port;
        m_link.applyParams(params);
        QObject::connect(&m_link, &SerialLink::bytesArrived, &m_link, [this](const QByteArray &bytes) {
            if (!m_assembler.deliver(bytes))
                return;
            const TelemetryFrame &frame = m_assembler.buffer();
            if (DecodeFrame(frame))
                m_taken.append(QByteArray(reinterpret_cast<const char *>(frame.data()), int(frame.size())));
        });
    }

    SerialLink &link() { return m_link; }
    // The frames that passed the checksum, in the order they were taken.
    const QList<QByteArray> &taken() const { return m_taken; }

private:
    SerialLink m_link;
    FrameAssembler m_assembler;
    QList<QByteArray> m_taken;
};

// A new seed every run, so that every run tries other places for the junk;
// INCUMON_TEST_SEED repeats a run.
quint64 SeedForRun()
{
    bool ok = false;
    const quint64 fixed = qEnvironmentVariable("INCUMON_TEST_SEED").toULongLong(&ok);
    return ok ? fixed : QRandomGenerator::global()->bounded(quint64(1) << 40);
}

// Whether every frame taken can be paired, in order and each with a different
// one, with a frame sent with a right checksum, such that every sent frame no
// junk touched has its pair. Neighbouring frames are often equal, hence a
// search rather than a walk.
bool TakenAreSentInOrderAndNoneUntouchedLost(const QList<QByteArray> &taken, const QList<SentFrame> &sent)
{
    QList<QByteArray> valid;
    QList<bool> mustBeTaken;
    for (const SentFrame &frame : sent) {
        if (linesupport::ChecksumPasses(frame.frame())) {
            valid.append(frame.frame());
            mustBeTaken.append(!frame.touched());
        }
    }
    const qsizetype n = taken.size();
    const qsizetype m = valid.size();
    // possible[i][j]: taken[i..] pairs with valid[j..].
    std::vector<std::vector<char>> possible(size_t(n + 1), std::vector<char>(size_t(m + 1), 0));
    possible[size_t(n)][size_t(m)] = 1;
    for (qsizetype j = m - 1; j >= 0; --j)
        possible[size_t(n)][size_t(j)] = possible[size_t(n)][size_t(j + 1)] && !mustBeTaken[j];
    for (qsizetype i = n - 1; i >= 0; --i) {
        for (qsizetype j = m - 1; j >= 0; --j) {
            const bool skip = !mustBeTaken[j] && possible[size_t(i)][size_t(j + 1)];
            const bool pair = taken[i] == valid[j] && possible[size_t(i + 1)][size_t(j + 1)];
            possible[size_t(i)][size_t(j)] = skip || pair;
        }
    }
    return possible[0][0];
}

// Runs the event loop until sender emits signal or the time is up.
template <typename Sender, typename Signal>
void RunUntil(const Sender *sender, Signal signal, int timeoutMs)
{
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
}

// A whole line: the simulator with these arguments on a pseudo-terminal, the
// receiver on its other end, until the simulator is done and the line gone.
struct LineRun
{
    QByteArray report; // the simulator's standard error
    QList<SentFrame> sent;
    QList<QByteArray> taken;
    int burstLimit = 0;
    int senderHeldUpMs = 0;   // the machine kept the simulator from sending on time
    int receiverHeldUpMs = 0; // the machine kept this event loop from running on time
};

// How late a timer of this event loop fired at worst: while this thread does
// not run, the link cannot see where the line paused.
class HoldUpWatch
{
public:
    HoldUpWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            m_worstMs = std::max(m_worstMs, int(m_sinceLast.restart()) - Interval);
        });
        m_sinceLast.start();
        m_timer.start(Interval);
    }
    int worstMs() const { return m_worstMs; }

private:
    static constexpr int Interval = 5;
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    int m_worstMs = 0;
};

void RunLine(QStringList arguments, int adapterLatencyMs, int timeoutMs, LineRun &run)
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    arguments << "--frames-hex" << "--start-on-open";
    if (adapterLatencyMs > 0)
        arguments << "--adapter-latency-ms" << QString::number(adapterLatencyMs);
    Simulator sim(dir, arguments);
    QVERIFY(sim.waitForLink());
    Receiver receiver(sim.link());
    receiver.link().open();
    const HoldUpWatch watch;
    // A plain event loop, as the program runs one: QTest's waits sleep between
    // turns, which would hide short pauses of the line from the link.
    RunUntil(&sim.process(), &QProcess::finished, timeoutMs);
    QCOMPARE(sim.process().state(), QProcess::NotRunning);
    QCOMPARE(sim.process().exitCode(), 0);
    // The end of the line hands over what was still gathered.
    if (receiver.link().isConnected())
        RunUntil(&receiver.link(), &SerialLink::connectionLost, 10000);
    QVERIFY(!receiver.link().isConnected());
    run.report = sim.process().readAllStandardError();
    run.sent = ParseFramesHex(run.report);
    run.taken = receiver.taken();
    run.burstLimit = receiver.link().burstLimit();
    run.senderHeldUpMs = LongestLateness(run.report);
    run.receiverHeldUpMs = watch.worstMs();
}

QString Describe(quint64 seed, const LineRun &run)
{
    const QList<SentFrame> &sent = run.sent;
    const QList<QByteArray> &taken = run.taken;
    QString text = QStringLiteral("seed %1 (INCUMON_TEST_SEED=%1 repeats it); the machine held the sender up %2 ms "
                                  "and the receiver %3 ms at most\nsent:")
                       .arg(seed)
                       .arg(run.senderHeldUpMs)
                       .arg(run.receiverHeldUpMs);
    for (const SentFrame &frame : sent) {
        text += QStringLiteral("\n  %1 %2 %3").arg(frame.number).arg(QString::fromLatin1(frame.bytes.toHex()),
                                                                     QString::fromLatin1(frame.mask));
    }
    text += QStringLiteral("\ntaken:");
    for (const QByteArray &frame : taken)
        text += QStringLiteral("\n  ") + QString::fromLatin1(frame.toHex());
    return text;
}

// A hold-up of either end this long can hide a pause of the line from the link
// (the quiet gap is 33 ms; the pauses between frames here leave 30 ms to spare
// at least) or make one where the controller made none.
constexpr int HeldUpLimitMs = 15;

bool HeldUpTooLong(const LineRun &run)
{
    return run.senderHeldUpMs >= HeldUpLimitMs || run.receiverHeldUpMs >= HeldUpLimitMs;
}

QByteArray RotatedLeft(const QByteArray &frame, int by)
{
    return frame.mid(by) + frame.left(by);
}

// Frames like an incubator's at 60 a second: most are the same as the one
// before; T1 moves by a sixteenth every seventh frame, T3 every eleventh, and
// the heater switches every 50 frames.
QList<SentFrame> AlikeFrames(int count)
{
    QList<SentFrame> frames;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t outputs = (i / 50) % 2 ? 0x0A : 0x08;
        const TelemetryFrame frame = testsupport::MakeFrame(outputs, 598 + (i / 7) % 4, 597, 470 + (i / 11) % 3);
        frames.append({i + 1, testsupport::FrameBytes(frame), QByteArray()});
    }
    return frames;
}

// The data path behind the real serial link on a pseudo-terminal, recording
// what it takes from each delivery.
struct LinkedDataPath
{
    explicit LinkedDataPath(const QString &port, const QString &folder)
        : recorder(folder)
    {
        SerialParams params;
        params.port = port;
        link.applyParams(params);
        QObject::connect(&link, &SerialLink::bytesArrived, &link,
                         [this](const QByteArray &bytes, DeliveryEnd end) { recorder.deliver(bytes, end); });
    }

    qint64 delivered() const { return recorder.taken().isEmpty() ? 0 : recorder.taken().constLast().end; }

    linesupport::DataPathRecorder recorder;
    SerialLink link;
};

QString Describe(const linesupport::StreamVerdict &verdict)
{
    return QStringLiteral("%1 lines filed, %2 not sent, %3 while the boundary was being found, %4 junk events, "
                          "worst %5 frames dropped after one, %6 before the first line, %7 % of the pieces filed; %8")
        .arg(verdict.linesFiled)
        .arg(verdict.wrongLines)
        .arg(verdict.filedWhileFinding)
        .arg(verdict.junkEvents)
        .arg(verdict.worstDroppedAfterJunk)
        .arg(verdict.droppedAtStart)
        .arg(100 * verdict.filedShare(), 0, 'f', 1)
        .arg(verdict.firstProblem);
}

} // namespace

class TestReceivePath : public QObject
{
    Q_OBJECT
private slots:
    void onlySentFramesAreTaken_data();
    void onlySentFramesAreTaken();
    void backToBackTakesEveryThirdFrame_data();
    void backToBackTakesEveryThirdFrame();
    void backToBackKeepsThePhaseItStartedIn_data();
    void backToBackKeepsThePhaseItStartedIn();
    void streamFindsTheBoundaryAgain_data();
    void streamFindsTheBoundaryAgain();
    void streamOfRealisticFramesOverSeeds();
};

void TestReceivePath::onlySentFramesAreTaken_data()
{
    QTest::addColumn<int>("periodMs");
    QTest::addColumn<int>("adapterLatencyMs"); // 0: bytes come as they leave the line
    QTest::addColumn<int>("count");
    for (const int period : {1000, 250, 100}) {
        const int count = period == 1000 ? 5 : period == 250 ? 16 : 40;
        for (const int latency : {0, 1, 16}) {
            const QString line = latency == 0 ? QStringLiteral("paced") : QStringLiteral("adapter %1 ms").arg(latency);
            QTest::addRow("every %d ms, %s", period, qPrintable(line)) << period << latency << count;
        }
    }
}

// Junk on the line before, inside, after and between frames, single bytes and
// runs, at seeded random places: every frame the program takes is a frame the
// controller sent, and every frame no junk touched is taken. Junk is drawn so
// that the checksum catches it where it lands (the simulator's --noise-caught):
// what is tested here is where frames begin, not the checksum's 1-in-256 blind spot.
void TestReceivePath::onlySentFramesAreTaken()
{
    QFETCH(int, periodMs);
    QFETCH(int, adapterLatencyMs);
    QFETCH(int, count);
    for (int attempt = 1;; ++attempt) {
        const quint64 seed = SeedForRun();
        qInfo("seed %llu", static_cast<unsigned long long>(seed));
        LineRun run;
        RunLine({"--period-ms", QString::number(periodMs), "--count", QString::number(count), "--seed",
                 QString::number(seed), "--noise-chance", "0.4", "--noise-at", "random", "--noise-run", "1-4",
                 "--noise-caught", "--bad-checksum-every", "7"},
                adapterLatencyMs, count * periodMs + 15000, run);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(run.sent.size(), count);
        for (const QByteArray &frame : std::as_const(run.taken)) {
            const bool wasSent = std::any_of(run.sent.begin(), run.sent.end(),
                                             [&](const SentFrame &sent) { return sent.frame() == frame; });
            QVERIFY2(wasSent, qPrintable(QStringLiteral("took %1, never sent; ").arg(QString::fromLatin1(frame.toHex()))
                                         + Describe(seed, run)));
        }
        const bool noneLost = TakenAreSentInOrderAndNoneUntouchedLost(run.taken, run.sent);
        if (!noneLost && HeldUpTooLong(run) && attempt < 3) {
            qInfo("the machine held the line up (sender %d ms, receiver %d ms): a pause may have been lost; again",
                  run.senderHeldUpMs, run.receiverHeldUpMs);
            continue;
        }
        QVERIFY2(noneLost, qPrintable(QStringLiteral("a frame no junk touched was lost, or frames were taken twice or "
                                                     "out of order; ") + Describe(seed, run)));
        break;
    }
}

void TestReceivePath::backToBackTakesEveryThirdFrame_data()
{
    QTest::addColumn<int>("adapterLatencyMs");
    QTest::newRow("paced") << 0;
    QTest::newRow("adapter 16 ms") << 16;
}

// A controller that never pauses, switched on after the port was opened: the
// link hands the line over in pieces of 24 bytes at 4800 bit/s, one frame is
// kept back for the last piece, and the frame at the head of each piece is
// taken. So frames 1, 4, 7 ... 55 are taken, then 58 from the last piece: right
// readings, one frame in three.
void TestReceivePath::backToBackTakesEveryThirdFrame()
{
    QFETCH(int, adapterLatencyMs);
    constexpr int Count = 60;
    for (int attempt = 1;; ++attempt) {
        const quint64 seed = SeedForRun();
        LineRun run;
        RunLine({"--burst", "--count", QString::number(Count), "--seed", QString::number(seed)}, adapterLatencyMs,
                15000, run);
        if (QTest::currentTestFailed())
            return;
        const QList<SentFrame> &sent = run.sent;
        QCOMPARE(sent.size(), Count);

        // Where the link cuts the line: pieces while a frame more than a piece is gathered.
        const int limit = run.burstLimit;
        QCOMPARE(limit, 24);
        QList<QByteArray> expected;
        int offset = 0;
        for (; offset + limit + SerialLink::FrameSize <= Count * SerialLink::FrameSize; offset += limit)
            expected.append(sent[offset / SerialLink::FrameSize].frame());
        expected.append(sent[offset / SerialLink::FrameSize].frame());
        QCOMPARE(expected.size(), 20);

        if (run.taken != expected && run.senderHeldUpMs >= HeldUpLimitMs && attempt < 3) {
            qInfo("the machine held the sender up %d ms: the line paused; again", run.senderHeldUpMs);
            continue;
        }
        QVERIFY2(run.taken == expected, qPrintable(Describe(seed, run)));
        break;
    }
}

void TestReceivePath::backToBackKeepsThePhaseItStartedIn_data()
{
    QTest::addColumn<int>("startsAt"); // byte of a frame the line begins with
    QTest::newRow("on a frame") << 0;
    QTest::newRow("3 bytes into a frame") << 3;
}

// Pieces of a multiple of the frame size keep the phase the gathering started
// in: begun on a frame, every frame taken is right; begun inside one, every
// frame taken is the same rotation of the controller's frame, and a rotation
// passes the XOR checksum. This is why the data path does not give the pieces
// of such a line to the frame assembly: taken this way, a controller that never
// pauses would show the same wrong reading, steadily, from a port opened while
// it sends (streamFindsTheBoundaryAgain has what the program does).
void TestReceivePath::backToBackKeepsThePhaseItStartedIn()
{
    QFETCH(int, startsAt);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Pty pty(dir.filePath(QStringLiteral("tty")));
    QVERIFY(pty.ok());
    Receiver receiver(pty.path());
    receiver.link().open();

    const QByteArray frame = testsupport::FrameBytes(testsupport::MakeFrame(0x0B, 600, 598, 470));
    QByteArray line = startsAt > 0 ? frame.mid(startsAt) : QByteArray(); // the tail of a frame
    for (int i = 0; i < 60; ++i)
        line += frame;
    QVERIFY(pty.write(line));

    const QList<QByteArray> expected(20, RotatedLeft(frame, startsAt));
    QTRY_COMPARE_WITH_TIMEOUT(receiver.taken().size(), expected.size(), 10000);
    QTest::qWait(200);
    QCOMPARE(receiver.taken(), expected);
}

void TestReceivePath::streamFindsTheBoundaryAgain_data()
{
    QTest::addColumn<QString>("junk");
    QTest::newRow("started 3 bytes into a frame") << "start";
    QTest::newRow("2 bytes before a frame") << "before";
    QTest::newRow("inside the checksum byte") << "checksum";
    QTest::newRow("a run of 3 over the end of a frame and the start of the next") << "across";
    QTest::newRow("a whole frame's worth before a frame") << "frame";
}

// A line that never rests, written to the pseudo-terminal without a pause,
// with junk at one place, through the serial link and the data path: every
// line filed is a frame sent, nothing is filed from the frames before the
// second whole one after the junk, and the boundary is found again within 10
// frames (from the start, where nothing tells the boundary but the frames'
// changes, within a second).
void TestReceivePath::streamFindsTheBoundaryAgain()
{
    QFETCH(QString, junk);
    QList<SentFrame> sent = AlikeFrames(200);
    SentFrame &hit = sent[119];
    if (junk == QLatin1String("start")) {
        hit = sent[0];
        sent[0] = {0, hit.bytes.mid(3), "ccccc"};
    } else if (junk == QLatin1String("before")) {
        hit.bytes.prepend("\x5A\xA3");
        hit.mask = "nnFFFFFFFF";
    } else if (junk == QLatin1String("checksum")) {
        hit.bytes[7] = char(hit.bytes.at(7) ^ 0x24);
        hit.mask = "FFFFFFFc";
    } else if (junk == QLatin1String("across")) {
        hit.bytes[6] = char(0xC3);
        hit.bytes[7] = char(0x17);
        hit.mask = "FFFFFFcc";
        sent[120].bytes[0] = char(0x9E);
        sent[120].mask = "cFFFFFFF";
    } else {
        hit.bytes.prepend(QByteArray::fromHex("3C7A01FF22E0945D"));
        hit.mask = "nnnnnnnnFFFFFFFF";
    }
    QByteArray line;
    for (const SentFrame &frame : std::as_const(sent))
        line += frame.bytes;

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Pty pty(dir.filePath(QStringLiteral("tty")));
    QVERIFY(pty.ok());
    LinkedDataPath path(pty.path(), dir.path());
    path.link.open();
    QVERIFY(pty.write(line));
    QTRY_COMPARE_WITH_TIMEOUT(path.delivered(), qint64(line.size()), 10000);

    const linesupport::StreamVerdict verdict =
        linesupport::CheckStream(sent, path.recorder.taken(), RegionalFormat::russian());
    QVERIFY2(verdict.wrongLines == 0 && verdict.filedWhileFinding == 0, qPrintable(Describe(verdict)));
    QVERIFY2(verdict.droppedAtStart <= 60, qPrintable(Describe(verdict)));
    if (junk != QLatin1String("start"))
        QVERIFY2(verdict.junkEvents >= 1 && verdict.worstDroppedAfterJunk <= 8, qPrintable(Describe(verdict)));
    QVERIFY2(verdict.linesFiled >= 50, qPrintable(Describe(verdict)));
}

// The simulated controller streaming realistic frames (temperatures drifting,
// outputs switching) back to back at 4800 bit/s with junk of 1 to 3 bytes at
// random places every 0.3 to 1 s, through the serial link and the data path,
// at seeded random places: no line filed that was not sent, none while the
// boundary is being found, the boundary back within 10 frames of each junk
// event, and at least 9 pieces in 10 file their frame.
void TestReceivePath::streamOfRealisticFramesOverSeeds()
{
    constexpr int Frames = 720; // 12 s of line
    for (int attempt = 1;; ++attempt) {
        const quint64 seed = SeedForRun();
        qInfo("seed %llu", static_cast<unsigned long long>(seed));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Simulator sim(dir, {"--burst", "--drift", "--noise-every-s", "0.3-1", "--noise-run", "1-3", "--noise-at",
                            "random", "--seed", QString::number(seed), "--count", QString::number(Frames),
                            "--frames-hex", "--start-on-open"});
        QVERIFY(sim.waitForLink());
        LinkedDataPath path(sim.link(), dir.path());
        path.link.open();
        RunUntil(&sim.process(), &QProcess::finished, Frames * 17 + 15000);
        QCOMPARE(sim.process().state(), QProcess::NotRunning);
        if (path.link.isConnected())
            RunUntil(&path.link, &SerialLink::connectionLost, 10000);
        const QByteArray report = sim.process().readAllStandardError();
        const QList<SentFrame> sent = ParseFramesHex(report);
        QCOMPARE(sent.size(), Frames);
        const linesupport::StreamVerdict verdict =
            linesupport::CheckStream(sent, path.recorder.taken(), RegionalFormat::russian());
        const QString text = QStringLiteral("seed %1 (INCUMON_TEST_SEED=%1 repeats it), the sender held up %2 ms: ")
                                 .arg(seed)
                                 .arg(LongestLateness(report))
            + Describe(verdict);
        const bool good = verdict.wrongLines == 0 && verdict.filedWhileFinding == 0
            && verdict.worstDroppedAfterJunk <= 8 && verdict.filedShare() >= 0.9 && verdict.junkEvents >= 5;
        // A sender held up makes pauses in the line, and a burst too short to
        // be handed over in pieces is taken as a paced one.
        if (!good && LongestLateness(report) >= HeldUpLimitMs && attempt < 3) {
            qInfo("%s; again", qPrintable(text));
            continue;
        }
        QVERIFY2(good, qPrintable(text));
        qInfo("%s", qPrintable(text));
        break;
    }
}

QTEST_MAIN(TestReceivePath)
#include "tst_receive_path.moc"
