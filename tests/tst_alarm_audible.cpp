/*
 * Tests WavAlarmPlayer in two ways: canonicalWav's conversion of hand-built wav bytes into a
 * 16-bit PCM file, and the source that play() picks (None, BuiltIn, File) for missing, broken,
 * truncated and changing files. initTestCase starts a private PulseAudio daemon through startPulse
 * and points PULSE_SERVER at its socket before any player is made. The two audible tests record
 * the null sink's monitor with parec through recordWhile, which measures the peak and a rough
 * pitch. The stored Pulse state decides whether those tests are skipped or failed, and
 * cleanupTestCase stops the daemon.
 */
#include "platform/alarm_sound.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <cstdlib>
#include <functional>

// The real alarm player: which sound it picks, and that the alarm is heard.
// Hearing is checked on a private PulseAudio daemon with a null sink whose
// monitor is recorded: the only check that an alarm is heard. Those checks are
// skipped only where PulseAudio is not installed (scripts/deps.sh installs
// it); a daemon that is there but does not come up fails them.
class TestAlarmAudible : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void canonicalWav_data();
    void canonicalWav();
    void missingFilePlaysBuiltInTone();
    void unusableFilePlaysBuiltInTone_data();
    void unusableFilePlaysBuiltInTone();
    void goodWavPlaysTheFile();
    void fileChangedOnDiskIsReadAgain();
    void missingFileIsAudible();
    void userFileIsAudible();

private:
    // What one recording yields: the loudest sample magnitude and the sign changes per loud
    // sample, both computed over everything parec delivered.
    struct Recording
    {
        int peak = 0;
        // If most samples are loud, a sine gives two crossings per period, so at 22050 samples a
        // second 300 Hz gives about 600/22050 ≈ 0.027 and 900 Hz about 0.08, on either side of
        // PitchBoundary.
        double crossingsPerLoudSample = 0;   // a rough pitch measure
    };
    // Running lets the audible tests go on, NotInstalled skips them, and DidNotStart fails them
    // with the stored reason.
    enum class Pulse { Running, NotInstalled, DidNotStart };
    Pulse startPulse(QString *why);
    bool runPactl(const QStringList &args, int timeoutMs);
    Recording recordWhile(const std::function<void()> &start);

    // Holds the runtime folder, the daemon's home, its socket, the cookie path and every wav file
    // written by the tests, for the whole test case.
    QTemporaryDir m_dir;
    QProcess m_pulse;
    // Set by startPulse before the daemon starts, and used with a "unix:" prefix by pactl, by
    // parec and in PULSE_SERVER.
    QString m_socket;
    Pulse m_pulseState = Pulse::NotInstalled;
    QString m_pulseProblem; // why it is not running
};

namespace {

// The daemon loads a null sink under this name, and recordWhile records its "<name>.monitor"
// source.
const QString SinkName = QStringLiteral("incumon_alarm_test");
constexpr int RecordRate = 22050;
// The peak must pass this to count as heard; measure() counts a sample as loud from 1000 on, a
// separate lower mark.
constexpr int AudibleThreshold = 2000;   // of 32767
// The built-in tone sits near 900 Hz; the test file below at 300 Hz.
constexpr double PitchBoundary = 0.05;

// A wav file: the format fields, the sound bytes, and optionally a data size
// announced different from the bytes present and a chunk before the format.
QByteArray wavFile(quint16 tag, quint16 channels, quint32 rate, quint16 bits, const QByteArray &data,
                   qint64 announced = -1, const QByteArray &chunkBefore = {})
{
    // Every field is written little-endian, as RIFF requires.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // 36 is WAVE (4) plus the fmt chunk header and body (8 + 16) plus the data chunk header (8).
    out << quint32(36 + data.size());
    out.writeRawData("WAVE", 4);
    if (!chunkBefore.isEmpty()) {
        out.writeRawData("LIST", 4);
        out << quint32(chunkBefore.size());
        out.writeRawData(chunkBefore.constData(), int(chunkBefore.size()));
        // RIFF chunks are padded to an even length, and the pad byte is not counted in the size:
        // "abc" is stored as 3 bytes and a zero.
        if (chunkBefore.size() % 2)
            out << quint8(0);
    }
    out.writeRawData("fmt ", 4);
    // Byte rate and block align follow from the other fields: 22050 Hz mono 16-bit gives 44100 and
    // 2.
    out << quint32(16) << tag << channels << rate << quint32(rate * channels * bits / 8)
        << quint16(channels * bits / 8) << bits;
    out.writeRawData("data", 4);
    // A negative announced value writes the real size; any other value is written as is, whatever
    // bytes follow.
    out << quint32(announced < 0 ? data.size() : announced);
    out.writeRawData(data.constData(), int(data.size()));
    return bytes;
}

// Each value goes out as two little-endian bytes cut to 16 bits: -1000 (0xFC18) becomes 0x18,
// 0xFC.
QByteArray le16(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values) {
        b += char(v & 0xFF);
        b += char((v >> 8) & 0xFF);
    }
    return b;
}

