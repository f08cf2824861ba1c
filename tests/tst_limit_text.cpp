/*
 * Checks the text rules behind six alarm limit edits without any widgets: key filters for
 * temperature and humidity typing, completing and range-checking text when an edit is left,
 * reading text as tenths or integers, applying six texts to AlarmLimits, and formatting limits
 * back to text. EditModel replays key presses through a filter and applies the result the way a
 * line edit would, so each filter's effect can be compared as plain text. Each data slot fills a
 * table that QtTest feeds, row by row, to the slot of the same name, which fetches the columns by
 * those names.
 */
#include "core/app_error.h"
#include "core/limit_text.h"

#include <QtTest>

// Text rules of the six limit edits, without widgets.
class TestLimitText : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls each *_data slot first and then runs the matching test slot once for every row
    // it added.
    void temperatureTyping_data();
    void temperatureTyping();
    void humidityTyping_data();
    void humidityTyping();
    void temperatureExit_data();
    void temperatureExit();
    void humidityExit_data();
    void humidityExit();
    void readTemperature_data();
    void readTemperature();
    void readInteger_data();
    void readInteger();
    void partialUpdateStopsAtFirstUnreadable();
    void formatForStartUp_data();
    void formatForStartUp();
    void formatReadsBack();
};

namespace {

// A single-line edit as the filters see it: text, caret and selection.
struct EditModel
{
    QString text;
    // caret is the insertion index; a selection exists only while selLength is above zero, and it
    // starts at selStart.
    int caret = 0;
    int selStart = 0;
    int selLength = 0;

    // Types the characters of keys one by one through filter; '\b' is backspace.
    template <typename Filter>
    void type(const QString &keys, Filter filter)
    {
        for (QChar key : keys) {
            // The filter sees the key, the current text and whether a selection exists. An empty
            // result drops the key, and a returned character may differ from the key, as when a
            // full stop comes back as a comma.
            const std::optional<QChar> c = filter(key, text, selLength > 0);
            if (!c)
                continue;
            // A selection is removed before anything else, so a passed backspace only deletes the
            // selection and any other character replaces it at selStart.
            if (selLength > 0) {
                text.remove(selStart, selLength);
                caret = selStart;
                selLength = 0;
                if (*c == KeyBackspace)
                    continue;
            } else if (*c == KeyBackspace) {
                // Backspace at caret 0 deletes nothing.
                if (caret > 0)
                    text.remove(--caret, 1);
                continue;
            }
            // Advancing the caret after each insert keeps typed keys in their order.
            text.insert(caret++, *c);
        }
    }
};

} // namespace

void TestLimitText::temperatureTyping_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("expected");
    QTest::newRow("full stop becomes comma") << "" << 0 << 0 << 0 << "37.5" << "37,5";
    QTest::newRow("letter and minus refused") << "" << 0 << 0 << 0 << "a3-8x" << "38";
    QTest::newRow("blank refused") << "" << 0 << 0 << 0 << "3 8" << "38";
    QTest::newRow("second decimal refused") << "" << 0 << 0 << 0 << "38,55" << "38,5";
    QTest::newRow("two commas get through") << "" << 0 << 0 << 0 << "3,," << "3,,";
    // With "39,0" and no selection, digits, comma and full stop are all refused wherever the caret
    // is. Backspace still passes, and after it "39," takes a '5'.
    QTest::newRow("39,0 refuses digits") << "39,0" << 4 << 0 << 0 << "5" << "39,0";
    QTest::newRow("39,0 refuses comma and stop") << "39,0" << 4 << 0 << 0 << ",." << "39,0";
    QTest::newRow("39,0 refuses with caret at start") << "39,0" << 0 << 0 << 0 << "1" << "39,0";
    QTest::newRow("39,0 backspace works") << "39,0" << 4 << 0 << 0 << "\b" << "39,";
    QTest::newRow("backspace then digit") << "39,0" << 4 << 0 << 0 << "\b5" << "39,5";
    // The selection covers the '9' at index 1. Because a selection exists, the filter passes '8',
    // and the model swaps it in to give "38,0".
    QTest::newRow("selected 9 overtyped by 8") << "39,0" << 4 << 1 << 1 << "8" << "38,0";
    QTest::newRow("selection overtyped by letter is refused") << "39,0" << 4 << 1 << 1 << "x" << "39,0";
    // The whole text is selected, so '3' replaces it and the remaining keys are typed after it
    // with no selection.
    QTest::newRow("38,5 over selected 39,0") << "39,0" << 4 << 0 << 4 << "38,5" << "38,5";
}

