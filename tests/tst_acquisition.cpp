#include "core/acquisition.h"
#include "core/app_error.h"
#include "core/daily_stats.h"
#include "core/edition.h"

#include <QDate>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

#include "test_support.h"

using testsupport::FrameBytes;
using testsupport::MakeFrame;

namespace {

TelemetryFrame badFrame(int t1Raw)
{
    TelemetryFrame frame = MakeFrame(0, t1Raw, 600, 480);
    frame[7] ^= 0x10;
    return frame;
}

QString todaysFile(const QTemporaryDir &dir)
{
    return DailyStatsPath(dir.path(), QDate::currentDate());
}

// One tick of the no-data watchdog, without waiting for it.
void watchdogTick(const Acquisition &acquisition)
{
    QVERIFY(QMetaObject::invokeMethod(const_cast<QTimer *>(&acquisition.noDataTimer()), "timeout"));
}

} // namespace

// The data path without a window: bytes in, readings decoded, alarms latched,
// lines filed, statistics written.
class TestAcquisition : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void bytesBecomeAFiledLine();
    void checksumFailureFilesNothing();
    void decimation_data();
    void decimation();
    void testFrameLeavesGatheringAlone();
    void receiverFailureIsReportedAndReceptionGoesOn();

    void statistics_data();
    void statistics();
    void statisticsPeriod();
    void statisticsWrittenByTheTimer();

    void watchdog_data();
    void watchdog();
    void watchdogFiresAfterSilence();
    void streamTellsNothingUntilItsBoundaryIsConfirmed();
    void streamEndsWithItsBurst();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestAcquisition::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestAcquisition::bytesBecomeAFiledLine()
{
    Acquisition acquisition(Edition::wide(), ProgramPaths{QString(), m_dir->path()});
    acquisition.setRegionalFormat(RegionalFormat::russian());
    acquisition.alarms().setLimits({390, 350, 390, 350, 90, 30});
    QSignalSpy decoded(&acquisition, &Acquisition::readingDecoded);
    QSignalSpy filed(&acquisition, &Acquisition::lineFiled);

    // Deliveries of 3, 3 and 2 bytes make one frame.
    const QByteArray frame = FrameBytes(MakeFrame(0x0B, 600, 608, 466));
    acquisition.deliver(frame.left(3));
    acquisition.deliver(frame.mid(3, 3));
    QCOMPARE(acquisition.frames().fill(), 6);
    QCOMPARE(decoded.count(), 0);
    acquisition.deliver(frame.mid(6));
    QCOMPARE(acquisition.frames().fill(), 0);

    QCOMPARE(decoded.count(), 1);
    const auto reading = decoded.first().first().value<Reading>();
    QCOMPARE(reading.t1, 375);
    QCOMPARE(reading.t2, 380);
    QCOMPARE(reading.t3, 291);
    QCOMPARE(reading.hm, 52);
    QCOMPARE(reading.outputs, QStringLiteral("12_4____"));

    QCOMPARE(filed.count(), 1);
    const QString line = filed.first().first().toString();
    QVERIFY2(line.startsWith(QStringLiteral("T1=37,5  T2=38,0  T3=29,1  HM=52  OUT=12_4____  ")), qPrintable(line));
    QCOMPARE(acquisition.recordLog().count(), 1);
    QCOMPARE(acquisition.recordLog().line(0), line);
    QVERIFY(acquisition.recordLog().isModified());
    QVERIFY(!acquisition.alarms().AlarmT1());
    QVERIFY(!acquisition.alarms().AlarmHM());

    // A humidity outside the table latches the humidity alarm, and the line is filed all the same.
    acquisition.deliver(FrameBytes(MakeFrame(0, 500, 500, 500)));
    QVERIFY(acquisition.alarms().AlarmHM());
    QCOMPARE(acquisition.recordLog().count(), 2);
    QVERIFY(acquisition.pendingStatistics().isEmpty()); // statistics are off
}

void TestAcquisition::checksumFailureFilesNothing()
{
    Acquisition acquisition(Edition::wide(), ProgramPaths{QString(), m_dir->path()});
    QSignalSpy failed(&acquisition, &Acquisition::checksumFailed);
    QSignalSpy decoded(&acquisition, &Acquisition::readingDecoded);
    acquisition.setStatisticsPeriod(5);
    acquisition.deliver(FrameBytes(badFrame(700)));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(decoded.count(), 0);
    QCOMPARE(acquisition.frames().fill(), 0); // the next frame starts afresh
    QCOMPARE(acquisition.recordLog().count(), 0);
    QVERIFY(acquisition.pendingStatistics().isEmpty());
    QVERIFY(!acquisition.alarms().AlarmT1());
}

