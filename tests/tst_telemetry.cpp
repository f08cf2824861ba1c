/*
 * Checks the telemetry layer in one process with no application object. It covers the humidity
 * table and its lookup, the raw-to-tenths scaling, the output masks, frame decoding into panel
 * texts, checksum refusal, the test-frame generator and the frame assembler. Most cases are
 * data-driven: each *_data slot fills named columns that its twin slot fetches row by row, so a
 * new case is one newRow with values in column order. Raw readings go through MakeFrame into
 * TelemetryFrame values. DecodeFrame turns these into a reading that MakePanelTexts formats with a
 * regional decimal sign.
 */
#include "core/edition.h"
#include "core/frame_assembler.h"
#include "core/humidity.h"
#include "core/telemetry.h"

#include <QtTest>

#include <limits>

#include "test_support.h"

using testsupport::FrameBytes;
using testsupport::MakeFrame;

class TestTelemetry : public QObject
{
    Q_OBJECT
private slots:
    void humidityTableProperties();
    void lookupHumidity_data();
    void lookupHumidity();
    void scaling_data();
    void scaling();
    void outputsText_data();
    void outputsText();
    void decodeAndPanels_data();
    void decodeAndPanels();
    void generalTenthsAsFloatingFormat();
    void badChecksumIsRefused();
    void legend();
    void testFrameRanges_data();
    void testFrameRanges();
    void assembly_data();
    void assembly();
};

// A typo in the typed-in table cannot hide from these: the table's own stated
// properties must hold for every cell.
void TestTelemetry::humidityTableProperties()
{
    // Starts above any allowed cell so the loop finds the table's true minimum, which the final
    // check then pins to the lower bound 16.
    int smallest = 1000;
    for (int r = 0; r < HumidityRows; ++r) {
        for (int c = 0; c < HumidityColumns; ++c) {
            const int v = HumidityTable[r * HumidityColumns + c];
            smallest = std::min(smallest, v);
            QVERIFY2(v >= 16 && v <= 100, qPrintable(QStringLiteral("cell %1,%2").arg(r).arg(c)));
            if (c > 0)
                QVERIFY2(v >= HumidityTable[r * HumidityColumns + c - 1], qPrintable(QStringLiteral("row %1 col %2").arg(r).arg(c)));
            if (r > 0)
                QVERIFY2(v <= HumidityTable[(r - 1) * HumidityColumns + c], qPrintable(QStringLiteral("row %1 col %2").arg(r).arg(c)));
            // Row r stands for dry bulb 35.0 + 0.5r and column c for wet bulb 24.0 + 0.5c; for
            // example, row 5, column 12 is 37.5/30.0, and a cell reads 100 exactly when wet
            // reaches dry.
            const double dry = 35.0 + 0.5 * r;
            const double wet = 24.0 + 0.5 * c;
            QCOMPARE(v == 100, wet >= dry);
        }
    }
    QCOMPARE(smallest, 16);
    // Row 17, column 0 is dry 43.5 against wet 24.0, and it must hold the minimum.
    QCOMPARE(int(HumidityTable[17 * HumidityColumns]), 16);
}

void TestTelemetry::lookupHumidity_data()
{
    QTest::addColumn<int>("dry");
    QTest::addColumn<int>("wet");
    QTest::addColumn<int>("expected");
    // Raw values are sixteenths of a degree, so 600 is 37.5; a dry reading of exactly 35.0 or a
    // wet one of exactly 24.0 lies outside the table and gives -1.
    QTest::newRow("dry at 35.0") << 560 << 500 << -1;
    QTest::newRow("first cell") << 561 << 385 << 37;
    QTest::newRow("wet at 24.0") << 700 << 384 << -1;
    QTest::newRow("37.5/30.0") << 600 << 480 << 56;
    // 607 is 37.9375, and the dry value picks its row by rounding down to the half degree, so it
    // gets the same result as 600.
    QTest::newRow("37.9375 stays in row 37.5") << 607 << 480 << 56;
    QTest::newRow("38.0 row") << 608 << 480 << 54;
    // Readings beyond the table's far edge resolve to 75 rather than -1, the same as the largest
    // 16-bit raw.
    QTest::newRow("above table clamps") << 800 << 700 << 75;
    QTest::newRow("largest raw") << 0xFFFF << 0xFFFF << 75;
    QTest::newRow("wet equals dry") << 600 << 600 << 100;
    QTest::newRow("zero") << 0 << 0 << -1;
}

void TestTelemetry::lookupHumidity()
{
    QFETCH(int, dry);
    QFETCH(int, wet);
    QFETCH(int, expected);
    QCOMPARE(LookupHumidity(dry, wet), expected);
}