void TestLimitText::temperatureTyping()
{
    QFETCH(QString, initial);
    QFETCH(int, caret);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    EditModel edit{initial, caret, selStart, selLength};
    edit.type(keys, FilterTemperatureKey);
    QCOMPARE(edit.text, expected);
}

void TestLimitText::humidityTyping_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("expected");
    QTest::newRow("digits only") << "" << "8a.5,-" << "85";
    QTest::newRow("backspace") << "85" << "\b\b4" << "4";
    // The humidity filter takes no account of the text, so "9,0" plus '1' is kept as typed.
    QTest::newRow("no decimal rule") << "9,0" << "1" << "9,01";
}

void TestLimitText::humidityTyping()
{
    QFETCH(QString, initial);
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    // The caret starts at the end of the text and no selection is set. The lambda drops the text
    // and selection because FilterHumidityKey looks only at the key.
    EditModel edit{initial, int(initial.size())};
    edit.type(keys, [](QChar c, const QString &, bool) { return FilterHumidityKey(c); });
    QCOMPARE(edit.text, expected);
}

void TestLimitText::temperatureExit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("completed");
    QTest::addColumn<QString>("message");   // empty: in range
    // fails marks rows where CheckCompletedTemperature throws AppError instead of returning a
    // message.
    QTest::addColumn<bool>("fails");
    QTest::newRow("empty") << "" << "0,0" << "" << false;
    QTest::newRow("lone comma") << "," << "0,0" << "" << false;
    QTest::newRow("leading comma") << ",5" << "0,5" << "" << false;
    QTest::newRow("no comma") << "38" << "38,0" << "" << false;
    QTest::newRow("complete") << "37,5" << "37,5" << "" << false;
    QTest::newRow("50,0 is the top") << "50,0" << "50,0" << "" << false;
    QTest::newRow("50,1 too high") << "50,1" << "50,1" << "Не в диапазоне (0..50.0)  \"50,1\"" << false;
    // The range message quotes the completed text "60,0", not the typed "60".
    QTest::newRow("60 completed first") << "60" << "60,0" << "Не в диапазоне (0..50.0)  \"60,0\"" << false;
    // A negative value can only arrive by pasting, since the filter refuses minus, and the range
    // check lets it through.
    QTest::newRow("pasted negative passes") << "-5" << "-5,0" << "" << false;
    QTest::newRow("3,, not a number") << "3,," << "3,," << "" << true;
    QTest::newRow("3,85 not a number") << "3,85" << "3,85" << "" << true;
    QTest::newRow("38, not a number") << "38," << "38," << "" << true;
    // Completion still appends ",0", and the check then throws because the number does not fit.
    QTest::newRow("beyond 32 bits") << "99999999999" << "99999999999,0" << "" << true;
}

void TestLimitText::temperatureExit()
{
    QFETCH(QString, text);
    QFETCH(QString, completed);
    QFETCH(QString, message);
    QFETCH(bool, fails);
    QCOMPARE(CompleteTemperatureText(text), completed);
    if (fails) {
        try {
            CheckCompletedTemperature(completed);
            QFAIL("no error reported");
        } catch (const AppError &error) {
            // The user must be able to tell which text was refused.
            QString shortened = completed;
            shortened.remove(shortened.size() - 2, 1);
            // Any message that holds the shortened text between double quotes is accepted.
            QVERIFY2(error.message().contains(QLatin1Char('"') + shortened + QLatin1Char('"')),
                     qPrintable(error.message()));
        }
        return;
    }
    // No returned message means in range; value_or maps it to the empty string used in the message
    // column.
    QCOMPARE(CheckCompletedTemperature(completed).value_or(QString()), message);
}