void TestAcquisition::decimation_data()
{
    QTest::addColumn<int>("skipData");
    QTest::addColumn<QList<int>>("filedFrames"); // counted from 1
    QTest::newRow("0 files every frame") << 0 << QList<int>{1, 2, 3, 4, 5, 6, 7};
    QTest::newRow("1 files every frame") << 1 << QList<int>{1, 2, 3, 4, 5, 6, 7};
    QTest::newRow("3") << 3 << QList<int>{1, 4, 7};
    QTest::newRow("10") << 10 << QList<int>{1};
}

// The first frame after start is filed, then one in every skipData; frames
// with a bad checksum are not counted.
void TestAcquisition::decimation()
{
    QFETCH(int, skipData);
    QFETCH(QList<int>, filedFrames);
    Acquisition acquisition(Edition::wide(), ProgramPaths{QString(), m_dir->path()});
    acquisition.setRegionalFormat(RegionalFormat::russian());
    acquisition.restartDecimation(skipData);
    QCOMPARE(acquisition.skipData(), skipData);
    QCOMPARE(acquisition.skipCounter(), skipData);
    for (int frame = 1; frame <= 7; ++frame) {
        // T1 = frame degrees, so each filed line tells its frame.
        acquisition.deliver(FrameBytes(MakeFrame(0, frame * 16, 600, 480)));
        acquisition.deliver(FrameBytes(badFrame(frame * 16)));
    }
    QList<int> filed;
    for (int i = 0; i < acquisition.recordLog().count(); ++i)
        filed << acquisition.recordLog().line(i).mid(3, 2).toInt();
    QCOMPARE(filed, filedFrames);

    // A new SkipData keeps counting from the last filed frame.
    const int counter = acquisition.skipCounter();
    acquisition.setSkipData(skipData + 1);
    QCOMPARE(acquisition.skipCounter(), counter);
}

// The hidden test button: a valid frame is filed while a frame being
// gathered keeps its byte count.
void TestAcquisition::testFrameLeavesGatheringAlone()
{
    for (const Edition *edition : {&Edition::wide(), &Edition::tall()}) {
        Acquisition acquisition(*edition, ProgramPaths{QString(), m_dir->path()});
        QSignalSpy failed(&acquisition, &Acquisition::checksumFailed);
        acquisition.deliver(QByteArray(3, '\0'));
        for (int i = 0; i < 20; ++i)
            acquisition.processTestFrame();
        QCOMPARE(failed.count(), 0);
        QCOMPARE(acquisition.recordLog().count(), 20);
        QCOMPARE(acquisition.frames().fill(), 3);
        QVERIFY(acquisition.recordLog().line(19).startsWith(QStringLiteral("T1=")));
    }
}

// A receiver that fails (the chart refusing a line) does not stop reception:
// the failure is reported, the watchdog restarts and the next frame is filed.
void TestAcquisition::receiverFailureIsReportedAndReceptionGoesOn()
{
    Acquisition acquisition(Edition::wide(), ProgramPaths{QString(), m_dir->path()});
    QSignalSpy failures(&acquisition, &Acquisition::deliveryFailed);
    bool refuse = true;
    connect(&acquisition, &Acquisition::lineFiled, this, [&refuse] {
        if (refuse)
            throw AppError(QStringLiteral("Строка 1 журнала: \"3,,\" не является числом."));
    });
    acquisition.deliver(FrameBytes(MakeFrame(0, 600, 600, 480)));
    QCOMPARE(failures.count(), 1);
    QCOMPARE(failures.first().first().toString(), QStringLiteral("Строка 1 журнала: \"3,,\" не является числом."));
    QVERIFY(acquisition.noDataTimer().isActive());
    QCOMPARE(acquisition.frames().fill(), 0);
    refuse = false;
    acquisition.deliver(FrameBytes(MakeFrame(0, 600, 600, 480)));
    QCOMPARE(failures.count(), 1);
    QCOMPARE(acquisition.recordLog().count(), 2);
}

void TestAcquisition::statistics_data()
{
    QTest::addColumn<bool>("writable");
    QTest::newRow("written") << true;
    QTest::newRow("folder blocked") << false;
}

