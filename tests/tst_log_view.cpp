/*
 * Drives a LogView widget bound to a RecordLog of text lines through simulated keys, mouse clicks,
 * clipboard and input method events, and checks the lines, caret and selection that result. init
 * gives each test a fresh log and view; makeView fills the log, attaches it, shows the window and
 * gives it focus before anything is sent. Some tests change the log directly to check that the
 * view follows changes it did not make. Several compare the window as shown on screen with a fresh
 * paint, to catch scrolling that leaves old pixels behind. The last tests use lines of 10 KB to 10
 * MB to check painting, click mapping and editing far into a line.
 */
#include "core/record_log.h"
#include "ui/log_view.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QMenu>
#include <QScrollBar>
#include <QtTest>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

#ifdef Q_OS_WIN
// The break that selected and copied text puts between lines; expected strings are built from it,
// so they hold on each platform.
const QString kBreak = QStringLiteral("\r\n");
#else
const QString kBreak = QStringLiteral("\n");
#endif

// Reads the lines back one by one through the log's own accessors, so comparisons see exactly what
// the log holds.
QStringList linesOf(const RecordLog &log)
{
    QStringList lines;
    for (int i = 0; i < log.count(); ++i)
        lines.append(log.line(i));
    return lines;
}

// Puts exactly these lines into the log (a trailing empty line included) and
// clears the changed mark, as loading a file does.
void fill(RecordLog &log, const QStringList &lines)
{
    log.replaceLines(0, log.count(), lines);
    log.setModified(false);
}

// Sends one key press carrying text, as a keyboard layout for any script does.
void typeText(QWidget *widget, const QString &text)
{
    // Key_unknown with only a text makes each press carry its character as text, the way letters
    // outside Latin arrive from a keyboard layout.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

} // namespace

// Each slot ending in _data feeds the slot of the same name; init and cleanup run around every
// test slot.
class TestLogView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void typingIntoEmptyLogCreatesLine();
    void typingCyrillic();
    void editKeys_data();
    void editKeys();
    void typingReplacesSelectionAcrossLines();
    void copyPasteRoundTrip();
    void pasteSplitsLineBreaks_data();
    void pasteSplitsLineBreaks();
    void cutRemovesAndCopies();
    void selectAllAndDeleteEmpties();
    void contextMenu();
    void mouseClickShiftClickDoubleClick();
    void arrowKeysKeepColumnAcrossShortLines();
    void caretFollowsChangesFromElsewhere();
    void resetPutsCaretAtStart();
    void followsAppendsAtEnd();
    void staysWhenScrolledUp();
    void scrolledPictureMatchesFreshPaint();
    void appendsLeaveSettledBarsAlone();
    void readOnlyRefusesEdits();
    void inputMethodCommitIsInserted();
    void fontSetsLineHeight();
    void longLinesPaintAndMapClicks_data();
    void longLinesPaintAndMapClicks();
    void editAtTheFarEndOfALongLine();

private:
    // A shown view on its own log, sized so that a few lines fit.
    void makeView(const QStringList &lines, QSize size = QSize(400, 200));

    // Made fresh for each test in init; the view only points at the log through setLog.
    std::unique_ptr<RecordLog> m_log;
    std::unique_ptr<LogView> m_view;
};

void TestLogView::init()
{
    m_log = std::make_unique<RecordLog>();
    m_view = std::make_unique<LogView>();
}

void TestLogView::cleanup()
{
    // The view goes first because it holds a pointer to the log, which must outlive it.
    m_view.reset();
    m_log.reset();
}

void TestLogView::makeView(const QStringList &lines, QSize size)
{
    fill(*m_log, lines);
    m_view->setLog(m_log.get());
    m_view->resize(size);
    m_view->show();
    // Painting, window grabs and focus need the window on screen, so everything after waits for
    // it.
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    // Keys sent by the tests go to the focused widget, so the view must have focus.
    m_view->setFocus();
}

void TestLogView::typingIntoEmptyLogCreatesLine()
{
    // An empty list leaves a log of zero lines, not one empty line.
    makeView({});
    QCOMPARE(m_log->count(), 0);
    QVERIFY(!m_log->isModified());

    // Typing into a log with no lines creates the first one; the caret ends after the 7 typed
    // characters.
    QTest::keyClicks(m_view.get(), "T1=37.5");
    QCOMPARE(linesOf(*m_log), QStringList{"T1=37.5"});
    QCOMPARE(m_view->caretColumn(), 7);
    QVERIFY(m_log->isModified());
}

