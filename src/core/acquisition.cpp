#include "acquisition.h"

#include "app_error.h"
#include "daily_stats.h"
#include "edition.h"
#include "record_filing.h"
#include "record_line.h"

#include <QDate>
#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>
#include <limits>

Acquisition::Acquisition(const Edition &edition, const ProgramPaths &paths, QObject *parent)
    : QObject(parent)
    , m_edition(edition)
    , m_dataFolder(paths.dataFolder)
    , m_logFolders(paths.logFolders)
    , m_alarms(edition.hasNoDataSound)
{
    m_statisticsTimer.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_statisticsTimer, &QTimer::timeout, this, &Acquisition::writeDailyStatistics);
    connect(&m_noDataTimer, &QTimer::timeout, this, &Acquisition::onNoDataTimeout);
    m_noDataTimer.start(NoDataPeriod);
}

void Acquisition::restartDecimation(int skipData)
{
    m_skipData = skipData;
    m_skipCounter = skipData;
}

void Acquisition::setStatisticsPeriod(int minutes)
{
    // A negative period is no period: lines would wait for a timer that never runs.
    m_statisticsPeriod = std::max(minutes, 0);
    if (m_statisticsPeriod == 0) {
        m_statisticsTimer.stop();
        return;
    }
    // In 64 bits and within what a timer holds (24 days), so no period can
    // overflow into a negative interval that the timer would refuse.
    constexpr std::chrono::milliseconds longest{std::numeric_limits<int>::max()};
    const auto interval = std::min<std::chrono::milliseconds>(std::chrono::minutes(m_statisticsPeriod), longest);
    if (!m_statisticsTimer.isActive() || m_statisticsTimer.intervalAsDuration() != interval)
        m_statisticsTimer.start(interval);
}

bool Acquisition::writeDailyStatistics()
{
    QString reason;
    if (!AppendDailyStats(m_dataFolder, QDate::currentDate(), m_pending, m_logFolders, &reason)) {
        emit statisticsFailed(reason);
        return false;
    }
    m_pending.clear();
    emit statisticsWritten();
    return true;
}

void Acquisition::setPortState(bool open, const QString &portName)
{
    m_portOpen = open;
    m_portName = portName;
}

void Acquisition::stop()
{
    m_statisticsTimer.stop();
    m_noDataTimer.stop();
}

void Acquisition::deliver(const QByteArray &bytes, DeliveryEnd end)
{
    const bool afterStream = m_sinceStream.isValid() && m_sinceStream.elapsed() < NoDataPeriod.count();
    if (m_streaming || end == DeliveryEnd::LineGoesOn || afterStream) {
        deliverStreamed(bytes, end);
        return;
    }
    m_noDataTimer.stop();
    try {
        if (m_frames.deliver(bytes))
            processFrame(m_frames.buffer());
    } catch (const AppError &error) {
        emit deliveryFailed(error.message());
    } catch (const std::exception &error) {
        emit deliveryFailed(QString::fromLocal8Bit(error.what()));
    }
    // Whatever happened above, bytes did arrive: the watchdog counts afresh
    // and a no-data alarm is over.
    m_noDataTimer.start(NoDataPeriod);
    m_alarms.bytesDelivered();
}

void Acquisition::deliverStreamed(const QByteArray &bytes, DeliveryEnd end)
{
    const bool inPieces = m_streaming || end == DeliveryEnd::LineGoesOn;
    m_streaming = end == DeliveryEnd::LineGoesOn;
    // The pause that ends this burst starts the next paced frame.
    m_frames.reset();
    const qint64 droppedBefore = m_stream.framesDropped();
    bool data = false;
    try {
        const StreamFramer::Piece piece =
            m_stream.deliver(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
        data = piece.frame.has_value() || m_stream.boundaryKept();
        if (piece.checksumFailed)
            emit checksumFailed();
        if (piece.frame) {
            // Where the hidden test button finds the frame buffer, as on a paced line.
            m_frames.buffer() = *piece.frame;
            processFrame(*piece.frame);
        }
    } catch (const AppError &error) {
        emit deliveryFailed(error.message());
    } catch (const std::exception &error) {
        emit deliveryFailed(QString::fromLocal8Bit(error.what()));
    }
    if (!m_streaming) {
        m_stream.endBurst();
        if (inPieces)
            m_sinceStream.start();
    }
    // Bytes in which no frame boundary is confirmed tell nothing about the
    // incubator: for the watchdog they are silence.
    if (data) {
        m_noDataTimer.start(NoDataPeriod);
        m_alarms.bytesDelivered();
    }
    if (m_stream.framesDropped() != droppedBefore)
        emit framesWithoutBoundaryChanged(m_stream.framesDropped());
}

void Acquisition::discardPartialFrame()
{
    m_frames.reset();
    m_sinceStream.invalidate();
    // The port is opened or closed: the stream's frames before tell nothing
    // about the next ones. A burst still being handed over as the port closes
    // is finished by its last delivery.
    m_stream.forgetReference();
}

void Acquisition::processTestFrame()
{
    m_frames.buffer() = MakeTestFrame(m_edition, [](int low, int high) {
        return QRandomGenerator::global()->bounded(low, high + 1);
    });
    processFrame(m_frames.buffer());
}

void Acquisition::processFrame(const TelemetryFrame &frame)
{
    const std::optional<Reading> reading = DecodeFrame(frame);
    if (!reading) {
        emit checksumFailed();
        return;
    }
    emit readingDecoded(*reading);
    m_alarms.CheckAlarmLimits(reading->t1, reading->t2, reading->hm);
    fileReading(*reading);
}

void Acquisition::fileReading(const Reading &reading)
{
    if (!DecimationFiles(m_skipCounter, m_skipData))
        return;
    const QString line = BuildRecordLine(reading, m_clock.now(), m_regional);
    m_log.append(line);
    if (m_statisticsPeriod != 0)
        AppendPending(m_pending, line);
    emit lineFiled(line);
}

void Acquisition::onNoDataTimeout()
{
    // A frame cut short by the silence would otherwise swallow the start of
    // the next one; the stream's frames before the silence tell nothing about
    // those after it.
    m_frames.reset();
    if (!m_streaming)
        m_stream.forgetReference();
    if (const std::optional<AlarmBalloon> notice = m_alarms.watchdogTick(m_portOpen, m_portName))
        emit noDataNotice(*notice);
}