void TestTelemetry::scaling_data()
{
    QTest::addColumn<int>("raw");
    QTest::addColumn<int>("tenths");
    // Pairs are raw sixteenths and expected tenths: 600 gives 375, and 0xFFFF gives 40959, the
    // 4095.9 shown as the largest panel value.
    const int table[][2] = {{0, 0}, {1, 0}, {2, 1}, {4, 2}, {8, 5}, {600, 375}, {601, 375},
                            {602, 376}, {603, 377}, {604, 377}, {606, 379}, {0xFFFF, 40959}};
    for (const auto &row : table)
        QTest::newRow(qPrintable(QString::number(row[0]))) << row[0] << row[1];
}

void TestTelemetry::scaling()
{
    QFETCH(int, raw);
    QFETCH(int, tenths);
    QCOMPARE(ScaleToTenths(static_cast<unsigned>(raw)), tenths);
}

void TestTelemetry::outputsText_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<QString>("text");
    // Bit i of the mask shows as digit i+1 in position i, and a clear bit shows as '_'; 0x0B has
    // bits 0, 1 and 3, hence 12_4____.
    QTest::newRow("none") << 0 << "________";
    QTest::newRow("0x0B") << 0x0B << "12_4____";
    QTest::newRow("all") << 0xFF << "12345678";
    QTest::newRow("0x80") << 0x80 << "_______8";
    QTest::newRow("0x01") << 0x01 << "1_______";
}

void TestTelemetry::outputsText()
{
    QFETCH(int, mask);
    QFETCH(QString, text);
    QCOMPARE(OutputsText(static_cast<std::uint8_t>(mask)), text);
}

void TestTelemetry::decodeAndPanels_data()
{
    QTest::addColumn<TelemetryFrame>("frame");
    QTest::addColumn<bool>("russian");
    QTest::addColumn<QString>("panel1");
    QTest::addColumn<QString>("panel2");
    QTest::addColumn<QString>("panel3");
    // An all-zero frame still decodes, but its humidity has no table cell, so the third panel ends
    // in -1.
    QTest::newRow("zeros") << TelemetryFrame{} << true << "0°C" << "0°C" << "0°C  -1";
    // The regional format changes only the decimal sign, and a whole 38.0 drops its fraction, as
    // the general format does.
    QTest::newRow("37.5 russian") << MakeFrame(0, 600, 608, 466) << true << "37,5°C" << "38°C" << "29,1°C  52";
    QTest::newRow("37.5 english") << MakeFrame(0, 600, 608, 466) << false << "37.5°C" << "38°C" << "29.1°C  52";
    // 0xFFFF scales to 4095.9 and 2 to 0.1; with a wet reading that low, the humidity lookup gives
    // -1.
    QTest::newRow("largest") << MakeFrame(0, 0xFFFF, 1, 2) << true << "4095,9°C" << "0°C" << "0,1°C  -1";
}

void TestTelemetry::decodeAndPanels()
{
    QFETCH(TelemetryFrame, frame);
    QFETCH(bool, russian);
    const auto reading = DecodeFrame(frame);
    QVERIFY(reading);
    const PanelTexts texts = MakePanelTexts(*reading, russian ? RegionalFormat::russian() : RegionalFormat::english());
    QTEST(texts.panel1, "panel1");
    QTEST(texts.panel2, "panel2");
    QTEST(texts.panel3, "panel3");
}

// The panels' numbers are made from integers; they must read exactly as the
// general floating-point form of tenths / 10 would, over the whole int range.
void TestTelemetry::generalTenthsAsFloatingFormat()
{
    auto floating = [](int tenths, QChar point) {
        return QString::number(tenths / 10.0, 'g', 15).replace(QLatin1Char('.'), point);
    };
    QList<int> values;
    for (int t = -2000; t <= 70000; ++t)
        values << t;
    // The int extremes and the nine- and ten-digit values cover signs and lengths that the dense
    // run from -2000 to 70000 never reaches.
    values << std::numeric_limits<int>::min() << std::numeric_limits<int>::min() + 1
           << std::numeric_limits<int>::max() << std::numeric_limits<int>::max() - 5 << 999999999 << -1000000001;
    for (const QChar point : {QChar(u','), QChar(u'.')}) {
        for (const int t : values) {
            if (FormatGeneralTenths(t, point) != floating(t, point))
                QFAIL(qPrintable(QStringLiteral("%1: %2, expected %3")
                                     .arg(t)
                                     .arg(FormatGeneralTenths(t, point), floating(t, point))));
        }
    }
}

void TestTelemetry::badChecksumIsRefused()
{
    TelemetryFrame frame = MakeFrame(0x0B, 600, 600, 480);
    QVERIFY(DecodeFrame(frame));
    for (int bit = 0; bit < 8; ++bit) {
        TelemetryFrame bad = frame;
        // Byte 7 carries the checksum, so flipping any single bit there must make DecodeFrame
        // refuse the frame.
        bad[7] ^= static_cast<std::uint8_t>(1u << bit);
        QVERIFY(!DecodeFrame(bad));
    }
}