// Filed lines wait in the pending text until written; a failed write keeps
// every one of them for the next attempt.
void TestAcquisition::statistics()
{
    QFETCH(bool, writable);
    if (!writable)
        testsupport::WriteBytes(m_dir->filePath(QStringLiteral("log")), "a file where the folder should be");
    Acquisition acquisition(Edition::wide(), ProgramPaths{QString(), m_dir->path()});
    QSignalSpy written(&acquisition, &Acquisition::statisticsWritten);
    QSignalSpy failed(&acquisition, &Acquisition::statisticsFailed);
    acquisition.setStatisticsPeriod(60);
    acquisition.deliver(FrameBytes(MakeFrame(0, 600, 600, 480)));
    acquisition.deliver(FrameBytes(MakeFrame(0, 601, 600, 480)));
    const QString first = acquisition.recordLog().line(0);
    const QString second = acquisition.recordLog().line(1);
    QCOMPARE(acquisition.pendingStatistics(), QStringLiteral("\r\n") + first + QStringLiteral("\r\n") + second);

    QCOMPARE(acquisition.writeDailyStatistics(), writable);
    QCOMPARE(written.count(), writable ? 1 : 0);
    QCOMPARE(failed.count(), writable ? 0 : 1);
    if (!writable) {
        QCOMPARE(acquisition.pendingStatistics().count(QStringLiteral("\r\n")), 2);
        // The reason, for standard error, names the file.
        QVERIFY2(failed.first().first().toString().contains(todaysFile(*m_dir)),
                 qPrintable(failed.first().first().toString()));
        return;
    }
    QVERIFY(acquisition.pendingStatistics().isEmpty());
    QCOMPARE(testsupport::ReadBytes(todaysFile(*m_dir)),
             (QStringLiteral("\r\n") + first + QStringLiteral("\r\n") + second).toUtf8());

    // With the statistics off nothing more waits.
    acquisition.setStatisticsPeriod(0);
    acquisition.deliver(FrameBytes(MakeFrame(0, 602, 600, 480)));
    QVERIFY(acquisition.pendingStatistics().isEmpty());
}

void TestAcquisition::statisticsPeriod()
{
    Acquisition acquisition(Edition::wide(), ProgramPaths{QString(), m_dir->path()});
    QVERIFY(!acquisition.statisticsTimer().isActive());
    acquisition.setStatisticsPeriod(5);
    QVERIFY(acquisition.statisticsTimer().isActive());
    QCOMPARE(acquisition.statisticsTimer().interval(), 5 * 60000);
    // The timer's deadline is kept in whole seconds (rounded to the nearest):
    // only once more than a second has gone by is a restart sure to leave
    // more time than there is left.
    const int before = acquisition.statisticsTimer().remainingTime();
    QTRY_VERIFY_WITH_TIMEOUT(acquisition.statisticsTimer().remainingTime() <= before - 1500, 10000);
    const int counted = acquisition.statisticsTimer().remainingTime();
    acquisition.setStatisticsPeriod(5); // unchanged: keeps counting
    QVERIFY2(acquisition.statisticsTimer().remainingTime() <= counted,
             qPrintable(QStringLiteral("%1 ms left, %2 before").arg(acquisition.statisticsTimer().remainingTime()).arg(counted)));
    acquisition.setStatisticsPeriod(7);
    QCOMPARE(acquisition.statisticsTimer().interval(), 7 * 60000);
    acquisition.setStatisticsPeriod(0);
    QVERIFY(!acquisition.statisticsTimer().isActive());
    QCOMPARE(acquisition.statisticsPeriod(), 0);
    // No period overflows the timer: the longest it holds, about 24 days.
    acquisition.setStatisticsPeriod(std::numeric_limits<int>::max());
    QVERIFY(acquisition.statisticsTimer().isActive());
    QCOMPARE(acquisition.statisticsTimer().interval(), std::numeric_limits<int>::max());
    // A negative one is none: no lines wait for a timer that never runs.
    acquisition.setStatisticsPeriod(-1);
    QVERIFY(!acquisition.statisticsTimer().isActive());
    QCOMPARE(acquisition.statisticsPeriod(), 0);
}