// Mono 16-bit samples at 22050 Hz with amplitude 20000; 0.5 s gives 11025 samples, or 22050 bytes.
QByteArray sine16(int frequency, double seconds)
{
    QByteArray data;
    const int rate = 22050;
    for (int i = 0; i < int(rate * seconds); ++i) {
        const int v = int(20000 * std::sin(2 * M_PI * frequency * double(i) / rate));
        data += char(v & 0xFF);
        data += char((v >> 8) & 0xFF);
    }
    return data;
}

// False if the file cannot be opened or fewer bytes are written than given.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool writeSineWav(const QString &path, int frequency, double seconds)
{
    return writeFile(path, wavFile(1, 1, 22050, 16, sine16(frequency, seconds)));
}

// Asks the process to end first, and kills it only if it has not finished after 5 s.
void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

void TestAlarmAudible::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString runtime = m_dir.filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkpath(runtime));
    // The runtime folder is left usable by its owner alone.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_pulseState = startPulse(&m_pulseProblem);
    if (m_pulseState == Pulse::Running)
        // Before anything here touches Qt Multimedia, which picks its sound
        // server once per process.
        qputenv("PULSE_SERVER", ("unix:" + m_socket).toUtf8());
    // An XDG_RUNTIME_DIR already set is kept; the test's folder is used only when it is empty.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    // The cookie path points into the temporary folder, and the daemon accepts anonymous clients
    // on its socket.
    qputenv("PULSE_COOKIE", QFile::encodeName(m_dir.filePath(QStringLiteral("cookie"))));
}

void TestAlarmAudible::cleanupTestCase()
{
    stopProcess(m_pulse);
}

TestAlarmAudible::Pulse TestAlarmAudible::startPulse(QString *why)
{
    const QString pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    // All three tools are needed: the daemon, pactl to see it is up, and parec to record.
    if (pulseaudio.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty()) {
        *why = QStringLiteral("PulseAudio is not installed (pulseaudio, pactl and parec are needed; scripts/deps.sh installs them)");
        return Pulse::NotInstalled;
    }
    const QString runtime = m_dir.filePath(QStringLiteral("run"));
    const QString home = m_dir.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    m_socket = m_dir.filePath(QStringLiteral("pulse.sock"));

    // The daemon gets its home and config folder inside the temporary folder, and any inherited
    // PULSE_SERVER is dropped from its environment.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.remove(QStringLiteral("PULSE_SERVER"));
    m_pulse.setProcessEnvironment(env);
    // Output and errors are merged so that the failure reason read below holds both.
    m_pulse.setProcessChannelMode(QProcess::MergedChannels);
    // A private daemon, also as root (--system=false), that never exits on
    // its own and loads nothing but a null sink and its own socket.
    m_pulse.start(pulseaudio,
                  {QStringLiteral("--daemonize=no"), QStringLiteral("--system=false"),
                   QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                   QStringLiteral("--use-pid-file=no"), QStringLiteral("--realtime=no"),
                   QStringLiteral("--high-priority=no"), QStringLiteral("-n"),
                   QStringLiteral("--load=module-null-sink sink_name=") + SinkName,
                   QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + m_socket});
    if (!m_pulse.waitForStarted(10000)) {
        *why = QStringLiteral("pulseaudio did not start: ") + m_pulse.errorString();
        return Pulse::DidNotStart;
    }
    QElapsedTimer waited;
    waited.start();
    // Polls every 200 ms for up to 20 s until the socket exists and "pactl info" succeeds, and
    // stops early if the daemon has exited.
    while (waited.elapsed() < 20000) {
        if (m_pulse.state() == QProcess::NotRunning)
            break;
        if (QFile::exists(m_socket) && runPactl({QStringLiteral("info")}, 5000))
            return Pulse::Running;
        QTest::qWait(200);
    }
    // A short wait lets a daemon that just exited finish, so its output can be read.
    m_pulse.waitForFinished(100);
    *why = QStringLiteral("the private PulseAudio daemon did not come up: ")
        + QString::fromLocal8Bit(m_pulse.readAll()).simplified().left(600);
    stopProcess(m_pulse);
    return Pulse::DidNotStart;
}

