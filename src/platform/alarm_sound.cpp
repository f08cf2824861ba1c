/*
 * Plays the alarm through two sound effects. One is the built-in tone, loaded once from the
 * resource. The other plays the user's file, but only from a temporary copy that canonicalWav()
 * has rewritten. play() resolves the path and reloads when the file's path, modification time or
 * size has changed; it then plays the file effect, arms m_playWhenLoaded for
 * onFileStatusChanged(), or falls back to playBuiltIn(). giveUpOnFile(), also called by the load
 * timer, marks the file bad until its key changes. Effects still loading are unparented instead of
 * deleted, so neither a reload nor the destructor waits on them.
 */
#include "alarm_sound.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

// Loading a rewritten wav takes milliseconds; should it ever hang, the alarm
// must not stay silent.
constexpr std::chrono::milliseconds LoadTimeout{3000};

// Alarm sounds are short; a bigger file is surely not one.
constexpr qint64 MaxWavBytes = 64 * 1024 * 1024;

// WAV stores all its numbers little-endian; callers must make sure the bytes are present.
quint16 readU16(const char *p)
{
    return qFromLittleEndian<quint16>(p);
}

quint32 readU32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}

// One sample of the given layout as a signed 16-bit value.
qint16 toInt16(const char *p, quint16 tag, int bytes)
{
    // Tag 3 is IEEE float. The bits are moved into a float or double with memcpy, and NaN and
    // infinities become silence. Values are clamped to [-1, 1] before scaling, so 0.5 gives
    // lround(16383.5) = 16384.
    if (tag == 3) {
        double v = 0;
        if (bytes == 4) {
            const quint32 bits = readU32(p);
            float f;
            std::memcpy(&f, &bits, sizeof f);
            v = f;
        } else {
            const quint64 bits = qFromLittleEndian<quint64>(p);
            std::memcpy(&v, &bits, sizeof v);
        }
        if (!std::isfinite(v))
            return 0;
        return qint16(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
    }
    // Integer PCM keeps its top 16 bits. 8-bit samples are unsigned around 128, so 0x80 gives 0
    // and 0xFF gives 127 * 256 = 32512. 24- and 32-bit samples lose their low bytes, which come
    // first in little-endian order.
    switch (bytes) {
    case 1: return qint16((int(quint8(p[0])) - 128) * 256);
    case 2: return qint16(readU16(p));
    case 3: return qint16(readU16(p + 1));   // the upper two bytes
    default: return qint16(readU16(p + 2));
    }
}

void appendU16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void appendU32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

} // namespace

// Outside any namespace, as Q_INIT_RESOURCE requires. The tone lives in a
// static library; this keeps its resource linked in.
static void initResources()
{
    Q_INIT_RESOURCE(incumon);
}

// The built-in tone starts loading here so that it is ready for the first fallback. The timer
// gives up on the file effect only if that effect is still not Ready when the interval ends.
WavAlarmPlayer::WavAlarmPlayer(QObject *parent)
    : QObject(parent)
{
    initResources();
    m_builtIn = new QSoundEffect(this);
    m_builtIn->setSource(QUrl(QStringLiteral("qrc:/alarm.wav")));
    m_loadTimeout.setSingleShot(true);
    m_loadTimeout.setInterval(LoadTimeout);
    connect(&m_loadTimeout, &QTimer::timeout, this, [this] {
        if (m_file && m_file->status() != QSoundEffect::Ready)
            giveUpOnFile();
    });
}

WavAlarmPlayer::~WavAlarmPlayer()
{
    dropFileEffect();
    // Destroying an effect that is still loading waits for the loading to
    // end; the program's exit must not wait on a sound.
    if (m_builtIn->status() == QSoundEffect::Loading)
        m_builtIn->setParent(nullptr);
}

// Any path that does not end with the file effect playing, or waiting to play, leads to the
// built-in tone. So an empty path, a missing file and a file found bad all still sound.
void WavAlarmPlayer::play(const QString &path)
{
    try {
        const QString resolved = resolve(path);
        if (resolved.isEmpty()) {
            playBuiltIn();
            return;
        }
        const QFileInfo info(resolved);
        const FileKey key{info.absoluteFilePath(), info.lastModified(), info.size()};
        // With the same path, time and size, the earlier load is reused, good or bad; a bad file
        // is not read again.
        if (!(key == m_fileKey))
            loadFile(key);
        // loadFile() sets m_fileBad before any of its early returns, so either condition means
        // that the last load failed.
        if (m_fileBad || !m_file) {
            playBuiltIn();
            return;
        }
        switch (m_file->status()) {
        case QSoundEffect::Ready:
            // The built-in tone is stopped so that the two sounds never play together.
            m_builtIn->stop();
            m_file->play();   // starts over when still playing
            m_lastSource = Source::File;
            break;
        case QSoundEffect::Error:
            // Because the flag is set before giveUpOnFile(), that call plays the built-in tone at
            // once.
            m_playWhenLoaded = true;
            giveUpOnFile();
            break;
        default:
            // Played from onFileStatusChanged() once loaded; the built-in tone
            // takes over if loading fails or never ends.
            m_playWhenLoaded = true;
            m_lastSource = Source::File;
            break;
        }
    } catch (...) {
        // A sound is never worth stopping the program for.
    }
}