void TestLimitText::humidityExit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("100") << "100" << "Не в диапазоне (0..99)  \"100\"";
    QTest::newRow("12345") << "12345" << "Не в диапазоне (0..99)  \"12345\"";
    QTest::newRow("99") << "99" << "";
    QTest::newRow("0") << "0" << "";
    QTest::newRow("empty is ignored") << "" << "";
    // Text that cannot be read as an integer gives no message at all, whether too long, empty or
    // holding a comma.
    QTest::newRow("too long is ignored") << "99999999999" << "";
    QTest::newRow("pasted text is ignored") << "9,5" << "";
}

void TestLimitText::humidityExit()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    QCOMPARE(CheckHumidityText(text).value_or(QString()), message);
    // The replacement texts are compared on every row: "50" for humidity and "0,0" for
    // temperature.
    QCOMPARE(HumidityReplacement, QStringLiteral("50"));
    QCOMPARE(TemperatureReplacement, QStringLiteral("0,0"));
}

void TestLimitText::readTemperature_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<int>("tenths");
    QTest::newRow("37,5") << "37,5" << true << 375;
    // Extra decimals round down toward negative infinity: 3,85 gives 38, and -0,05 gives -1. "38,"
    // reads as 380 here although the completion check refuses it.
    QTest::newRow("3,85 rounds down") << "3,85" << true << 38;
    QTest::newRow("38,") << "38," << true << 380;
    QTest::newRow(",5") << ",5" << true << 5;
    QTest::newRow("lone comma") << "," << true << 0;
    QTest::newRow("3") << "3" << true << 30;
    // 0,7 must give exactly 7 and 2,3 exactly 23, with no floating-point loss down to 6 or 22.
    QTest::newRow("0,7 exact") << "0,7" << true << 7;
    QTest::newRow("2,3 exact") << "2,3" << true << 23;
    QTest::newRow("4,35") << "4,35" << true << 43;
    QTest::newRow("blanks and sign") << "  +38,5  " << true << 385;
    QTest::newRow("negative exact") << "-5" << true << -50;
    QTest::newRow("negative rounds down") << "-0,05" << true << -1;
    QTest::newRow("negative zero") << "-0,0" << true << 0;
    QTest::newRow("exponent") << "3,75e1" << true << 375;
    QTest::newRow("negative exponent") << "1E-1" << true << 1;
    QTest::newRow("many decimals") << "1,99999999999999999999" << true << 19;
    // The result must fit an int in tenths: 214748364,7 is the largest and 214748364,8 overflows.
    QTest::newRow("largest") << "214748364,7" << true << 2147483647;
    QTest::newRow("smallest") << "-214748364,8" << true << -2147483647 - 1;
    QTest::newRow("overflow") << "214748364,8" << false << 0;
    QTest::newRow("huge exponent") << "1e99999999999" << false << 0;
    // Only a comma is taken as the decimal separator.
    QTest::newRow("full stop") << "38.5" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("sign alone") << "-" << false << 0;
    QTest::newRow("exponent without digits") << "1e" << false << 0;
    QTest::newRow("two commas") << "3,," << false << 0;
    QTest::newRow("inner blank") << "3 8" << false << 0;
    QTest::newRow("letters") << "abc" << false << 0;
}

void TestLimitText::readTemperature()
{
    QFETCH(QString, text);
    QFETCH(bool, readable);
    QFETCH(int, tenths);
    const std::optional<int> value = ReadTemperatureTenths(text);
    QCOMPARE(value.has_value(), readable);
    if (readable)
        QCOMPARE(*value, tenths);
}