// True only when pactl exits normally with code 0 within the timeout; a pactl that runs too long
// is killed and counts as failure.
bool TestAlarmAudible::runPactl(const QStringList &args, int timeoutMs)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), QStringList{QStringLiteral("-s"), QStringLiteral("unix:") + m_socket} + args);
    if (!pactl.waitForFinished(timeoutMs)) {
        pactl.kill();
        pactl.waitForFinished(2000);
        return false;
    }
    return pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
}

// If parec does not start, returns a zero Recording, which the audible tests then fail on its
// peak.
TestAlarmAudible::Recording TestAlarmAudible::recordWhile(const std::function<void()> &start)
{
    QProcess parec;
    QByteArray pcm;
    // Output is appended as it arrives, so each measure() covers the whole recording from its
    // leading silence on.
    connect(&parec, &QProcess::readyReadStandardOutput, &parec, [&] { pcm += parec.readAllStandardOutput(); });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
    parec.setProcessEnvironment(env);
    parec.start(QStringLiteral("parec"),
                {QStringLiteral("-s"), QStringLiteral("unix:") + m_socket, QStringLiteral("-d"), SinkName + QStringLiteral(".monitor"),
                 QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(RecordRate),
                 QStringLiteral("--channels=1"), QStringLiteral("--raw")});
    Recording result;
    if (!parec.waitForStarted(10000))
        return result;
    // The monitor of an idle null sink streams silence: wait for it to flow.
    QElapsedTimer flowing;
    flowing.start();
    // pcm counts bytes: 22050 / 5 = 4410 bytes is 2205 samples, a tenth of a second of sound.
    while (pcm.size() < RecordRate / 5 && flowing.elapsed() < 10000)
        QTest::qWait(50);

    auto measure = [&] {
        const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
        // An odd trailing byte is left out of the sample count.
        const int count = int(pcm.size() / 2);
        int peak = 0;
        int loud = 0;
        int crossings = 0;
        for (int i = 0; i < count; ++i) {
            peak = std::max(peak, std::abs(int(samples[i])));
            if (std::abs(int(samples[i])) > 1000)
                ++loud;
            // A sign change counts only when the step across zero exceeds 200, so small noise
            // around zero adds no crossings.
            if (i > 0 && (samples[i] < 0) != (samples[i - 1] < 0) && std::abs(samples[i] - samples[i - 1]) > 200)
                ++crossings;
        }
        result.peak = peak;
        // With no loud sample the pitch measure is 0 rather than a division by zero.
        result.crossingsPerLoudSample = loud ? double(crossings) / loud : 0;
    };

    // The sound starts only after the silence is flowing, and the loop stops once the peak passes
    // AudibleThreshold, or after 15 s.
    start();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 15000) {
        QTest::qWait(100);
        measure();
        if (result.peak > AudibleThreshold)
            break;
    }
    QTest::qWait(500);   // some more of the sound for the pitch
    measure();
    stopProcess(parec);
    return result;
}

