#pragma once

// Checks what the data path filed from a line that never rests against what
// the simulated controller sent, delivery by delivery: for the tests and the
// benchmark alike (nothing of Qt Test here).

#include "core/acquisition.h"
#include "core/edition.h"
#include "core/program_paths.h"
#include "core/record_line.h"
#include "core/regional.h"
#include "sent_frames.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <algorithm>
#include <vector>

namespace linesupport {

// A record line without the time it was filed at: what the frame said.
inline QString ValuesOf(const QString &line)
{
    const qsizetype outputs = line.indexOf(QLatin1String("OUT="));
    return outputs < 0 ? line : line.left(outputs + 12);
}

// One delivery as the data path took it: the line's bytes up to its end, the
// line it filed (empty for none) and the frames dropped so far for lack of a
// boundary.
struct TakenDelivery
{
    qint64 end = 0;
    QString filed;
    qint64 droppedSoFar = 0;
};

// The data path as the program has it (every reading filed), recording each
// delivery it is given. Its daily files would go to folder.
class DataPathRecorder
{
public:
    explicit DataPathRecorder(const QString &folder)
        : m_acquisition(Edition::wide(), ProgramPaths{QString(), folder})
    {
        m_acquisition.setRegionalFormat(RegionalFormat::russian());
        m_acquisition.restartDecimation(0);
        QObject::connect(&m_acquisition, &Acquisition::lineFiled, &m_acquisition,
                         [this](const QString &line) { m_filed = line; });
    }

    void deliver(const QByteArray &bytes, DeliveryEnd end)
    {
        m_filed.clear();
        m_acquisition.deliver(bytes, end);
        m_position += bytes.size();
        m_taken.append({m_position, m_filed, m_acquisition.framesWithoutBoundary()});
    }

    // Hands a whole stream over in the pieces the serial link cuts a line
    // that never rests into (pieces of limit bytes while more than a piece
    // and a frame are left).
    void deliverStream(const QByteArray &stream, int limit)
    {
        qsizetype at = 0;
        while (stream.size() - at >= limit + 8) {
            deliver(stream.mid(at, limit), DeliveryEnd::LineGoesOn);
            at += limit;
        }
        deliver(stream.mid(at), DeliveryEnd::LinePaused);
    }

    Acquisition &acquisition() { return m_acquisition; }
    const QList<TakenDelivery> &taken() const { return m_taken; }

private:
    Acquisition m_acquisition;
    QString m_filed;
    qint64 m_position = 0;
    QList<TakenDelivery> m_taken;
};

struct StreamVerdict
{
    int linesFiled = 0;
    int wrongLines = 0;        // match no intact frame that ends in their delivery
    int filedWhileFinding = 0; // came from a frame before the second intact one after junk
    int junkEvents = 0;
    int worstDroppedAfterJunk = 0; // frames dropped for lack of a boundary, one junk event
    double meanDroppedAfterJunk = 0;
    int worstFramesToLineAfterJunk = 0; // from the first intact frame after the junk to the next filed
    qint64 droppedAtStart = 0;          // before the first line was filed
    int deliveries = 0;                 // pieces handed over after the first line
    int deliveriesFiled = 0;
    QString firstProblem;

    double filedShare() const { return deliveries > 0 ? double(deliveriesFiled) / deliveries : 0; }
};

inline StreamVerdict CheckStream(const QList<SentFrame> &sent, const QList<TakenDelivery> &taken,
                                 const RegionalFormat &format)
{
    struct Placed
    {
        qint64 start = 0; // of the frame's first byte on the line
        qint64 end = 0;   // after its last byte
        bool intact = false;
        qint64 junkStart = -1; // first junk byte that went with it, if any
        QString values;
    };
    std::vector<Placed> frames;
    QByteArray line; // every byte as it went on the line
    qint64 position = 0;
    const QDateTime anyTime(QDate(2024, 12, 14), QTime(9, 5, 7));
    for (const SentFrame &frame : sent) {
        Placed placed;
        const qsizetype first = frame.mask.isEmpty() ? 0 : frame.mask.indexOf('F');
        const qsizetype last = frame.mask.isEmpty() ? 7 : std::max(frame.mask.lastIndexOf('F'), frame.mask.lastIndexOf('c'));
        placed.start = position + first;
        placed.end = position + last + 1;
        placed.intact = frame.intact() && ChecksumPasses(frame.frame());
        for (qsizetype i = 0; i < frame.mask.size(); ++i) {
            if (frame.mask.at(i) != 'F') {
                placed.junkStart = position + i;
                break;
            }
        }
        if (placed.intact)
            placed.values = ValuesOf(BuildRecordLine(*DecodeFrame(ToFrame(frame.frame())), anyTime, format));
        frames.push_back(placed);
        position += frame.bytes.size();
        line += frame.bytes;
    }

    // Junk that begins with the bytes the frame has where it went (junk
    // inside a frame that starts with the frame's own next byte) leaves the
    // frame whole on the line, followed by the junk.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        Placed &placed = frames[i];
        const QByteArray own = sent[qsizetype(i)].frame();
        if (placed.intact || !ChecksumPasses(own) || line.mid(placed.start, 8) != own)
            continue;
        placed.intact = true;
        placed.end = placed.start + 8;
        placed.junkStart = placed.end;
        placed.values = ValuesOf(BuildRecordLine(*DecodeFrame(ToFrame(own)), anyTime, format));
    }