void TestLogView::typingCyrillic()
{
    makeView({"ab"});
    // Caret between 'a' and 'b'; the six Cyrillic letters go in there, leaving the caret at 1 + 6
    // = 7.
    m_view->setCaret(0, 1);
    typeText(m_view.get(), QStringLiteral("Привет"));
    QCOMPARE(m_log->line(0), QStringLiteral("aПриветb"));
    QCOMPARE(m_view->caretColumn(), 7);
}

void TestLogView::editKeys_data()
{
    // Each row gives the lines before, the caret position, one key, then the lines and caret
    // expected after it.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("caretLine");
    QTest::addColumn<int>("caretColumn");

    QTest::newRow("enter splits") << QStringList{"abcdef", "x"} << 0 << 3 << int(Qt::Key_Return)
                                  << QStringList{"abc", "def", "x"} << 1 << 0;
    QTest::newRow("enter at the end adds a line") << QStringList{"abc"} << 0 << 3 << int(Qt::Key_Enter)
                                                  << QStringList{"abc", ""} << 1 << 0;
    // Joining puts the caret where the two lines met, after the 3 characters of the first.
    QTest::newRow("backspace at line start joins") << QStringList{"abc", "def"} << 1 << 0 << int(Qt::Key_Backspace)
                                                   << QStringList{"abcdef"} << 0 << 3;
    QTest::newRow("delete at line end joins") << QStringList{"abc", "def", "g"} << 0 << 3 << int(Qt::Key_Delete)
                                              << QStringList{"abcdef", "g"} << 0 << 3;
    QTest::newRow("backspace inside a line") << QStringList{"abc"} << 0 << 2 << int(Qt::Key_Backspace)
                                             << QStringList{"ac"} << 0 << 1;
    QTest::newRow("delete inside a line") << QStringList{"abc"} << 0 << 1 << int(Qt::Key_Delete)
                                          << QStringList{"ac"} << 0 << 1;
    // Removing the only character leaves no lines at all rather than one empty line.
    QTest::newRow("backspace of the last character empties the log")
        << QStringList{"a"} << 0 << 1 << int(Qt::Key_Backspace) << QStringList{} << 0 << 0;
    // Backspace on an empty last line removes that line and moves to the end of the line above.
    QTest::newRow("backspace of an empty last line") << QStringList{"abc", ""} << 1 << 0 << int(Qt::Key_Backspace)
                                                     << QStringList{"abc"} << 0 << 3;
}

void TestLogView::editKeys()
{
    QFETCH(QStringList, before);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(int, key);
    QFETCH(QStringList, after);
    QFETCH(int, caretLine);
    QFETCH(int, caretColumn);

    makeView(before);
    m_view->setCaret(line, column);
    // The key is stored as an int in the table and cast back here.
    QTest::keyClick(m_view.get(), Qt::Key(key));
    QCOMPARE(linesOf(*m_log), after);
    QCOMPARE(m_view->caretLine(), caretLine);
    QCOMPARE(m_view->caretColumn(), caretColumn);
    // Every row edits, so every row must set the changed mark.
    QVERIFY(m_log->isModified());
}