// The daily file is written while the program runs, a period after the
// lines were filed, by the statistics timer itself and not only at the end.
// The shortest period is a minute, so this waits that long.
void TestAcquisition::statisticsWrittenByTheTimer()
{
    Acquisition acquisition(Edition::wide(), ProgramPaths{QString(), m_dir->path()});
    QSignalSpy written(&acquisition, &Acquisition::statisticsWritten);
    acquisition.setStatisticsPeriod(1);
    acquisition.deliver(FrameBytes(MakeFrame(0, 600, 600, 480)));
    acquisition.deliver(FrameBytes(MakeFrame(0, 601, 600, 480)));
    const QByteArray lines = acquisition.pendingStatistics().toUtf8();
    QCOMPARE(lines.count("\r\n"), 2);
    QVERIFY(!QFile::exists(todaysFile(*m_dir)));

    QTRY_COMPARE_WITH_TIMEOUT(written.count(), 1, 90000);
    QCOMPARE(testsupport::ReadBytes(todaysFile(*m_dir)), lines);
    QVERIFY(acquisition.pendingStatistics().isEmpty());
}

void TestAcquisition::watchdog_data()
{
    QTest::addColumn<bool>("tall");
    QTest::newRow("incumon") << false;
    QTest::newRow("incumon-tall") << true;
}

// Each tick of silence drops the frame gathered so far; with the no-data
// signal on it asks for the notice (naming a closed port) and, where the
// edition has the option, raises the no-data alarm, which the next delivery ends.
void TestAcquisition::watchdog()
{
    QFETCH(bool, tall);
    Acquisition acquisition(tall ? Edition::tall() : Edition::wide(), ProgramPaths{QString(), m_dir->path()});
    QSignalSpy notices(&acquisition, &Acquisition::noDataNotice);
    QVERIFY(acquisition.noDataTimer().isActive());
    QCOMPARE(acquisition.noDataTimer().interval(), 3000);

    acquisition.deliver(QByteArray(5, '\0'));
    watchdogTick(acquisition);
    QCOMPARE(acquisition.frames().fill(), 0); // whatever the settings say
    QCOMPARE(notices.count(), 0);

    acquisition.alarms().setEnables({true, true, true, true, true});
    acquisition.setPortState(false, QStringLiteral("/dev/ttyUSB0"));
    watchdogTick(acquisition);
    QCOMPARE(notices.count(), 1);
    auto notice = notices.last().first().value<AlarmBalloon>();
    QCOMPARE(notice.title, QStringLiteral("Внимание!"));
    QCOMPARE(notice.text, QStringLiteral("Нет данных от инкубатора.\rНе открыт ком порт \"/dev/ttyUSB0\"."));
    QCOMPARE(notice.seconds, 10);
    QCOMPARE(acquisition.alarms().NoDataAlarm(), !tall);

    acquisition.setPortState(true, QStringLiteral("/dev/ttyUSB0"));
    watchdogTick(acquisition);
    notice = notices.last().first().value<AlarmBalloon>();
    QCOMPARE(notice.text, QStringLiteral("Нет данных от инкубатора."));

    acquisition.deliver(QByteArray(1, '\0'));
    QVERIFY(!acquisition.alarms().NoDataAlarm());
    QVERIFY(acquisition.noDataTimer().isActive());
}