    StreamVerdict verdict;
    // For each junk event: the index of the second intact frame after it, the
    // earliest that may be filed again.
    struct Junk
    {
        qint64 at = 0;
        std::size_t earliest = 0;
        std::size_t firstIntact = 0;
        qint64 droppedBefore = -1;
    };
    std::vector<Junk> junk;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].junkStart < 0)
            continue;
        Junk event;
        event.at = frames[i].junkStart;
        std::size_t j = i;
        while (j < frames.size() && (frames[j].start < event.at || !frames[j].intact))
            ++j;
        event.firstIntact = j;
        // Two frames in a row confirm a boundary: the second intact frame
        // after the junk, or the first when the 8 bytes before it make a
        // right frame after all (the junk's last bytes happen to be the
        // frame's first ones).
        const bool rightBefore = j < frames.size() && frames[j].start >= 8
            && ChecksumPasses(line.mid(frames[j].start - 8, 8));
        event.earliest = rightBefore ? j : j + 1;
        junk.push_back(event);
    }
    verdict.junkEvents = int(junk.size());

    qint64 deliveryStart = 0;
    std::size_t next = 0; // frames before this end before the delivery
    std::size_t junkIndex = 0;   // junk events before the delivery being looked at
    std::size_t pendingJunk = 0; // junk events not yet followed by a filed line
    bool anyFiled = false;
    double droppedSum = 0;
    int droppedCount = 0;
    qint64 droppedLast = 0;
    auto problem = [&](const QString &text) {
        if (verdict.firstProblem.isEmpty())
            verdict.firstProblem = text;
    };
    for (const TakenDelivery &delivery : taken) {
        while (next < frames.size() && frames[next].end <= deliveryStart)
            ++next;
        // Junk events whose junk came before this delivery's end open now.
        while (junkIndex < junk.size() && junk[junkIndex].at < delivery.end) {
            junk[junkIndex].droppedBefore = droppedLast;
            ++junkIndex;
        }
        if (anyFiled)
            ++verdict.deliveries;
        if (!delivery.filed.isEmpty()) {
            ++verdict.linesFiled;
            if (anyFiled)
                ++verdict.deliveriesFiled;
            if (!anyFiled)
                verdict.droppedAtStart = delivery.droppedSoFar;
            anyFiled = true;
            // Neighbouring frames are often alike: of the frames sent that end
            // in this delivery and say what the line says, the one that keeps
            // to the rules if any does.
            const Junk *pending = nullptr; // the last junk before the delivery's end not yet followed by a line
            for (std::size_t k = pendingJunk; k < junk.size() && junk[k].at < delivery.end; ++k)
                pending = &junk[k];
            std::size_t match = frames.size();
            std::size_t beforeJunk = frames.size();
            std::size_t any = frames.size();
            for (std::size_t i = next; i < frames.size() && frames[i].end <= delivery.end; ++i) {
                if (!frames[i].intact || frames[i].values != ValuesOf(delivery.filed))
                    continue;
                if (any == frames.size())
                    any = i;
                if (pending && frames[i].end <= pending->at && beforeJunk == frames.size())
                    beforeJunk = i;
                if (pending && i >= pending->earliest && match == frames.size())
                    match = i;
            }
            if (!pending)
                match = any;
            else if (match == frames.size())
                match = beforeJunk != frames.size() ? beforeJunk : any;
            if (match == frames.size()) {
                ++verdict.wrongLines;
                problem(QStringLiteral("line \"%1\" filed from bytes %2 to %3 matches no frame sent there")
                            .arg(delivery.filed)
                            .arg(deliveryStart)
                            .arg(delivery.end));
            } else {
                for (; pendingJunk < junk.size() && junk[pendingJunk].at < frames[match].end; ++pendingJunk) {
                    const Junk &event = junk[pendingJunk];
                    if (match < event.earliest) {
                        ++verdict.filedWhileFinding;
                        problem(QStringLiteral("frame %1 filed while the boundary was being found after junk at byte %2")
                                    .arg(match + 1)
                                    .arg(event.at));
                    }
                    verdict.worstFramesToLineAfterJunk =
                        std::max(verdict.worstFramesToLineAfterJunk, int(match) - int(event.firstIntact));
                    if (event.droppedBefore >= 0) {
                        const int dropped = int(delivery.droppedSoFar - event.droppedBefore);
                        verdict.worstDroppedAfterJunk = std::max(verdict.worstDroppedAfterJunk, dropped);
                        droppedSum += dropped;
                        ++droppedCount;
                    }
                }
            }
        }
        droppedLast = delivery.droppedSoFar;
        deliveryStart = delivery.end;
    }
    verdict.meanDroppedAfterJunk = droppedCount > 0 ? droppedSum / droppedCount : 0;
    return verdict;
}

} // namespace linesupport