void TestLogView::typingReplacesSelectionAcrossLines()
{
    makeView({"one", "two", "three"});
    m_view->setCaret(0, 1);
    // Shift+Down moves from (0,1) to (1,1) and Shift+Right to (1,2): the selection runs from 'ne'
    // through the break to 'tw'.
    QTest::keyClick(m_view.get(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(m_view.get(), Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(m_view->selectedText(), "ne" + kBreak + "tw");

    QTest::keyClicks(m_view.get(), "X");
    // The typed X replaces the whole selection: 'o' before it, 'o' from the rest of 'two' after
    // it, 'three' untouched; the caret lands after X at column 2.
    QCOMPARE(linesOf(*m_log), (QStringList{"oXo", "three"}));
    QVERIFY(!m_view->hasSelection());
    QCOMPARE(m_view->caretLine(), 0);
    QCOMPARE(m_view->caretColumn(), 2);

    // Backspace and Delete remove a selection and nothing more.
    QTest::keyClick(m_view.get(), Qt::Key_End, Qt::ShiftModifier);
    // Shift+End selected only the closing 'o'; Backspace removes that and keeps the X before it.
    QTest::keyClick(m_view.get(), Qt::Key_Backspace);
    QCOMPARE(linesOf(*m_log), (QStringList{"oX", "three"}));
}

void TestLogView::copyPasteRoundTrip()
{
    makeView({"alpha", "beta", "gamma"});
    m_view->setCaret(0, 2);
    // The call with true keeps the earlier point as the anchor, so the selection runs from (0,2)
    // to (2,3).
    m_view->setCaret(2, 3, true);
    QTest::keyClick(m_view.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), "pha" + kBreak + "beta" + kBreak + "gam");
    QVERIFY(!m_log->isModified()); // copying is no edit

    // Ctrl+End goes to the end of the last line, so the paste lands after 'gamma'.
    QTest::keyClick(m_view.get(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(m_view->caretLine(), 2);
    QTest::keyClick(m_view.get(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(linesOf(*m_log), (QStringList{"alpha", "beta", "gammapha", "beta", "gam"}));
    QCOMPARE(m_view->caretLine(), 4);
    QCOMPARE(m_view->caretColumn(), 3);
    QVERIFY(m_log->isModified());
}

void TestLogView::pasteSplitsLineBreaks_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("caretLine");
    QTest::addColumn<int>("caretColumn");

    // Each row pastes between 'a' and 'b'; CR LF, a lone LF and a lone CR each count as one break.
    QTest::newRow("CR LF") << "1\r\n2\r\n3" << QStringList{"a1", "2", "3b"} << 2 << 1;
    QTest::newRow("LF") << "1\n2\n3" << QStringList{"a1", "2", "3b"} << 2 << 1;
    QTest::newRow("CR") << "1\r2\r3" << QStringList{"a1", "2", "3b"} << 2 << 1;
    // CR LF followed by LF is two breaks, which gives an empty middle line.
    QTest::newRow("mixed, blank line") << "1\r\n\n3" << QStringList{"a1", "", "3b"} << 2 << 1;
    // A closing break splits 'ab', leaving the caret at the start of the new line, before 'b'.
    QTest::newRow("trailing break") << "1\r\n" << QStringList{"a1", "b"} << 1 << 0;
    QTest::newRow("one line") << "xyz" << QStringList{"axyzb"} << 0 << 4;
}

void TestLogView::pasteSplitsLineBreaks()
{
    QFETCH(QString, clip);
    QFETCH(QStringList, after);
    QFETCH(int, caretLine);
    QFETCH(int, caretColumn);

    makeView({"ab"});
    m_view->setCaret(0, 1);
    QGuiApplication::clipboard()->setText(clip);
    // paste() is called directly, so the result does not depend on a key binding.
    m_view->paste();
    QCOMPARE(linesOf(*m_log), after);
    QCOMPARE(m_view->caretLine(), caretLine);
    QCOMPARE(m_view->caretColumn(), caretColumn);
}

void TestLogView::cutRemovesAndCopies()
{
    makeView({"first", "second", "third"});
    m_view->setCaret(1, 0);
    m_view->setCaret(2, 0, true);
    QTest::keyClick(m_view.get(), Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), "second" + kBreak);
    QCOMPARE(linesOf(*m_log), (QStringList{"first", "third"}));

    // Pasting it back restores the log.
    QTest::keyClick(m_view.get(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(linesOf(*m_log), (QStringList{"first", "second", "third"}));
}

void TestLogView::selectAllAndDeleteEmpties()
{
    QStringList lines;
    // 500 lines, more than fit in the view, so select all must reach lines out of sight.
    for (int i = 0; i < 500; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    makeView(lines);
    QTest::keyClick(m_view.get(), Qt::Key_A, Qt::ControlModifier);
    QVERIFY(m_view->hasSelection());
    QTest::keyClick(m_view.get(), Qt::Key_Delete);
    // Deleting everything leaves zero lines, as backspacing the only character does in editKeys.
    QCOMPARE(m_log->count(), 0);
    QVERIFY(m_log->isModified());
    QCOMPARE(m_view->caretLine(), 0);
    QCOMPARE(m_view->caretColumn(), 0);

    // The emptied view takes typing again.
    QTest::keyClicks(m_view.get(), "z");
    QCOMPARE(linesOf(*m_log), QStringList{"z"});
}

void TestLogView::contextMenu()
{
    makeView({"abc", "def"});
    // Finds an action by its shown caption, or nullptr when none has it.
    auto actionNamed = [](QMenu *menu, const QString &text) -> QAction * {
        for (QAction *action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    };
    // The Russian captions for cut, copy, paste, delete and select all, in that order.
    const QStringList captions{"Вырезать", "Копировать", "Вставить", "Удалить", "Выделить все"};

    // The caller owns the menu returned; unique_ptr deletes it, and each later reset replaces it
    // with a new one.
    std::unique_ptr<QMenu> menu(m_view->createStandardContextMenu());
    for (const QString &caption : captions)
        QVERIFY2(actionNamed(menu.get(), caption), qPrintable(caption));
    // Nothing selected: nothing to cut, copy or delete.
    QVERIFY(!actionNamed(menu.get(), "Вырезать")->isEnabled());
    QVERIFY(!actionNamed(menu.get(), "Копировать")->isEnabled());
    QVERIFY(!actionNamed(menu.get(), "Удалить")->isEnabled());

    actionNamed(menu.get(), "Выделить все")->trigger();
    QCOMPARE(m_view->selectedText(), "abc" + kBreak + "def");

    // A new menu is made after select all, and now delete must be enabled.
    menu.reset(m_view->createStandardContextMenu());
    QVERIFY(actionNamed(menu.get(), "Удалить")->isEnabled());
    actionNamed(menu.get(), "Удалить")->trigger();
    QCOMPARE(m_log->count(), 0);

    // Read-only: paste is disabled even with text waiting on the clipboard.
    m_view->setReadOnly(true);
    QGuiApplication::clipboard()->setText("x");
    menu.reset(m_view->createStandardContextMenu());
    QVERIFY(!actionNamed(menu.get(), "Вставить")->isEnabled());
}

void TestLogView::mouseClickShiftClickDoubleClick()
{
    makeView({"T1=37,5  T2=37,4", "second line", "third"});
    const QFontMetricsF metrics(m_view->font());
    // Rows are taken as the font's line spacing rounded up, starting below a 1-pixel margin;
    // pointAt aims at the middle of a row.
    const int lineHeight = int(std::ceil(metrics.lineSpacing()));
    const QScrollBar *hbar = m_view->horizontalScrollBar();
    QCOMPARE(hbar->value(), 0);
    // The text starts a few pixels in; a point on a column's edge is that column.
    auto pointAt = [&](int line, const QString &text, int column) {
        // The left edge of 'column' plus the 3-pixel text indent; pointAt(1, "second line", 3)
        // lands between 'sec' and 'ond'.
        const qreal x = 3 + metrics.horizontalAdvance(text, column);
        return QPoint(int(std::lround(x)), 1 + line * lineHeight + lineHeight / 2);
    };

    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, pointAt(1, "second line", 3));
    QCOMPARE(m_view->caretLine(), 1);
    QCOMPARE(m_view->caretColumn(), 3);
    QVERIFY(!m_view->hasSelection());

    // Shift+click extends from the caret at (1,3) to (2,2): 'ond line', the break, then 'th'.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::ShiftModifier, pointAt(2, "third", 2));
    QCOMPARE(m_view->selectedText(), "ond line" + kBreak + "th");

    // Clicking below the last line puts the caret on the last line.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 1 + 5 * lineHeight));
    QCOMPARE(m_view->caretLine(), 2);
    QCOMPARE(m_view->caretColumn(), 0);

    // Column 9 of 'second line' is inside 'line', so the double click selects that word.
    QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, pointAt(1, "second line", 9));
    QCOMPARE(m_view->selectedText(), QStringLiteral("line"));
    // Column 4 is between '3' and '7'; the word stops at '=' and ',', so only the digits 37 are
    // selected.
    QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, pointAt(0, "T1=37,5  T2=37,4", 4));
    QCOMPARE(m_view->selectedText(), QStringLiteral("37"));
}

void TestLogView::arrowKeysKeepColumnAcrossShortLines()
{
    makeView({"0123456789", "ab", "0123456789"}, QSize(400, 200));
    // A fixed-width font, so the columns below do not depend on glyph widths.
    m_view->setFont(QFont(QStringLiteral("monospace"), 10));
    m_view->setCaret(0, 8);
    // Down from column 8 to a 2-character line clamps the caret to 2, but the next Down returns to
    // column 8.
    QTest::keyClick(m_view.get(), Qt::Key_Down);
    QCOMPARE(m_view->caretLine(), 1);
    QCOMPARE(m_view->caretColumn(), 2);
    QTest::keyClick(m_view.get(), Qt::Key_Down);
    QCOMPARE(m_view->caretLine(), 2);
    QCOMPARE(m_view->caretColumn(), 8);
    QTest::keyClick(m_view.get(), Qt::Key_Home);
    QCOMPARE(m_view->caretColumn(), 0);
    QTest::keyClick(m_view.get(), Qt::Key_End);
    // End goes past all 10 characters.
    QCOMPARE(m_view->caretColumn(), 10);
    QTest::keyClick(m_view.get(), Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(m_view->caretLine(), 0);
    QCOMPARE(m_view->caretColumn(), 0);
    QTest::keyClick(m_view.get(), Qt::Key_Left); // nothing before the start
    QCOMPARE(m_view->caretColumn(), 0);
    QTest::keyClick(m_view.get(), Qt::Key_End);
    QTest::keyClick(m_view.get(), Qt::Key_Right); // wraps to the next line
    QCOMPARE(m_view->caretLine(), 1);
    QCOMPARE(m_view->caretColumn(), 0);
}

void TestLogView::caretFollowsChangesFromElsewhere()
{
    QStringList lines;
    for (int i = 0; i < 10; ++i)
        lines.append(QStringLiteral("line number %1").arg(i));
    makeView(lines);

    // Lines inserted above move the caret with its text.
    m_view->setCaret(5, 4);
    m_log->replaceLines(0, 0, {"new a", "new b"});
    QCOMPARE(m_view->caretLine(), 7);
    QCOMPARE(m_view->caretColumn(), 4);

    // The store shrinks under the caret: it stays inside the log.
    m_view->setCaret(11, 13);
    m_view->setCaret(11, 14, true);
    m_log->replaceLines(2, 10, {});
    QCOMPARE(m_log->count(), 2);
    QVERIFY(m_view->caretLine() < m_log->count());
    QVERIFY(m_view->caretColumn() <= m_log->lineLength(m_view->caretLine()));
    QVERIFY(m_view->firstVisibleLine() < m_log->count());

    // A shortened caret line clamps the column.
    m_view->setCaret(1, 12);
    m_log->replaceLines(1, 1, {"xy"});
    QCOMPARE(m_view->caretLine(), 1);
    QCOMPARE(m_view->caretColumn(), 2);

    // And the view edits sanely afterwards.
    QTest::keyClicks(m_view.get(), "!");
    QCOMPARE(m_log->line(1), QStringLiteral("xy!"));
}

void TestLogView::resetPutsCaretAtStart()
{
    makeView({"a", "b", "c"});
    m_view->setCaret(2, 1);
    // replaceAll puts the caret back at (0,0) whatever it was before.
    m_log->replaceAll(u"x\r\nyy\r\n");
    QCOMPARE(m_view->caretLine(), 0);
    QCOMPARE(m_view->caretColumn(), 0);
    m_view->setCaret(1, 2);
    // clear does the same and also drops the selection.
    m_log->clear();
    QCOMPARE(m_view->caretLine(), 0);
    QCOMPARE(m_view->caretColumn(), 0);
    QVERIFY(!m_view->hasSelection());
}

void TestLogView::followsAppendsAtEnd()
{
    QStringList lines;
    for (int i = 0; i < 1000; ++i)
        lines.append(QStringLiteral("T1=37,5  T2=37,4  T3=29,1  HM=60  OUT=12_4____  14.12.24 9:05:%1").arg(i));
    makeView(lines);
    const QScrollBar *bar = m_view->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    // scrollToEnd puts the view at the bar's maximum, where it follows new lines.
    m_view->scrollToEnd();
    QCOMPARE(bar->value(), bar->maximum());

    for (int i = 0; i < 5; ++i)
        m_log->append(QStringLiteral("appended %1").arg(i));
    // Each append at the end keeps the bar at its maximum, so the last line stays the bottom one
    // shown.
    QCOMPARE(bar->value(), bar->maximum());
    // The index of the lowest line shown must be the log's last line.
    const int lastShown = m_view->firstVisibleLine() + m_view->visibleLineCount() - 1;
    QCOMPARE(lastShown, m_log->count() - 1);
    // The caret stays on its text.
    QCOMPARE(m_view->caretLine(), 0);

    // A short log that fits is "at the end" from the start and shows each new line.
    m_log->clear();
    for (int i = 0; i < 50; ++i)
        m_log->append(QStringLiteral("x%1").arg(i));
    QCOMPARE(m_view->firstVisibleLine() + m_view->visibleLineCount() - 1, m_log->count() - 1);
}

void TestLogView::staysWhenScrolledUp()
{
    QStringList lines;
    for (int i = 0; i < 1000; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    makeView(lines);
    QScrollBar *bar = m_view->verticalScrollBar();
    m_view->scrollToEnd();
    // 100 lines above the end, the view no longer follows appends.
    bar->setValue(bar->maximum() - 100);
    const int top = m_view->firstVisibleLine();
    for (int i = 0; i < 5; ++i)
        m_log->append(QStringLiteral("appended %1").arg(i));
    QCOMPARE(m_view->firstVisibleLine(), top);
    // The bar counts in lines: its maximum is the line count minus the lines that fit, so appends
    // grow it without moving the top line.
    QCOMPARE(bar->maximum(), m_log->count() - m_view->visibleLineCount());

    // Back at the end, it follows again.
    m_view->scrollToEnd();
    m_log->append(QStringLiteral("last"));
    // One append after scrollToEnd is followed again and keeps the bar at its maximum.
    QCOMPARE(bar->value(), bar->maximum());
}

// Scrolling moves the pixels already on screen and paints only what comes into
// sight; what the window shows must stay what a full paint draws.
// Following a long log, an appended line changes neither bar on screen: they
// are not repainted for it (the scroll area would otherwise lay them out and
// repaint both in full for every line), and the view shows what a fresh paint
// of it shows.
void TestLogView::appendsLeaveSettledBarsAlone()
{
    QStringList lines;
    for (int i = 0; i < 500; ++i)
        lines.append(QStringLiteral("T1=37,5  T2=37,4  T3=29,1  HM=60  OUT=12_4____  14.12.24 9:05:%1").arg(i));
    makeView(lines, QSize(200, 150)); // narrower than a line: both bars are shown
    // Without focus no caret blinks, so the screen grab cannot catch a caret the fresh paint
    // lacks.
    m_view->clearFocus();
    m_view->scrollToEnd();
    QScrollBar *bar = m_view->verticalScrollBar();
    QScrollBar *hbar = m_view->horizontalScrollBar();
    QVERIFY(hbar->isVisible());
    // Lets the bars finish their first paints before counting starts.
    QTest::qWait(50);

    // Counts paint events reaching a bar and passes every event on unchanged.
    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter;
    bar->installEventFilter(&counter);
    hbar->installEventFilter(&counter);
    for (int i = 0; i < 100; ++i) {
        m_log->append(QStringLiteral("T1=37,5  T2=37,4  T3=29,1  HM=60  OUT=12_4____  14.12.24 9:06:%1").arg(i));
        // Events are processed after each append, so any repaint of a bar it schedules is counted.
        QApplication::processEvents();
    }
    QTest::qWait(50);
    QCOMPARE(counter.paints, 0);
    QCOMPARE(bar->value(), bar->maximum());
    // The window as it stands on screen, compared below with the view painted afresh.
    const QImage shown = m_view->screen()->grabWindow(m_view->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown, m_view->grab().toImage().convertToFormat(QImage::Format_RGB32));
}

void TestLogView::scrolledPictureMatchesFreshPaint()
{
    QStringList lines;
    for (int i = 0; i < 300; ++i)
        lines.append(QStringLiteral("T1=37,5  T2=37,4  T3=29,1  HM=60  OUT=12_4____  14.12.24 9:%1").arg(i));
    makeView(lines, QSize(300, 150));
    m_view->clearFocus(); // no blinking caret in either picture
    m_view->setCaret(290, 5);
    // A selection across the rows that move, so scrolled highlight must match too.
    m_view->setCaret(296, 20, true); // a selection crossing the rows that move
    m_view->scrollToEnd();
    QApplication::processEvents();

    QWidget *viewport = m_view->viewport();
    // The window as shown, and the viewport painted afresh.
    auto pictures = [&] {
        QApplication::processEvents();
        // Only the viewport's area of the window is grabbed, so the bars and frame stay out of the
        // comparison.
        const QPoint origin = viewport->mapTo(m_view.get(), QPoint(0, 0));
        const QImage shown = m_view->screen()
                                 ->grabWindow(m_view->winId(), origin.x(), origin.y(), viewport->width(),
                                              viewport->height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        return std::make_pair(shown, viewport->grab().toImage().convertToFormat(QImage::Format_RGB32));
    };
    const auto first = pictures();
    // A grab of a different size means the window cannot be read back here, so the test is skipped
    // rather than failed.
    if (first.first.size() != first.second.size())
        QSKIP("this platform cannot read back the window");
    QCOMPARE(first.first, first.second);
    QScrollBar *bar = m_view->verticalScrollBar();
    QScrollBar *hbar = m_view->horizontalScrollBar();
    // Each step scrolls or edits in a different way; after each, the viewport shown must still
    // equal a fresh paint.
    const std::vector<std::pair<const char *, std::function<void()>>> steps{
        {"appends followed", [&] {
             for (int i = 0; i < 7; ++i) {
                 m_log->append(QStringLiteral("appended_%1 Жж").arg(i));
                 QApplication::processEvents();
             }
         }},
        {"up one line", [&] { bar->setValue(bar->value() - 1); }},
        {"up three lines", [&] { bar->setValue(bar->value() - 3); }},
        {"down two lines", [&] { bar->setValue(bar->value() + 2); }},
        {"page up", [&] { bar->triggerAction(QAbstractSlider::SliderPageStepSub); }},
        {"right 25 px", [&] { hbar->setValue(25); }},
        {"left 10 px", [&] { hbar->setValue(15); }},
        {"append while scrolled up", [&] { m_log->append(QStringLiteral("unseen")); }},
        {"back to the end", [&] { m_view->scrollToEnd(); }},
        {"typing in a line", [&] {
             // Four lines above the end, among the lines appended in the first step.
             m_view->setCaret(m_log->count() - 4, 3);
             QTest::keyClicks(m_view.get(), "xy");
         }},
        {"Enter splits a line", [&] { QTest::keyClick(m_view.get(), Qt::Key_Return); }},
        {"Backspace joins it again", [&] { QTest::keyClick(m_view.get(), Qt::Key_Backspace); }},
        {"selecting by keys", [&] { QTest::keyClick(m_view.get(), Qt::Key_Up, Qt::ShiftModifier); }},
        {"lines removed elsewhere", [&] { m_log->replaceLines(m_log->count() - 6, 2, {}); }},
    };
    for (const auto &step : steps) {
        step.second();
        const auto picture = pictures();
        // The step's name is the failure message, so a mismatch shows which step left stale
        // pixels.
        QVERIFY2(picture.first == picture.second, step.first);
    }
}

void TestLogView::readOnlyRefusesEdits()
{
    makeView({"abc", "def"});
    m_view->setReadOnly(true);
    m_view->setCaret(0, 1);
    QTest::keyClicks(m_view.get(), "xyz");
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    QTest::keyClick(m_view.get(), Qt::Key_Backspace);
    QTest::keyClick(m_view.get(), Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(m_view.get(), Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(linesOf(*m_log), (QStringList{"abc", "def"}));
    QVERIFY(!m_log->isModified());
    // Selecting and copying still work.
    QTest::keyClick(m_view.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("bc"));
}

void TestLogView::inputMethodCommitIsInserted()
{
    makeView({"ab"});
    m_view->setCaret(0, 1);
    QInputMethodEvent preedit(QStringLiteral("жу"), {});
    QApplication::sendEvent(m_view.get(), &preedit);
    QCOMPARE(m_log->line(0), QStringLiteral("ab")); // composing is not yet text
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("жук"));
    QApplication::sendEvent(m_view.get(), &commit);
    QCOMPARE(m_log->line(0), QStringLiteral("aжукb"));
    QCOMPARE(m_view->caretColumn(), 4);
    QCOMPARE(m_view->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("aжукb"));
}

void TestLogView::fontSetsLineHeight()
{
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    makeView(lines);
    QFont small = m_view->font();
    small.setPointSize(8);
    m_view->setFont(small);
    const int smallCount = m_view->visibleLineCount();
    QFont large = small;
    large.setPointSize(24);
    m_view->setFont(large);
    QVERIFY2(m_view->visibleLineCount() < smallCount,
             qPrintable(QStringLiteral("%1 vs %2").arg(m_view->visibleLineCount()).arg(smallCount)));
    QCOMPARE(m_view->verticalScrollBar()->maximum(), m_log->count() - m_view->visibleLineCount());
}

void TestLogView::longLinesPaintAndMapClicks_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("length");
    QTest::addColumn<double>("scrolled"); // how far along the horizontal bar, 0 to 1
    QTest::newRow("10 MB line, at its start") << 1 << 10 * 1024 * 1024 << 0.0;
    QTest::newRow("10 MB line, in the middle") << 1 << 10 * 1024 * 1024 << 0.5;
    QTest::newRow("10 MB line, at its end") << 1 << 10 * 1024 * 1024 << 1.0;
    QTest::newRow("1,000 lines of 10 KB, where the head ends") << 1000 << 10 * 1024 << -1.0;
    QTest::newRow("1,000 lines of 10 KB, at their end") << 1000 << 10 * 1024 << 1.0;
}

// A line of any length shows its text wherever the view is scrolled to, and a
// click lands on the column drawn under the mouse: the caret stands where
// the click was, and the character there is the one the log holds.
void TestLogView::longLinesPaintAndMapClicks()
{
    QFETCH(int, lines);
    QFETCH(int, length);
    QFETCH(double, scrolled);
    // Every character differs from its neighbours, so a column off by one
    // shows in the text around the caret.
    QString line(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i)
        line[i] = QLatin1Char("0123456789abcdefghijklmnopqrstuvwxyz"[i % 36]);
    {
        QStringList all;
        for (int i = 0; i < lines; ++i)
            all.append(line);
        makeView(all, QSize(400, 200));
    }
    m_view->clearFocus();
    QScrollBar *hbar = m_view->horizontalScrollBar();
    QVERIFY(hbar->maximum() > 0);
    // -1: the place where the part laid out by the font meets the rest.
    const qreal headEnd = QFontMetricsF(m_view->font()).horizontalAdvance(line.left(1000));
    hbar->setValue(scrolled < 0 ? int(headEnd) - 200 : int(hbar->maximum() * scrolled));
    QApplication::processEvents();

    const QImage picture = m_view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The bottom-right pixel is taken as the background colour.
    const QRgb background = picture.pixel(picture.width() - 1, picture.height() - 1);
    int inked = 0;
    const int rowHeight = QFontMetricsF(m_view->font()).height();
    // Counts pixels that differ from it in the first text row; more than 100 means text was drawn
    // there.
    for (int y = 0; y < std::min(picture.height(), rowHeight + 2); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            inked += picture.pixel(x, y) != background;
    }
    QVERIFY2(inked > 100, qPrintable(QStringLiteral("%1 pixels of text in the first row").arg(inked)));

    // Clicks near the left edge, the middle and the right of the view, halfway down the first row.
    for (const int x : {20, 200, 380}) {
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, rowHeight / 2));
        const int column = m_view->caretColumn();
        QVERIFY(column >= 0 && column <= length);
        // The caret rectangle is in the view's coordinates and is mapped into the viewport to
        // compare with the click.
        const QRect caret = m_view->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const QPoint caretInViewport = m_view->viewport()->mapFrom(m_view.get(), caret.topLeft());
        // The caret stands at the nearest character edge: within one
        // character of the click, whatever the font.
        QVERIFY2(std::abs(caretInViewport.x() - x) <= QFontMetricsF(m_view->font()).maxWidth() + 1,
                 qPrintable(QStringLiteral("clicked at %1, caret at %2 (column %3)")
                                .arg(x)
                                .arg(caretInViewport.x())
                                .arg(column)));
        const QString around = m_view->inputMethodQuery(Qt::ImSurroundingText).toString();
        // The surrounding text may hold only part of the line, so the character at its cursor
        // position is compared with the character at the caret column of the full line.
        QCOMPARE(around.mid(m_view->inputMethodQuery(Qt::ImCursorPosition).toInt(), 1), line.mid(column, 1));
    }
}

// Typing at the end of a 10 MB line changes that line only, and the view
// follows the caret there.
void TestLogView::editAtTheFarEndOfALongLine()
{
    const QString line(10 * 1024 * 1024, QLatin1Char('x'));
    makeView({line, QStringLiteral("short")});
    // Caret after the last of the 10,485,760 'x' characters.
    m_view->setCaret(0, line.size());
    typeText(m_view.get(), QStringLiteral("Ж"));
    QCOMPARE(m_log->lineLength(0), line.size() + 1);
    // Two characters from just before the old end: the last 'x' and the typed letter.
    QCOMPARE(m_log->linePart(0, line.size() - 1, 2), QStringLiteral("xЖ"));
    QCOMPARE(m_log->line(1), QStringLiteral("short"));
    // The view scrolls to the far right to keep the caret in sight.
    QCOMPARE(m_view->horizontalScrollBar()->value(), m_view->horizontalScrollBar()->maximum());
}

// Widgets, the clipboard and screen grabs need a full application, unlike the locations test.
QTEST_MAIN(TestLogView)
#include "tst_log_view.moc"