void TestTelemetry::legend()
{
    const QString legend = OutputLegendText();
    // Eight legend lines joined by CR LF give seven separators, with none trailing.
    QCOMPARE(legend.count(QStringLiteral("\r\n")), 7);
    QVERIFY(legend.startsWith(QStringLiteral("1 - Звуковая сигнализация\r\n2 - Включение вывода НАГРЕВ")));
    QVERIFY(legend.endsWith(QStringLiteral("8 - Включение вывода аварийного реле")));
}

void TestTelemetry::testFrameRanges_data()
{
    QTest::addColumn<bool>("tall");
    QTest::newRow("incumon") << false;
    QTest::newRow("incumon-tall") << true;
}

// The generator draws bytes in the order 0, 2, 1, 4, 3, 5 within each edition's
// ranges and always yields a frame that passes.
void TestTelemetry::testFrameRanges()
{
    QFETCH(bool, tall);
    const Edition &edition = tall ? Edition::tall() : Edition::wide();
    QList<QPair<int, int>> asked;
    int turn = 0;
    const TelemetryFrame frame = MakeTestFrame(edition, [&](int low, int high) {
        asked.append({low, high});
        // Alternating answers put byte values at both ends of the ranges, and the recorded pairs
        // show which range was asked for and in what order.
        return (turn++ % 2) ? high : low;
    });
    const int order[] = {0, 2, 1, 4, 3, 5};
    QCOMPARE(asked.size(), 6);
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(asked[i].first, edition.testFrame[order[i]].low);
        QCOMPARE(asked[i].second, edition.testFrame[order[i]].high);
    }
    QVERIFY(FrameChecksumOk(frame));
    // Byte 6 is expected to be 2 whatever values were drawn.
    QCOMPARE(int(frame[6]), 2);
    if (tall)
        QCOMPARE(int(frame[0]), 101);
}

void TestTelemetry::assembly_data()
{
    QTest::addColumn<QList<int>>("deliveries");   // sizes; -1 means a reset (silence or Start/Stop)
    QTest::addColumn<QList<int>>("fills");        // FrameFill after each step
    QTest::addColumn<QList<int>>("frames");       // steps after which a frame was completed
    QTest::addColumn<QList<int>>("frameFirstByte"); // first byte of each completed frame
    QTest::newRow("3+3+2") << QList<int>{3, 3, 2} << QList<int>{3, 6, 0} << QList<int>{2} << QList<int>{0};
    QTest::newRow("8") << QList<int>{8} << QList<int>{0} << QList<int>{0} << QList<int>{0};
    // A frame is 8 bytes; a delivery that completes one discards its surplus, so the second 8
    // never form a frame and the next 3 bytes start fresh.
    QTest::newRow("16: second frame dropped") << QList<int>{16, 3} << QList<int>{0, 3} << QList<int>{0} << QList<int>{0};
    // Bytes 0 to 5 arrive first, then 6 and 7 complete the frame and 8 to 10 are dropped, so the
    // next delivery's frame begins with byte 11.
    QTest::newRow("6 then 5") << QList<int>{6, 5, 8} << QList<int>{6, 0, 0} << QList<int>{1, 2} << QList<int>{0, 11};
    // reset drops the 5 partial bytes, so the completed frame starts at byte 5, the first byte
    // sent after the reset.
    QTest::newRow("partial then silence") << QList<int>{5, -1, 8} << QList<int>{5, 0, 0} << QList<int>{2} << QList<int>{5};
    QTest::newRow("big burst") << QList<int>{1000} << QList<int>{0} << QList<int>{0} << QList<int>{0};
}

void TestTelemetry::assembly()
{
    QFETCH(QList<int>, deliveries);
    QFETCH(QList<int>, fills);
    QFETCH(QList<int>, frames);
    QFETCH(QList<int>, frameFirstByte);
    FrameAssembler assembler;
    int next = 0; // bytes carry a running counter so a test can tell which were kept
    QList<int> completed;
    QList<int> firstBytes;
    for (int step = 0; step < deliveries.size(); ++step) {
        if (deliveries[step] < 0) {
            assembler.reset();
        } else {
            QByteArray bytes;
            for (int i = 0; i < deliveries[step]; ++i)
                bytes.append(static_cast<char>(next++));
            // deliver reports whether this delivery completed a frame, and buffer() is read at
            // once so that the recorded first byte belongs to that frame.
            if (assembler.deliver(bytes)) {
                completed.append(step);
                firstBytes.append(assembler.buffer()[0]);
            }
        }
        QCOMPARE(assembler.fill(), fills[step]);
    }
    QCOMPARE(completed, frames);
    QCOMPARE(firstBytes, frameFirstByte);
}

// Runs the slots without constructing an application object.
QTEST_APPLESS_MAIN(TestTelemetry)
#include "tst_telemetry.moc"