void TestAcquisition::watchdogFiresAfterSilence()
{
    Acquisition acquisition(Edition::wide(), ProgramPaths{QString(), m_dir->path()});
    acquisition.alarms().setEnables({true, true, true, true, false});
    QSignalSpy notices(&acquisition, &Acquisition::noDataNotice);
    acquisition.deliver(QByteArray(2, '\0'));
    QCOMPARE(notices.count(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(notices.count() >= 1, 20000);
    QCOMPARE(acquisition.frames().fill(), 0);
}

// A line that never rests, delivered in pieces: from bytes in which no frame
// boundary is confirmed nothing is decoded, shown or alarmed, the watchdog
// treats them as silence (the no-data alarm stays, and it fires), and the
// frames they held are counted. Once two frames confirm the boundary, one
// frame per piece is decoded and filed, and the alarm is over.
void TestAcquisition::streamTellsNothingUntilItsBoundaryIsConfirmed()
{
    Acquisition acquisition(Edition::wide(), ProgramPaths{QString(), m_dir->path()});
    acquisition.restartDecimation(0);
    acquisition.alarms().setLimits({390, 350, 390, 350, 90, 30});
    acquisition.alarms().setEnables({true, true, true, true, true});
    QSignalSpy decoded(&acquisition, &Acquisition::readingDecoded);
    QSignalSpy checksums(&acquisition, &Acquisition::checksumFailed);
    QSignalSpy dropped(&acquisition, &Acquisition::framesWithoutBoundaryChanged);
    QSignalSpy notices(&acquisition, &Acquisition::noDataNotice);
    watchdogTick(acquisition);
    QVERIFY(acquisition.alarms().NoDataAlarm());
    const qsizetype noticesBefore = notices.count();

    // Junk only: every window fails its checksum.
    QByteArray junk;
    for (int i = 0; i < 24 * 40; ++i)
        junk += char((i * 37 + 11) & 0xFF ^ (i % 8 == 0 ? 0x5A : 0));
    for (int at = 0; at < junk.size(); at += 24)
        acquisition.deliver(junk.mid(at, 24), DeliveryEnd::LineGoesOn);
    QCOMPARE(decoded.count(), 0);
    QCOMPARE(checksums.count(), 0); // nothing was taken for a frame
    QVERIFY(acquisition.alarms().NoDataAlarm());
    QVERIFY(acquisition.framesWithoutBoundary() >= 110);
    QCOMPARE(dropped.last().first().toLongLong(), acquisition.framesWithoutBoundary());
    QTRY_VERIFY_WITH_TIMEOUT(notices.count() > noticesBefore, 20000); // the watchdog goes on as for silence

    // Then frames that change now and then, 3 bytes into one.
    QByteArray stream;
    for (int i = 0; i < 120; ++i)
        stream += FrameBytes(MakeFrame(0x02, 598 + (i / 5) % 3, 597, 470));
    stream = stream.mid(3);
    int firstDecodedPiece = -1;
    for (int at = 0, piece = 0; at + 32 <= stream.size(); at += 24, ++piece) {
        acquisition.deliver(stream.mid(at, 24), DeliveryEnd::LineGoesOn);
        if (decoded.isEmpty())
            QVERIFY(acquisition.alarms().NoDataAlarm());
        else if (firstDecodedPiece < 0)
            firstDecodedPiece = piece;
    }
    QVERIFY(firstDecodedPiece > 0);
    QVERIFY(!acquisition.alarms().NoDataAlarm());
    for (const QList<QVariant> &signal : std::as_const(decoded)) {
        const Reading reading = signal.first().value<Reading>();
        QCOMPARE(reading.t2, 373);
        QCOMPARE(reading.outputs, QStringLiteral("_2______"));
    }
    // One reading a piece from the one that confirmed the boundary on.
    const int pieces = int((stream.size() - 32) / 24) + 1;
    QCOMPARE(decoded.count(), pieces - firstDecodedPiece);
    QCOMPARE(acquisition.recordLog().count(), decoded.count());
}

// A stream that pauses (a sender held up, perhaps in the middle of a frame)
// is still a stream: a short burst soon after it is no frame by position, and
// a rotation of alike frames is not taken for one. Once the port is opened
// anew (or NoDataPeriod has passed), a whole burst is a paced one again, and
// its first 8 bytes are a frame, as they always were.
void TestAcquisition::streamEndsWithItsBurst()
{
    Acquisition acquisition(Edition::wide(), ProgramPaths{QString(), m_dir->path()});
    acquisition.restartDecimation(0);
    QSignalSpy decoded(&acquisition, &Acquisition::readingDecoded);
    QByteArray stream;
    for (int i = 0; i < 8; ++i)
        stream += FrameBytes(MakeFrame(0, 600, 600, 480));
    acquisition.deliver(stream.left(24), DeliveryEnd::LineGoesOn);
    acquisition.deliver(stream.mid(24), DeliveryEnd::LinePaused);
    QCOMPARE(decoded.count(), 0); // alike frames and nothing before them: no boundary to tell
    const QByteArray frame = FrameBytes(MakeFrame(0, 600, 600, 480));
    acquisition.deliver(frame.mid(3) + frame.left(3)); // a rotation, which passes the checksum
    QCOMPARE(decoded.count(), 0);
    acquisition.discardPartialFrame(); // the port is opened again
    acquisition.deliver(FrameBytes(MakeFrame(0, 602, 600, 480)).left(5));
    QCOMPARE(acquisition.frames().fill(), 5);
    acquisition.deliver(FrameBytes(MakeFrame(0, 602, 600, 480)).mid(5));
    QCOMPARE(decoded.count(), 1);
    QCOMPARE(decoded.last().first().value<Reading>().t1, 376);
}

QTEST_GUILESS_MAIN(TestAcquisition)
#include "tst_acquisition.moc"