// Walks the RIFF chunks after the 12-byte header. Each chunk is an id and a 32-bit size, followed
// by a body padded to even length. Only the last fmt chunk before data counts. The walk stops at
// data or at a chunk that runs past the end.
std::optional<QByteArray> WavAlarmPlayer::canonicalWav(const QByteArray &file)
{
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE")
        return std::nullopt;
    const char *const base = file.constData();
    const qint64 total = file.size();

    bool haveFormat = false;
    quint16 tag = 0;
    quint16 channels = 0;
    quint32 rate = 0;
    quint16 blockAlign = 0;
    quint16 bits = 0;
    qint64 dataStart = -1;
    qint64 dataBytes = 0;
    qint64 pos = 12;
    while (pos + 8 <= total) {
        const QByteArray id = file.mid(pos, 4);
        // The size is read unsigned and widened to 64 bits, so a size near 4 GiB cannot wrap the
        // position arithmetic.
        const qint64 size = readU32(base + pos + 4);
        const qint64 body = pos + 8;
        const qint64 available = total - body;
        if (id == "fmt ") {
            // The fields read below lie in the first 16 bytes of the body, so both the declared
            // size and the bytes present must cover them.
            if (size < 16 || available < 16)
                return std::nullopt;
            tag = readU16(base + body);
            channels = readU16(base + body + 2);
            rate = readU32(base + body + 4);
            blockAlign = readU16(base + body + 12);
            bits = readU16(base + body + 14);
            // For the extensible format 0xFFFE, the sub-format GUID starts 24 bytes into the body,
            // and its first two bytes are the plain tag. Without 26 bytes, the tag stays 0xFFFE
            // and is refused below.
            if (tag == 0xFFFE && size >= 26 && available >= 26)   // extensible: the sub-format
                tag = readU16(base + body + 24);
            haveFormat = true;
        } else if (id == "data") {
            dataStart = body;
            // A data chunk that announces more than the file holds is cut to what is present: 1000
            // bytes announced with 600 left gives 600.
            dataBytes = std::min(size, available);
            break;
        }
        if (size > available)
            break;
        // Odd-sized chunks carry one pad byte, so a LIST chunk of size 5 at position 12 moves pos
        // to 12 + 8 + 5 + 1 = 26.
        pos = body + size + (size & 1);
    }
    if (!haveFormat || dataStart < 0)
        return std::nullopt;

    const bool integer = tag == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool floating = tag == 3 && (bits == 32 || bits == 64);
    // Tag and bits must agree, so a 24-bit float is refused. The rate must lie in 1000..384000 Hz
    // and the channels in 1..8.
    if ((!integer && !floating) || channels < 1 || channels > 8 || rate < 1000 || rate > 384000)
        return std::nullopt;
    const int sampleBytes = bits / 8;
    const int frameBytes = channels * sampleBytes;
    // A block align of 0 is taken as unset; any other value must equal the frame size computed
    // from channels and bits.
    if (blockAlign != 0 && blockAlign != frameBytes)
        return std::nullopt;
    // Partial frames at the end are dropped: 1001 bytes of 16-bit stereo (4-byte frames) give 250
    // frames.
    const qint64 frames = dataBytes / frameBytes;
    if (frames < 1)
        return std::nullopt;

    // Each output sample takes 2 bytes, so 250 stereo frames give 1000 data bytes. The RIFF size
    // counts everything after its own first 8 bytes, hence 36 + outBytes.
    const quint32 outBytes = quint32(frames * channels * 2);
    QByteArray out;
    out.reserve(44 + int(outBytes));
    out.append("RIFF", 4);
    appendU32(out, 36 + outBytes);
    out.append("WAVEfmt ", 8);
    appendU32(out, 16);
    appendU16(out, 1);
    appendU16(out, channels);
    appendU32(out, rate);
    // Byte rate and block align for 16-bit samples: 44100 Hz stereo gives 176400 bytes a second
    // and 4-byte blocks.
    appendU32(out, rate * channels * 2);
    appendU16(out, quint16(channels * 2));
    appendU16(out, 16);
    out.append("data", 4);
    appendU32(out, outBytes);
    const char *sample = base + dataStart;
    // Samples are converted in file order, channels interleaved as before, so the frame layout is
    // unchanged.
    for (qint64 i = 0; i < frames * channels; ++i, sample += sampleBytes)
        appendU16(out, quint16(toInt16(sample, tag, sampleBytes)));
    return out;
}