void TestAlarmAudible::canonicalWav_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("channels");
    // An empty expected column means canonicalWav must return no value.
    QTest::addColumn<QByteArray>("samples");   // expected 16-bit data; empty: refused
    const QByteArray s16 = le16({0, 1000, -1000, 32767, -32768});
    QTest::newRow("16-bit stays") << wavFile(1, 1, 22050, 16, s16) << 1 << s16;
    QTest::newRow("stereo 16-bit") << wavFile(1, 2, 44100, 16, le16({1, 2, 3, 4})) << 2 << le16({1, 2, 3, 4});
    // 8-bit samples are unsigned with 0x80 as zero: 0x80, 0xff and 0x00 become 0, 127·256 and
    // -128·256.
    QTest::newRow("8-bit unsigned") << wavFile(1, 1, 8000, 8, QByteArray("\x80\xff\x00", 3)) << 1
                                    << le16({0, 127 * 256, -128 * 256});
    // 24-bit keeps the top two bytes: 11 34 12 gives 0x1234, and ff ff 80 gives 0x80ff, that is
    // -32768 + 0xff.
    QTest::newRow("24-bit") << wavFile(1, 1, 22050, 24, QByteArray("\x11\x34\x12\xff\xff\x80", 6)) << 1
                            << le16({0x1234, -32768 + 0xff});
    QTest::newRow("32-bit") << wavFile(1, 1, 22050, 32, QByteArray("\0\0\x34\x12", 4)) << 1 << le16({0x1234});
    // Floats scale by 32767 and clip: 0.5 gives 16384, -1.0 gives -32767, and 2.0 stops at 32767.
    float f[3] = {0.5f, -1.0f, 2.0f};
    QTest::newRow("float") << wavFile(3, 1, 22050, 32, QByteArray(reinterpret_cast<const char *>(f), 12)) << 1
                           << le16({16384, -32767, 32767});
    QTest::newRow("chunk before format, odd size")
        << wavFile(1, 1, 22050, 16, s16, -1, QByteArray("abc")) << 1 << s16;
    // Stereo 16-bit frames are 4 bytes, so 9 bytes present keep 8 of them.
    QTest::newRow("sound shorter than announced is cut to whole frames")
        << wavFile(1, 2, 22050, 16, le16({1, 2, 3, 4}) + "x", 1000) << 2 << le16({1, 2, 3, 4});
    QTest::newRow("announced but absent") << wavFile(1, 1, 22050, 16, {}, 1000) << 1 << QByteArray();
    QTest::newRow("compressed") << wavFile(2, 1, 22050, 4, QByteArray(100, 'x')) << 1 << QByteArray();
    QTest::newRow("no format chunk") << QByteArray("RIFF\x10\0\0\0WAVEdata\x04\0\0\0abcd", 24) << 1 << QByteArray();
    QTest::newRow("not RIFF") << QByteArray("hello, this is text, not a sound at all") << 1 << QByteArray();
    QTest::newRow("empty") << QByteArray() << 1 << QByteArray();
}

// The output must be a 44-byte canonical header (PCM tag 1 at 20, channels at 22, 16 bits at 34,
// data size at 40) followed by the expected samples.
void TestAlarmAudible::canonicalWav()
{
    QFETCH(QByteArray, file);
    QFETCH(int, channels);
    QFETCH(QByteArray, samples);
    const std::optional<QByteArray> out = WavAlarmPlayer::canonicalWav(file);
    QCOMPARE(out.has_value(), !samples.isEmpty());
    if (!out)
        return;
    QCOMPARE(out->left(4), QByteArray("RIFF"));
    QCOMPARE(qFromLittleEndian<quint32>(out->constData() + 4), quint32(out->size() - 8));
    QCOMPARE(out->mid(8, 8), QByteArray("WAVEfmt "));
    QCOMPARE(qFromLittleEndian<quint16>(out->constData() + 20), quint16(1));
    QCOMPARE(qFromLittleEndian<quint16>(out->constData() + 22), quint16(channels));
    QCOMPARE(qFromLittleEndian<quint16>(out->constData() + 34), quint16(16));
    QCOMPARE(out->mid(36, 4), QByteArray("data"));
    QCOMPARE(qFromLittleEndian<quint32>(out->constData() + 40), quint32(samples.size()));
    QCOMPARE(out->mid(44), samples);
}

void TestAlarmAudible::missingFilePlaysBuiltInTone()
{
    WavAlarmPlayer player;
    // Before any play nothing has been chosen; a missing file and an empty path both fall back to
    // the built-in tone.
    QCOMPARE(player.lastSource(), WavAlarmPlayer::Source::None);
    player.play(m_dir.filePath(QStringLiteral("no such file.wav")));
    QCOMPARE(player.lastSource(), WavAlarmPlayer::Source::BuiltIn);
    player.play(QString());
    QCOMPARE(player.lastSource(), WavAlarmPlayer::Source::BuiltIn);
}

void TestAlarmAudible::unusableFilePlaysBuiltInTone_data()
{
    QTest::addColumn<QByteArray>("content");
    QByteArray noise("RIFF\x10\x27\0\0WAVE", 12);
    for (int i = 0; i < 10000; ++i)
        noise += char((i * 7919) % 251);
    QTest::newRow("text") << QByteArray("hello, this is not a sound at all\n");
    QTest::newRow("noise after a wav header") << noise;
    // Left to QSoundEffect, this one would keep loading for ever.
    QTest::newRow("sound announced but absent") << wavFile(1, 1, 22050, 16, {}, 1000);
}

