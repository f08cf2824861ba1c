#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <optional>

class QSoundEffect;

// Plays the alarm sound. play() returns at once, never throws and never
// reports a failure: the alarm must not stop the program, nor fill the screen
// or the terminal with errors while it repeats.
class AlarmSoundPlayer
{
public:
    virtual ~AlarmSoundPlayer() = default;
    virtual void play(const QString &path) = 0;
};

// The real player, on Qt Multimedia's QSoundEffect.
//
// The named wav file is played when it can be; when it is missing, is not a
// wav file or cannot be decoded, the built-in alarm tone (qrc:/alarm.wav) is
// played instead, so a standing alarm is never silent because of a bad
// setting. A file found bad is not read again until it changes on disk.
//
// The user's file is never handed to QSoundEffect as it is: it is read here,
// checked and rewritten as a plain 16-bit PCM wav in a private temporary
// folder. A wav whose sound chunk is shorter than announced leaves Qt 6.4's
// QSoundEffect loading for ever, and from then on the destruction of any
// sound effect in the process blocks; rewriting the file rules that out.
//
// Each play() starts the sound again from its beginning, cutting short a
// sound still playing; with one replay per period this keeps the replays
// evenly spaced. Without a sound device or sound server the player keeps
// going quietly.
//
// A relative path is looked up in the current folder, then next to the
// executable. Must live on the GUI thread.
class WavAlarmPlayer : public QObject, public AlarmSoundPlayer
{
    Q_OBJECT
public:
    explicit WavAlarmPlayer(QObject *parent = nullptr);
    ~WavAlarmPlayer() override;

    void play(const QString &path) override;

    // Where the last play() went: the file, or the built-in tone.
    enum class Source { None, File, BuiltIn };
    Source lastSource() const { return m_lastSource; }

    // The contents of a RIFF WAVE file (integer PCM of 8, 16, 24 or 32 bits,
    // or 32/64-bit float, 1 to 8 channels) as a canonical 16-bit PCM wav with
    // the same rate and channels; nothing for anything else. A sound chunk
    // shorter than announced is cut to the whole frames present.
    static std::optional<QByteArray> canonicalWav(const QByteArray &file);

private:
    struct FileKey
    {
        QString path;
        QDateTime modified;
        qint64 size = -1;
        bool operator==(const FileKey &o) const
        {
            return path == o.path && modified == o.modified && size == o.size;
        }
    };

    static QString resolve(const QString &path);
    void loadFile(const FileKey &key);
    void dropFileEffect();
    void onFileStatusChanged();
    void giveUpOnFile();
    void playBuiltIn();

    QSoundEffect *m_file = nullptr;      // the user's sound, loaded for m_fileKey
    QSoundEffect *m_builtIn = nullptr;   // always loaded
    FileKey m_fileKey;
    bool m_fileBad = false;
    bool m_playWhenLoaded = false;
    QTimer m_loadTimeout;
    std::unique_ptr<QTemporaryDir> m_copies;   // canonical copies of the user's files
    QString m_copyPath;
    int m_copyCount = 0;
    Source m_lastSource = Source::None;
};