// An absolute path is tried as it stands; a relative one is tried against the current folder, then
// the executable's folder. An empty result means nothing usable, and play() answers it with the
// built-in tone.
QString WavAlarmPlayer::resolve(const QString &path)
{
    if (path.isEmpty())
        return {};
    QStringList candidates;
    if (QFileInfo(path).isAbsolute()) {
        candidates << path;
    } else {
        candidates << QDir::current().absoluteFilePath(path);
        candidates << QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(path);
    }
    for (const QString &candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isReadable())
            return candidate;
    }
    return {};
}

// The key is recorded before any check, so a file that fails here is not read again until its
// path, time or size changes.
void WavAlarmPlayer::loadFile(const FileKey &key)
{
    dropFileEffect();
    m_fileKey = key;
    m_fileBad = true;   // until a copy is loading
    m_playWhenLoaded = false;
    // key.size comes from QFileInfo at play(); read() is also capped, for a file that grew since
    // then.
    if (key.size > MaxWavBytes)
        return;
    QFile source(key.path);
    if (!source.open(QIODevice::ReadOnly))
        return;
    const std::optional<QByteArray> canonical = canonicalWav(source.read(MaxWavBytes));
    if (!canonical)
        return;
    // The folder is made on first use and kept for the player's lifetime. If it cannot be made,
    // every load fails here and play() uses the built-in tone.
    if (!m_copies)
        m_copies = std::make_unique<QTemporaryDir>();
    if (!m_copies->isValid())
        return;
    // A new name each time: QSoundEffect caches samples by address.
    const QString copyPath = m_copies->filePath(QStringLiteral("alarm-%1.wav").arg(++m_copyCount));
    QFile copy(copyPath);
    // After a short write or a failed flush, m_fileBad stays true and the previous copy remains.
    if (!copy.open(QIODevice::WriteOnly) || copy.write(*canonical) != canonical->size() || !copy.flush())
        return;
    copy.close();
    // The previous copy is removed only after the new one is fully written.
    if (!m_copyPath.isEmpty())
        QFile::remove(m_copyPath);
    m_copyPath = copyPath;

    m_fileBad = false;
    // The effect is connected and the timer started before setSource(), so no status change and no
    // stall can be missed.
    m_file = new QSoundEffect(this);
    connect(m_file, &QSoundEffect::statusChanged, this, &WavAlarmPlayer::onFileStatusChanged);
    m_loadTimeout.start();
    m_file->setSource(QUrl::fromLocalFile(copyPath));
}

// m_file is cleared before the effect is disconnected and stopped, so onFileStatusChanged() and
// the timeout no longer see it. A loading effect is unparented and left alone; any other is
// deleted on a later pass of the event loop.
void WavAlarmPlayer::dropFileEffect()
{
    m_loadTimeout.stop();
    if (!m_file)
        return;
    QSoundEffect *effect = m_file;
    m_file = nullptr;
    effect->disconnect(this);
    effect->stop();
    if (effect->status() == QSoundEffect::Loading)
        effect->setParent(nullptr);   // see the destructor: left alone rather than waited for
    else
        effect->deleteLater();
}

// Signals are ignored once m_file is cleared. On Ready, the file plays only if play() asked for it
// during loading; on Error, it falls back through giveUpOnFile().
void WavAlarmPlayer::onFileStatusChanged()
{
    if (!m_file)
        return;
    switch (m_file->status()) {
    case QSoundEffect::Ready:
        m_loadTimeout.stop();
        if (m_playWhenLoaded) {
            m_playWhenLoaded = false;
            m_builtIn->stop();
            m_file->play();
        }
        break;
    case QSoundEffect::Error:
        giveUpOnFile();
        break;
    default:
        break;
    }
}

// Whether a play was pending is read before dropFileEffect(), because the fallback tone is played
// only when the sound was wanted at that moment.
void WavAlarmPlayer::giveUpOnFile()
{
    m_loadTimeout.stop();
    const bool wanted = m_playWhenLoaded;
    m_playWhenLoaded = false;
    m_fileBad = true;
    dropFileEffect();
    if (wanted)
        playBuiltIn();
}

// Stopping the file effect keeps the two sounds apart, and clearing the pending flag stops a later
// Ready from starting the file over the tone.
void WavAlarmPlayer::playBuiltIn()
{
    if (m_file)
        m_file->stop();
    m_playWhenLoaded = false;
    m_builtIn->play();
    m_lastSource = Source::BuiltIn;
}
