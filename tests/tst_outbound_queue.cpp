#include "core/outbound_queue.h"

#include <QtTest>

// The queue of messages on their way to the broker: order, newest-only
// readings, the bound, and what a broken connection leaves to send again.
class TestOutboundQueue : public QObject
{
    Q_OBJECT
private slots:
    void keepsOrderAndLatestReading();
    void brokenConnectionSendsAgainInOrder();
    void boundDropsOldestWaiting();
    void acknowledgementsInAnyOrder();
};

namespace {

MqttMessage alarm(const char *payload)
{
    return MqttMessage{QStringLiteral("i/alarm"), payload, true, MqttMessage::Delivery::Every};
}

MqttMessage state(const char *payload)
{
    return MqttMessage{QStringLiteral("i/state"), payload, true, MqttMessage::Delivery::LatestOnly};
}

// Sends everything waiting, ids from `firstId` on; returns the payloads in order.
QList<QByteArray> sendAll(OutboundQueue &queue, int firstId = 1)
{
    QList<QByteArray> sent;
    while (const MqttMessage *m = queue.nextWaiting()) {
        sent << m->payload;
        queue.markSent(firstId++);
    }
    return sent;
}

} // namespace

void TestOutboundQueue::keepsOrderAndLatestReading()
{
    OutboundQueue queue;
    queue.push(state("s1"));
    queue.push(alarm("a1"));
    queue.push(state("s2"));
    queue.push(alarm("a2"));
    queue.push(state("s3"));
    // Every alarm change in order; of the readings only the newest, after the
    // alarm changes that came before it.
    QCOMPARE(sendAll(queue), (QList<QByteArray>{"a1", "a2", "s3"}));
    QCOMPARE(queue.inFlight(), 3);
    QCOMPARE(queue.takeDropped(), 0);
}

void TestOutboundQueue::brokenConnectionSendsAgainInOrder()
{
    OutboundQueue queue;
    queue.push(alarm("a1"));
    queue.push(state("s1"));
    queue.push(alarm("a2"));
    QCOMPARE(sendAll(queue, 1), (QList<QByteArray>{"a1", "s1", "a2"}));
    queue.acknowledged(1);
    // While the broker is away: more changes.
    queue.push(state("s2"));
    queue.push(alarm("a3"));
    queue.requeueInFlight();
    QCOMPARE(queue.inFlight(), 0);
    // s1 had a newer reading behind it; a2 was never acknowledged.
    QCOMPARE(sendAll(queue, 10), (QList<QByteArray>{"a2", "s2", "a3"}));
    queue.acknowledged(2); // an id of the broken connection means nothing now
    QCOMPARE(queue.inFlight(), 3);
}

void TestOutboundQueue::boundDropsOldestWaiting()
{
    OutboundQueue queue(4);
    queue.push(alarm("a1"));
    QCOMPARE(sendAll(queue), QList<QByteArray>{"a1"});
    for (const char *p : {"a2", "a3", "a4", "a5", "a6"})
        queue.push(alarm(p));
    // a1 is in flight and stays; a2 and a3 made room.
    QCOMPARE(queue.takeDropped(), 2);
    QCOMPARE(queue.takeDropped(), 0);
    QCOMPARE(sendAll(queue, 2), (QList<QByteArray>{"a4", "a5", "a6"}));
}

void TestOutboundQueue::acknowledgementsInAnyOrder()
{
    OutboundQueue queue;
    for (const char *p : {"a1", "a2", "a3"})
        queue.push(alarm(p));
    sendAll(queue, 1);
    queue.acknowledged(2);
    queue.acknowledged(7);
    QCOMPARE(queue.inFlight(), 2);
    queue.push(alarm("a4"));
    queue.requeueInFlight();
    QCOMPARE(sendAll(queue, 20), (QList<QByteArray>{"a1", "a3", "a4"}));
    const std::deque<MqttMessage> none = queue.takeWaiting();
    QVERIFY(none.empty());
}

QTEST_GUILESS_MAIN(TestOutboundQueue)
#include "tst_outbound_queue.moc"