void TestAlarmAudible::unusableFilePlaysBuiltInTone()
{
    QFETCH(QByteArray, content);
    // One file per data row, named after the row's tag.
    const QString path = m_dir.filePath(QStringLiteral("bad-%1.wav").arg(QTest::currentDataTag()));
    QVERIFY(writeFile(path, content));
    WavAlarmPlayer player;
    player.play(path);
    QCOMPARE(player.lastSource(), WavAlarmPlayer::Source::BuiltIn);
    // Playing the same unusable file again still falls back, rather than trying it and staying
    // silent.
    player.play(path);
    QCOMPARE(player.lastSource(), WavAlarmPlayer::Source::BuiltIn);
}

void TestAlarmAudible::goodWavPlaysTheFile()
{
    const QString path = m_dir.filePath(QStringLiteral("good.wav"));
    // Shorter than announced, which Qt alone would never finish loading.
    QByteArray truncated = wavFile(1, 1, 22050, 16, sine16(300, 0.5));
    // Cutting 1001 bytes off the end leaves the data chunk shorter than the size it announces.
    truncated.chop(1001);
    QVERIFY(writeFile(path, truncated));
    WavAlarmPlayer player;
    player.play(path);
    QCOMPARE(player.lastSource(), WavAlarmPlayer::Source::File);
    QTest::qWait(4000);   // past the loading deadline
    QCOMPARE(player.lastSource(), WavAlarmPlayer::Source::File);
    player.play(path);   // again, now loaded
    QCOMPARE(player.lastSource(), WavAlarmPlayer::Source::File);
}

void TestAlarmAudible::fileChangedOnDiskIsReadAgain()
{
    const QString path = m_dir.filePath(QStringLiteral("changing.wav"));
    // Text first, then a real wav at the same path: the second play must read the file again, not
    // reuse the first verdict.
    QVERIFY(writeFile(path, QByteArray("not yet a sound")));
    WavAlarmPlayer player;
    player.play(path);
    QCOMPARE(player.lastSource(), WavAlarmPlayer::Source::BuiltIn);
    QVERIFY(writeSineWav(path, 300, 0.3));
    player.play(path);
    QCOMPARE(player.lastSource(), WavAlarmPlayer::Source::File);
    QTest::qWait(1000);   // let the copy load before the player and its copies go
}

void TestAlarmAudible::missingFileIsAudible()
{
    // Only a missing PulseAudio skips; a daemon that did not come up fails the test with its
    // reason.
    if (m_pulseState == Pulse::NotInstalled)
        QSKIP(qPrintable(m_pulseProblem));
    QVERIFY2(m_pulseState == Pulse::Running, qPrintable(QStringLiteral("No sound server to record from: ") + m_pulseProblem));
    WavAlarmPlayer player;
    // The built-in tone is expected, so the pitch measure must be above the boundary.
    const Recording heard = recordWhile([&] { player.play(m_dir.filePath(QStringLiteral("missing.wav"))); });
    qInfo("recorded peak %d, pitch measure %.3f", heard.peak, heard.crossingsPerLoudSample);
    QVERIFY2(heard.peak > AudibleThreshold, qPrintable(QStringLiteral("peak %1").arg(heard.peak)));
    QVERIFY2(heard.crossingsPerLoudSample > PitchBoundary,
             qPrintable(QStringLiteral("pitch measure %1").arg(heard.crossingsPerLoudSample)));
}

void TestAlarmAudible::userFileIsAudible()
{
    if (m_pulseState == Pulse::NotInstalled)
        QSKIP(qPrintable(m_pulseProblem));
    QVERIFY2(m_pulseState == Pulse::Running, qPrintable(QStringLiteral("No sound server to record from: ") + m_pulseProblem));
    const QString path = m_dir.filePath(QStringLiteral("user.wav"));
    // One second of a 300 Hz sine, well below the built-in tone's pitch.
    QVERIFY(writeSineWav(path, 300, 1.0));
    WavAlarmPlayer player;
    const Recording heard = recordWhile([&] { player.play(path); });
    qInfo("recorded peak %d, pitch measure %.3f", heard.peak, heard.crossingsPerLoudSample);
    QVERIFY2(heard.peak > AudibleThreshold, qPrintable(QStringLiteral("peak %1").arg(heard.peak)));
    // The user's low tone, not the built-in one.
    QVERIFY2(heard.crossingsPerLoudSample < PitchBoundary,
             qPrintable(QStringLiteral("pitch measure %1").arg(heard.crossingsPerLoudSample)));
}

QTEST_GUILESS_MAIN(TestAlarmAudible)
#include "tst_alarm_audible.moc"