void TestLimitText::readInteger_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<int>("value");
    QTest::newRow("90") << "90" << true << 90;
    QTest::newRow("signed") << "-7" << true << -7;
    QTest::newRow("blanks") << " 80 " << true << 80;
    QTest::newRow("max") << "2147483647" << true << 2147483647;
    QTest::newRow("min") << "-2147483648" << true << -2147483647 - 1;
    QTest::newRow("too big") << "2147483648" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("comma") << "9,5" << false << 0;
    // Group separators are not accepted, so "1,000" fails like "9,5".
    QTest::newRow("grouping is not a number") << "1,000" << false << 0;
    // Only ASCII digits count.
    QTest::newRow("non-ASCII digits") << QString::fromUtf8("٣") << false << 0;
}

void TestLimitText::readInteger()
{
    QFETCH(QString, text);
    QFETCH(bool, readable);
    QFETCH(int, value);
    const std::optional<int> read = ReadLimitInteger(text);
    QCOMPARE(read.has_value(), readable);
    if (readable)
        QCOMPARE(*read, value);
}

void TestLimitText::partialUpdateStopsAtFirstUnreadable()
{
    // The six fields follow the order of the six texts: four temperatures in tenths, then two
    // humidity integers.
    const AlarmLimits before{390, 350, 391, 351, 90, 30};

    AlarmLimits limits = before;
    // The return value counts the texts applied before the first unreadable one.
    QCOMPARE(ApplyLimitTexts({"38,0", "36,5", "38,5", "34,0", "80", "40"}, limits), 6);
    QCOMPARE(limits, (AlarmLimits{380, 365, 385, 340, 80, 40}));

    // EditT1L empty: T1_HI still follows its edit, everything after keeps its value.
    limits = before;
    // The empty second text stops the update at 1, so only the first field changes.
    QCOMPARE(ApplyLimitTexts({"38,0", "", "38,5", "34,0", "80", "40"}, limits), 1);
    QCOMPARE(limits, (AlarmLimits{380, 350, 391, 351, 90, 30}));

    // A humidity text with a comma is not an integer.
    limits = before;
    // The fifth text "8,0" is not an integer, so 4 are applied and both humidity fields keep their
    // old values.
    QCOMPARE(ApplyLimitTexts({"38,0", "36,5", "38,5", "34,0", "8,0", "40"}, limits), 4);
    QCOMPARE(limits, (AlarmLimits{380, 365, 385, 340, 90, 30}));
}

void TestLimitText::formatForStartUp_data()
{
    QTest::addColumn<int>("tenths");
    QTest::addColumn<QString>("text");
    QTest::newRow("390") << 390 << "39,0";
    QTest::newRow("395") << 395 << "39,5";
    // The integer part is padded to at least two digits, with the sign before the padding: 55
    // gives "05,5" and -5 gives "-00,5".
    QTest::newRow("55") << 55 << "05,5";
    QTest::newRow("0") << 0 << "00,0";
    QTest::newRow("-50") << -50 << "-05,0";
    QTest::newRow("-5") << -5 << "-00,5";
    QTest::newRow("1234") << 1234 << "123,4";
    // The smallest int must format without overflow when it is negated.
    QTest::newRow("min") << -2147483647 - 1 << "-214748364,8";
}

void TestLimitText::formatForStartUp()
{
    QFETCH(int, tenths);
    QFETCH(QString, text);
    QCOMPARE(FormatTemperatureLimit(tenths), text);
}

void TestLimitText::formatReadsBack()
{
    // Every value from -1000 to 1000 must read back unchanged. value_or(v + 1) makes an unreadable
    // result fail the comparison.
    for (int v = -1000; v <= 1000; ++v)
        QCOMPARE(ReadTemperatureTenths(FormatTemperatureLimit(v)).value_or(v + 1), v);
    // Humidity is formatted as a plain integer with no padding, keeping any minus sign.
    QCOMPARE(FormatHumidityLimit(90), QStringLiteral("90"));
    QCOMPARE(FormatHumidityLimit(-3), QStringLiteral("-3"));
}

// Runs the tests without creating a GUI application; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestLimitText)
#include "tst_limit_text.moc"
