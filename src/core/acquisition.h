#pragma once

#include "core/alarm_monitor.h"
#include "core/delivery_end.h"
#include "core/frame_assembler.h"
#include "core/local_clock.h"
#include "core/program_paths.h"
#include "core/record_log.h"
#include "core/regional.h"
#include "core/stream_framer.h"
#include "core/telemetry.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

struct Edition;

// The data path from the bytes the serial line delivers to the lines filed:
// it gathers deliveries into frames (a burst of a paced line by the frame
// assembly, a line that never rests by the StreamFramer, which finds the frame
// boundary in the data and takes one frame per delivery), decodes them,
// latches the alarm flags,
// files one reading in every skipData() into the record log, keeps the filed
// lines for the daily statistics file and appends them there on a timer, and
// watches the line for silence. It shows nothing: it emits what happened, and
// the windows connect to it, show and ask.
//
// Owns the record log, the alarm monitor and the frame being gathered; views
// that keep a reference to the first two must not outlive it. The edition
// must outlive it too. Single-threaded: every call comes from the thread it
// lives in (the user-interface thread).
class Acquisition : public QObject
{
    Q_OBJECT
public:
    // Silence on the line for this long counts as "no data".
    static constexpr std::chrono::milliseconds NoDataPeriod{3000};

    // The daily statistics files go to the subfolder "log" of the paths' data
    // folder.
    Acquisition(const Edition &edition, const ProgramPaths &paths, QObject *parent = nullptr);

    RecordLog &recordLog() { return m_log; }
    const RecordLog &recordLog() const { return m_log; }
    AlarmMonitor &alarms() { return m_alarms; }
    const AlarmMonitor &alarms() const { return m_alarms; }
    const FrameAssembler &frames() const { return m_frames; }

    // Frames of a line that never rests that were dropped because no frame
    // boundary was confirmed when they came (framesWithoutBoundaryChanged()
    // tells when this grows).
    qint64 framesWithoutBoundary() const { return m_stream.framesDropped(); }

    // The decimal symbol and time separator of the filed lines.
    const RegionalFormat &regionalFormat() const { return m_regional; }
    void setRegionalFormat(const RegionalFormat &format) { m_regional = format; }

    // Of every skipData decoded readings one is filed (0 and 1 file each of
    // them). setSkipData keeps the count of readings since the last filed one;
    // restartDecimation also presets it so that the next reading is filed.
    int skipData() const { return m_skipData; }
    int skipCounter() const { return m_skipCounter; }
    void setSkipData(int skipData) { m_skipData = skipData; }
    void restartDecimation(int skipData);

    // The daily statistics: while the period (minutes, 0 = off) is not 0,
    // every filed line is also kept in pendingStatistics() until the timer
    // appends it to the day's file. Setting the running period again keeps the
    // timer counting from where it was; any other period restarts it.
    int statisticsPeriod() const { return m_statisticsPeriod; }
    void setStatisticsPeriod(int minutes);
    const QString &pendingStatistics() const { return m_pending; }
    const QTimer &statisticsTimer() const { return m_statisticsTimer; }
    // Appends the pending lines to today's file. They are dropped only once
    // written, so a failed write keeps them all for the next attempt.
    bool writeDailyStatistics();

    // The port as the no-data notice describes it; whoever owns the serial
    // link keeps this up to date.
    void setPortState(bool open, const QString &portName);
    const QTimer &noDataTimer() const { return m_noDataTimer; }

    // Stops the statistics timer and the no-data watchdog (the program ends).
    void stop();

public slots:
    // One delivery of bytes from the serial line. A delivery that ends where
    // the line paused, with none before it in its burst that did not, is a
    // burst of a paced line: the frame assembly takes it. The deliveries of a
    // burst that goes on (and the one that ends it) go to the StreamFramer, as
    // do the bursts that come less than NoDataPeriod after such a burst ended
    // (a stream that paused, perhaps in the middle of a frame, is still a
    // stream: its next bytes need not begin a frame);
    // until it has confirmed the boundary, nothing is decoded from them and
    // they count as silence for the no-data watchdog.
    void deliver(const QByteArray &bytes, DeliveryEnd end = DeliveryEnd::LinePaused);
    // Drops the bytes of a frame gathered so far (the port is opened or
    // closed), and what the stream's frames looked like.
    void discardPartialFrame();
    // Decodes and files a random frame with a valid checksum, as if the
    // controller had sent it (the hidden test button). It takes the place of
    // the frame buffer but leaves the count of bytes gathered alone.
    void processTestFrame();

signals:
    void readingDecoded(const Reading &reading);
    void checksumFailed();
    // A record line went into the record log (and into the pending statistics).
    void lineFiled(const QString &line);
    void statisticsWritten();
    // The day's file could not be written; the lines wait for the next attempt.
    // reason names the file and the system's cause.
    void statisticsFailed(const QString &reason);
    // A delivery could not be handled; reception goes on with the next one.
    void deliveryFailed(const QString &message);
    // More frames of a line that never rests were dropped for lack of a
    // frame boundary; total counts them since the start.
    void framesWithoutBoundaryChanged(qint64 total);
    // The line has been silent for NoDataPeriod and the user wants to know.
    void noDataNotice(const AlarmBalloon &notice);

private:
    void deliverStreamed(const QByteArray &bytes, DeliveryEnd end);
    void processFrame(const TelemetryFrame &frame);
    void fileReading(const Reading &reading);
    void onNoDataTimeout();

    const Edition &m_edition;
    const QString m_dataFolder;
    const LogFolderCreation m_logFolders;
    RegionalFormat m_regional = RegionalFormat::fromSystem();
    LocalSecondClock m_clock;
    FrameAssembler m_frames;
    StreamFramer m_stream;
    bool m_streaming = false; // the burst being delivered goes to m_stream
    QElapsedTimer m_sinceStream; // since a burst that came in pieces ended
    AlarmMonitor m_alarms;
    RecordLog m_log;

    int m_skipData = 0;
    int m_skipCounter = 0;
    int m_statisticsPeriod = 0;
    QString m_pending;
    QTimer m_statisticsTimer;

    QTimer m_noDataTimer;
    bool m_portOpen = false;
    QString m_portName;
};
