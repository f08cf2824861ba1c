#include "ui/log_view.h"

#include "core/record_log.h"
#include "ui/steady_scroll_bar.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStringList>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// The menu's texts, in one place.
struct Captions
{
    const char *cut = "Вырезать";
    const char *copy = "Копировать";
    const char *paste = "Вставить";
    const char *remove = "Удалить";
    const char *selectAll = "Выделить все";
};
constexpr Captions kCaptions;

// Space between the frame and the text, as a memo leaves it.
constexpr int kMarginX = 3;
constexpr int kMarginY = 1;
constexpr int kCaretWidth = 1;
constexpr int kAutoScrollMs = 50;

// Characters of a line laid out as the font says; beyond them every character
// takes the average width. Measuring a line costs time in proportion to its
// length, and a loaded file may hold a line of megabytes: laid out whole, one
// such line froze the program for a quarter of a minute. Record lines are
// about 64 characters, so they are always laid out exactly.
constexpr int kExactColumns = 1000;
// Widest content the horizontal bar is given, in pixels (a scroll bar's range is an int).
constexpr qreal kWidestContent = 1 << 30;

// Measuring a typical record line gives the average character width that turns
// a line length into a width without measuring every line of the log.
const char kSampleLine[] = "T1=37,5  T2=37,4  T3=29,1  HM=60  OUT=12_4____  14.12.24 9:05:07";

#ifdef Q_OS_WIN
const char kLineBreak[] = "\r\n";
#else
const char kLineBreak[] = "\n";
#endif

// CR LF, lone CR and lone LF (and the Unicode separators that rich-text
// sources put into plain text) each end a line; the result has at least one piece.
QStringList splitLines(const QString &text)
{
    QStringList pieces;
    QString current;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            pieces.append(current);
            current.clear();
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else {
            current.append(c);
        }
    }
    pieces.append(current);
    return pieces;
}

// Text a key press may insert: nothing that is a control character.
bool isInsertable(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// Characters of one class form a word for double-click and Ctrl+arrows.
int charClass(QChar c)
{
    if (c.isSpace())
        return 0;
    if (c.isLetterOrNumber() || c == u'_' || c.isMark())
        return 1;
    return 2;
}

bool splitsSurrogate(const QString &text, int column)
{
    return column > 0 && column < text.size() && text.at(column - 1).isHighSurrogate()
        && text.at(column).isLowSurrogate();
}

} // namespace

LogView::LogView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    // The vertical bar stays, as in a memo, so a growing log never changes the
    // viewport's width. The horizontal one shows only when a line is wider than
    // the view: with a bar always on, Qt repaints it and flushes the window
    // around both bars on every range change of the vertical one, that is on
    // every appended line, which made an append cost over ten times as much.
    setHorizontalScrollBar(new SteadyScrollBar(Qt::Horizontal, this));
    setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    updateMetrics();
    updateScrollRanges();
}

LogView::~LogView() = default;

void LogView::setLog(RecordLog *log)
{
    if (m_log == log)
        return;
    if (m_log)
        disconnect(m_log, nullptr, this, nullptr);
    m_log = log;
    if (m_log) {
        connect(m_log, &RecordLog::appended, this, &LogView::onAppended);
        connect(m_log, &RecordLog::linesReplaced, this, &LogView::onLinesReplaced);
        connect(m_log, &RecordLog::reset, this, &LogView::onReset);
        // A log destroyed under the view: show nothing rather than stale text.
        connect(m_log, &QObject::destroyed, this, [this] {
            m_log = nullptr;
            onReset();
        });
    }
    onReset();
}

RecordLog *LogView::log() const
{
    return m_log;
}

void LogView::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
}

bool LogView::isReadOnly() const
{
    return m_readOnly;
}

int LogView::caretLine() const
{
    return m_caret.line;
}

int LogView::caretColumn() const
{
    return m_caret.column;
}

void LogView::setCaret(int line, int column, bool keepAnchor)
{
    m_desiredX = -1;
    setCaretPos(TextPos{line, column}, keepAnchor);
    ensureCaretVisible();
}

bool LogView::hasSelection() const
{
    return m_caret.line != m_anchor.line || m_caret.column != m_anchor.column;
}

QString LogView::selectedText() const
{
    if (!hasSelection())
        return QString();
    const TextPos from = selectionStart();
    const TextPos to = selectionEnd();
    if (from.line == to.line)
        return lineText(from.line).mid(from.column, to.column - from.column);
    QString text = lineText(from.line).mid(from.column);
    for (int i = from.line + 1; i < to.line; ++i) {
        text += QLatin1String(kLineBreak);
        text += lineText(i);
    }
    text += QLatin1String(kLineBreak);
    text += lineText(to.line).left(to.column);
    return text;
}

int LogView::firstVisibleLine() const
{
    return verticalScrollBar()->value();
}

int LogView::visibleLineCount() const
{
    return std::max(1, (viewport()->height() - kMarginY) / m_lineHeight);
}

QMenu *LogView::createStandardContextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const bool editable = !m_readOnly && m_log;
    const bool selected = hasSelection();

    QAction *cutAction = menu->addAction(QString::fromUtf8(kCaptions.cut), this, &LogView::cut);
    cutAction->setShortcut(QKeySequence::Cut);
    cutAction->setEnabled(editable && selected);

    QAction *copyAction = menu->addAction(QString::fromUtf8(kCaptions.copy), this, &LogView::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(selected);

    QAction *pasteAction = menu->addAction(QString::fromUtf8(kCaptions.paste), this, &LogView::paste);
    pasteAction->setShortcut(QKeySequence::Paste);
    const QMimeData *clip = QGuiApplication::clipboard()->mimeData();
    pasteAction->setEnabled(editable && clip && clip->hasText());

    QAction *deleteAction = menu->addAction(QString::fromUtf8(kCaptions.remove), this, &LogView::deleteSelection);
    deleteAction->setShortcut(QKeySequence::Delete);
    deleteAction->setEnabled(editable && selected);

    menu->addSeparator();
    QAction *selectAllAction = menu->addAction(QString::fromUtf8(kCaptions.selectAll), this, &LogView::selectAll);
    selectAllAction->setShortcut(QKeySequence::SelectAll);
    selectAllAction->setEnabled(m_log && m_log->count() > 0);
    return menu;
}

void LogView::cut()
{
    if (m_readOnly || !hasSelection())
        return;
    copy();
    deleteSelection();
}

void LogView::copy()
{
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void LogView::paste()
{
    if (m_readOnly || !m_log)
        return;
    const QString text = QGuiApplication::clipboard()->text();
    if (!text.isEmpty())
        insertText(text);
}

void LogView::deleteSelection()
{
    if (m_readOnly || !m_log || !hasSelection())
        return;
    replaceRange(selectionStart(), selectionEnd(), QString());
}

void LogView::selectAll()
{
    m_anchor = TextPos{};
    const int last = lineCount() - 1;
    setCaretPos(TextPos{last, lineLength(last)}, true);
    ensureCaretVisible();
}

void LogView::scrollToEnd()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

// ---- log signals ------------------------------------------------------------

void LogView::onAppended(int first, int count)
{
    // The bar still has the range from before the append.
    QScrollBar *bar = verticalScrollBar();
    const bool showedEnd = bar->value() >= bar->maximum();
    noteLineLengths(first, count);
    // A hidden view (its window in the tray) only catches up once shown.
    if (!isVisible()) {
        if (!m_rangesBehind)
            m_followWhenShown = showedEnd;
        m_rangesBehind = true;
        return;
    }
    {
        // A longer range of a bar that is always shown changes nothing in the
        // scroll area's layout, yet its rangeChanged makes QAbstractScrollArea
        // lay its bars out again and raise them, which repaints both bars in
        // full, for every appended line. Appends only lengthen the range, so
        // the value is never clamped and no valueChanged is lost.
        const QSignalBlocker quiet(verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ? bar : nullptr);
        updateScrollRanges();
    }
    if (showedEnd && bar->value() != bar->maximum())
        bar->setValue(bar->maximum()); // moves the picture up
    // The new lines' rows, including a row only partly in sight at the bottom
    // that the move may have brought up; off screen there is nothing to paint.
    const int y = std::max(0, lineTop(first));
    if (y < viewport()->height())
        viewport()->update(0, y, viewport()->width(), viewport()->height() - y);
}

void LogView::onLinesReplaced(int first, int removed, int inserted)
{
    noteLineLengths(first, inserted);
    if (!m_ownEdit) {
        // Someone else changed the log: keep caret and anchor on the text they
        // were on where it survives, and inside the log in any case.
        auto shift = [&](TextPos pos) {
            if (pos.line >= first + removed) {
                pos.line += inserted - removed;
            } else if (pos.line >= first) {
                if (pos.line - first >= inserted) {
                    pos.line = first + inserted; // start of what followed
                    pos.column = 0;
                }
            }
            return clamped(pos);
        };
        m_caret = shift(m_caret);
        m_anchor = shift(m_anchor);
        // Lines changed above the screen keep the same text in sight.
        QScrollBar *bar = verticalScrollBar();
        const int top = bar->value();
        updateScrollRanges();
        if (first + removed <= top)
            bar->setValue(top + inserted - removed);
    } else {
        updateScrollRanges();
    }
    // Typing changes one line in place; only a change in the number of lines
    // moves everything below it.
    const int y = std::max(0, lineTop(first));
    const int height = removed == inserted ? lineTop(first + inserted) - y : viewport()->height() - y;
    if (height > 0)
        viewport()->update(0, y, viewport()->width(), height);
}

void LogView::catchUpRanges()
{
    if (!m_rangesBehind)
        return;
    m_rangesBehind = false;
    updateScrollRanges();
    if (m_followWhenShown)
        scrollToEnd();
}

void LogView::onReset()
{
    m_rangesBehind = false;
    m_caret = TextPos{};
    m_anchor = TextPos{};
    m_desiredX = -1;
    m_preedit.clear();
    m_maxColumns = 0;
    m_widestSeen = 0;
    if (m_log)
        noteLineLengths(0, m_log->count());
    updateScrollRanges();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    restartBlink();
    viewport()->update();
}

// ---- positions --------------------------------------------------------------

// An empty log still has the one empty line a caret can stand on.
int LogView::lineCount() const
{
    return m_log ? std::max(1, m_log->count()) : 1;
}

QString LogView::lineText(int line) const
{
    return m_log ? m_log->line(line) : QString();
}

int LogView::lineLength(int line) const
{
    return m_log ? m_log->lineLength(line) : 0;
}

// The part of the line laid out exactly.
QString LogView::lineHead(int line) const
{
    if (!m_log)
        return QString();
    return m_log->lineLength(line) <= kExactColumns ? m_log->line(line) : m_log->linePart(line, 0, kExactColumns);
}

// Reads only the two characters around the column: lines may be megabytes long.
bool LogView::splitsSurrogateAt(int line, int column) const
{
    return m_log && column > 0 && splitsSurrogate(m_log->linePart(line, column - 1, 2), 1);
}

int LogView::surroundingStart() const
{
    if (lineLength(m_caret.line) <= kExactColumns)
        return 0;
    int start = std::clamp(m_caret.column - kExactColumns / 2, 0, lineLength(m_caret.line) - kExactColumns);
    if (splitsSurrogateAt(m_caret.line, start))
        --start;
    return start;
}

LogView::TextPos LogView::clamped(TextPos pos) const
{
    pos.line = std::clamp(pos.line, 0, lineCount() - 1);
    pos.column = std::clamp(pos.column, 0, lineLength(pos.line));
    if (splitsSurrogateAt(pos.line, pos.column))
        --pos.column;
    return pos;
}

bool LogView::before(TextPos a, TextPos b)
{
    return a.line < b.line || (a.line == b.line && a.column < b.column);
}

LogView::TextPos LogView::selectionStart() const
{
    return before(m_anchor, m_caret) ? m_anchor : m_caret;
}

LogView::TextPos LogView::selectionEnd() const
{
    return before(m_anchor, m_caret) ? m_caret : m_anchor;
}

void LogView::setCaretPos(TextPos pos, bool keepAnchor)
{
    const bool hadSelection = hasSelection();
    viewport()->update(caretRect());
    m_caret = clamped(pos);
    if (!keepAnchor)
        m_anchor = m_caret;
    else
        m_anchor = clamped(m_anchor);
    restartBlink();
    if (hadSelection || hasSelection())
        viewport()->update();
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
}

void LogView::moveCaret(Move move, bool select)
{
    if (!select && hasSelection() && (move == Move::Left || move == Move::Right)) {
        // An arrow drops the selection at its own side, as editors do.
        const TextPos to = move == Move::Left ? selectionStart() : selectionEnd();
        m_desiredX = -1;
        setCaretPos(to, false);
        ensureCaretVisible();
        return;
    }
    const bool vertical = move == Move::Up || move == Move::Down || move == Move::PageUp || move == Move::PageDown;
    if (!vertical)
        m_desiredX = -1;
    const TextPos to = movedPos(move, m_caret);
    if (move == Move::PageUp || move == Move::PageDown) {
        // The page moves with the caret, so the caret keeps its place on screen.
        QScrollBar *bar = verticalScrollBar();
        bar->setValue(bar->value() + to.line - m_caret.line);
    }
    setCaretPos(to, select);
    ensureCaretVisible();
}

LogView::TextPos LogView::movedPos(Move move, TextPos from)
{
    const int length = lineLength(from.line);
    const int last = lineCount() - 1;
    TextPos pos = from;
    switch (move) {
    case Move::Left:
        if (pos.column > 0) {
            --pos.column;
            if (splitsSurrogateAt(pos.line, pos.column))
                --pos.column;
        } else if (pos.line > 0) {
            --pos.line;
            pos.column = lineLength(pos.line);
        }
        return pos;
    case Move::Right:
        if (pos.column < length) {
            ++pos.column;
            if (splitsSurrogateAt(pos.line, pos.column))
                ++pos.column;
        } else if (pos.line < last) {
            ++pos.line;
            pos.column = 0;
        }
        return pos;
    case Move::WordLeft: {
        if (pos.column == 0)
            return movedPos(Move::Left, pos);
        const QString text = lineText(from.line);
        while (pos.column > 0 && charClass(text.at(pos.column - 1)) == 0)
            --pos.column;
        if (pos.column > 0) {
            const int cls = charClass(text.at(pos.column - 1));
            while (pos.column > 0 && charClass(text.at(pos.column - 1)) == cls)
                --pos.column;
        }
        return pos;
    }
    case Move::WordRight:
        if (pos.column >= length)
            return movedPos(Move::Right, pos);
        {
            const QString text = lineText(from.line);
            const int cls = charClass(text.at(pos.column));
            while (pos.column < text.size() && charClass(text.at(pos.column)) == cls)
                ++pos.column;
            while (pos.column < text.size() && charClass(text.at(pos.column)) == 0)
                ++pos.column;
        }
        return pos;
    case Move::Up:
    case Move::Down:
    case Move::PageUp:
    case Move::PageDown: {
        if (m_desiredX < 0)
            m_desiredX = columnX(pos.line, pos.column);
        const int step = (move == Move::Up || move == Move::Down) ? 1 : visibleLineCount();
        const int dir = (move == Move::Up || move == Move::PageUp) ? -1 : 1;
        pos.line = std::clamp(pos.line + dir * step, 0, last);
        if (pos.line == from.line) {
            // Already on the first or last line: go to its start or end.
            pos.column = dir < 0 ? 0 : length;
            m_desiredX = -1;
        } else {
            pos.column = columnAtX(pos.line, m_desiredX);
        }
        return pos;
    }
    case Move::LineStart:
        pos.column = 0;
        return pos;
    case Move::LineEnd:
        pos.column = length;
        return pos;
    case Move::DocStart:
        return TextPos{};
    case Move::DocEnd:
        return TextPos{last, lineLength(last)};
    }
    return pos;
}

LogView::TextPos LogView::wordStart(TextPos pos) const
{
    const QString text = lineText(pos.line);
    if (text.isEmpty())
        return pos;
    const int at = pos.column < text.size() ? pos.column : pos.column - 1;
    const int cls = charClass(text.at(at));
    int column = at;
    while (column > 0 && charClass(text.at(column - 1)) == cls)
        --column;
    return TextPos{pos.line, column};
}

LogView::TextPos LogView::wordEnd(TextPos pos) const
{
    const QString text = lineText(pos.line);
    if (text.isEmpty())
        return pos;
    const int at = pos.column < text.size() ? pos.column : pos.column - 1;
    const int cls = charClass(text.at(at));
    int column = at;
    while (column < text.size() && charClass(text.at(column)) == cls)
        ++column;
    return TextPos{pos.line, column};
}

// ---- editing ----------------------------------------------------------------

void LogView::insertText(const QString &text)
{
    if (m_readOnly || !m_log)
        return;
    replaceRange(selectionStart(), selectionEnd(), text);
}

// Replaces the text between from and to (from not after to) with text, as one
// replaceLines call, and puts the caret after the new text.
void LogView::replaceRange(TextPos from, TextPos to, const QString &text)
{
    const int count = m_log->count();
    const QString firstText = lineText(from.line);
    const QString lastText = from.line == to.line ? firstText : lineText(to.line);
    QStringList pieces = splitLines(text);
    const TextPos end{from.line + int(pieces.size()) - 1,
                      pieces.size() == 1 ? from.column + int(pieces.first().size()) : int(pieces.last().size())};
    pieces.first().prepend(firstText.left(from.column));
    pieces.last().append(lastText.mid(to.column));

    const int removeCount = count == 0 ? 0 : std::min(to.line, count - 1) - from.line + 1;
    // A log edited down to one empty line holds no lines, as an emptied memo.
    if (removeCount == count && pieces.size() == 1 && pieces.first().isEmpty())
        pieces.clear();
    {
        const QScopedValueRollback<bool> guard(m_ownEdit, true);
        m_log->replaceLines(from.line, removeCount, pieces);
    }
    m_desiredX = -1;
    setCaretPos(end, false);
    ensureCaretVisible();
}

void LogView::deleteBackward(bool word)
{
    if (m_readOnly || !m_log)
        return;
    if (hasSelection()) {
        deleteSelection();
        return;
    }
    const TextPos from = movedPos(word ? Move::WordLeft : Move::Left, m_caret);
    if (before(from, m_caret))
        replaceRange(from, m_caret, QString());
}

void LogView::deleteForward(bool word)
{
    if (m_readOnly || !m_log)
        return;
    if (hasSelection()) {
        deleteSelection();
        return;
    }
    const TextPos to = movedPos(word ? Move::WordRight : Move::Right, m_caret);
    if (before(m_caret, to))
        replaceRange(m_caret, to, QString());
}

// ---- keyboard -----------------------------------------------------------------

void LogView::keyPressEvent(QKeyEvent *event)
{
    static const struct
    {
        QKeySequence::StandardKey key;
        Move move;
        bool select;
    } moves[] = {
        {QKeySequence::MoveToNextChar, Move::Right, false},
        {QKeySequence::MoveToPreviousChar, Move::Left, false},
        {QKeySequence::MoveToNextWord, Move::WordRight, false},
        {QKeySequence::MoveToPreviousWord, Move::WordLeft, false},
        {QKeySequence::MoveToNextLine, Move::Down, false},
        {QKeySequence::MoveToPreviousLine, Move::Up, false},
        {QKeySequence::MoveToNextPage, Move::PageDown, false},
        {QKeySequence::MoveToPreviousPage, Move::PageUp, false},
        {QKeySequence::MoveToStartOfLine, Move::LineStart, false},
        {QKeySequence::MoveToEndOfLine, Move::LineEnd, false},
        {QKeySequence::MoveToStartOfBlock, Move::LineStart, false},
        {QKeySequence::MoveToEndOfBlock, Move::LineEnd, false},
        {QKeySequence::MoveToStartOfDocument, Move::DocStart, false},
        {QKeySequence::MoveToEndOfDocument, Move::DocEnd, false},
        {QKeySequence::SelectNextChar, Move::Right, true},
        {QKeySequence::SelectPreviousChar, Move::Left, true},
        {QKeySequence::SelectNextWord, Move::WordRight, true},
        {QKeySequence::SelectPreviousWord, Move::WordLeft, true},
        {QKeySequence::SelectNextLine, Move::Down, true},
        {QKeySequence::SelectPreviousLine, Move::Up, true},
        {QKeySequence::SelectNextPage, Move::PageDown, true},
        {QKeySequence::SelectPreviousPage, Move::PageUp, true},
        {QKeySequence::SelectStartOfLine, Move::LineStart, true},
        {QKeySequence::SelectEndOfLine, Move::LineEnd, true},
        {QKeySequence::SelectStartOfBlock, Move::LineStart, true},
        {QKeySequence::SelectEndOfBlock, Move::LineEnd, true},
        {QKeySequence::SelectStartOfDocument, Move::DocStart, true},
        {QKeySequence::SelectEndOfDocument, Move::DocEnd, true},
    };
    for (const auto &m : moves) {
        if (event->matches(m.key)) {
            moveCaret(m.move, m.select);
            event->accept();
            return;
        }
    }

    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        deleteBackward(true);
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        deleteForward(true);
    } else if (event->matches(QKeySequence::Delete)) {
        deleteForward(false);
    } else if (event->key() == Qt::Key_Backspace
               && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        deleteBackward(false);
    } else if (event->matches(QKeySequence::InsertParagraphSeparator)
               || event->matches(QKeySequence::InsertLineSeparator)) {
        insertText(QStringLiteral("\n"));
    } else if (!m_readOnly && m_log && isInsertable(event->text())
               && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        insertText(event->text());
    } else {
        // Tab, Escape and the window's own shortcuts go on to the parent.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

// Keys the view handles itself win over the window's shortcuts while it has focus,
// as they do in any text control.
bool LogView::isEditKey(QKeyEvent *event) const
{
    static const QKeySequence::StandardKey keys[] = {
        QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste, QKeySequence::SelectAll,
        QKeySequence::Delete, QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord,
        QKeySequence::MoveToNextChar, QKeySequence::MoveToPreviousChar, QKeySequence::MoveToNextWord,
        QKeySequence::MoveToPreviousWord, QKeySequence::MoveToNextLine, QKeySequence::MoveToPreviousLine,
        QKeySequence::MoveToNextPage, QKeySequence::MoveToPreviousPage, QKeySequence::MoveToStartOfLine,
        QKeySequence::MoveToEndOfLine, QKeySequence::MoveToStartOfDocument, QKeySequence::MoveToEndOfDocument,
        QKeySequence::SelectNextChar, QKeySequence::SelectPreviousChar, QKeySequence::SelectNextWord,
        QKeySequence::SelectPreviousWord, QKeySequence::SelectNextLine, QKeySequence::SelectPreviousLine,
        QKeySequence::SelectNextPage, QKeySequence::SelectPreviousPage, QKeySequence::SelectStartOfLine,
        QKeySequence::SelectEndOfLine, QKeySequence::SelectStartOfDocument, QKeySequence::SelectEndOfDocument,
        QKeySequence::InsertParagraphSeparator, QKeySequence::InsertLineSeparator,
    };
    for (const auto key : keys) {
        if (event->matches(key))
            return true;
    }
    if (event->key() == Qt::Key_Backspace)
        return true;
    return isInsertable(event->text()) && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
}

bool LogView::event(QEvent *event)
{
    if (event->type() == QEvent::Show)
        catchUpRanges();
    if (event->type() == QEvent::ShortcutOverride) {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        if (isEditKey(keyEvent)) {
            keyEvent->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

// ---- mouse ------------------------------------------------------------------

void LogView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    m_desiredX = -1;
    setCaretPos(posAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
    ensureCaretVisible();
    m_dragging = true;
    m_dragPoint = event->position().toPoint();
    event->accept();
}

void LogView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    m_dragPoint = event->position().toPoint();
    setCaretPos(posAt(m_dragPoint), true);
    if (viewport()->rect().contains(m_dragPoint)) {
        m_autoScrollTimer.stop();
    } else {
        if (!m_autoScrollTimer.isActive())
            m_autoScrollTimer.start(kAutoScrollMs, this);
        ensureCaretVisible();
    }
    event->accept();
}

void LogView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = false;
        m_autoScrollTimer.stop();
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void LogView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    const TextPos at = posAt(event->position().toPoint());
    m_desiredX = -1;
    m_anchor = wordStart(at);
    setCaretPos(wordEnd(at), true);
    ensureCaretVisible();
    // No word-by-word dragging: a drag after a double click starts afresh.
    m_dragging = false;
    event->accept();
}

void LogView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void LogView::autoScrollStep()
{
    const QRect area = viewport()->rect();
    QScrollBar *bar = verticalScrollBar();
    if (m_dragPoint.y() < area.top())
        bar->setValue(bar->value() - 1);
    else if (m_dragPoint.y() > area.bottom())
        bar->setValue(bar->value() + 1);
    QScrollBar *hbar = horizontalScrollBar();
    if (m_dragPoint.x() < area.left())
        hbar->setValue(hbar->value() - hbar->singleStep());
    else if (m_dragPoint.x() > area.right())
        hbar->setValue(hbar->value() + hbar->singleStep());
    setCaretPos(posAt(m_dragPoint), true);
}

// ---- focus, blink, input method ----------------------------------------------

void LogView::focusInEvent(QFocusEvent *event)
{
    restartBlink();
    QAbstractScrollArea::focusInEvent(event);
}

void LogView::focusOutEvent(QFocusEvent *event)
{
    m_blinkTimer.stop();
    m_caretOn = false;
    updateCaret();
    QAbstractScrollArea::focusOutEvent(event);
}

void LogView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_blinkTimer.timerId()) {
        m_caretOn = !m_caretOn;
        updateCaret();
    } else if (event->timerId() == m_autoScrollTimer.timerId()) {
        autoScrollStep();
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void LogView::restartBlink()
{
    // A moving caret shows at once instead of waiting for its next blink.
    m_caretOn = hasFocus();
    const int flash = QApplication::cursorFlashTime();
    if (hasFocus() && flash > 0)
        m_blinkTimer.start(flash / 2, this);
    else
        m_blinkTimer.stop();
    updateCaret();
}

void LogView::updateCaret()
{
    viewport()->update(caretRect());
}

void LogView::inputMethodEvent(QInputMethodEvent *event)
{
    if (m_readOnly || !m_log) {
        event->ignore();
        return;
    }
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        if (event->replacementLength() > 0 && !hasSelection()) {
            const int start = m_caret.column + event->replacementStart();
            m_anchor = clamped(TextPos{m_caret.line, start});
            m_caret = clamped(TextPos{m_caret.line, start + event->replacementLength()});
        }
        if (event->commitString().isEmpty())
            deleteSelection();
        else
            insertText(event->commitString());
    }
    m_preedit = event->preeditString();
    viewport()->update();
    event->accept();
}

QVariant LogView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return !m_readOnly && m_log;
    case Qt::ImCursorRectangle:
        return caretRect().translated(viewport()->pos());
    case Qt::ImFont:
        return font();
    // The input method asks on every caret move: of a long line it gets the
    // stretch around the caret, positions counted from where that starts.
    case Qt::ImCursorPosition:
        return m_caret.column - surroundingStart();
    case Qt::ImAnchorPosition: {
        const int start = surroundingStart();
        const int anchor = m_anchor.line == m_caret.line ? m_anchor.column : m_caret.column;
        return std::clamp(anchor - start, 0, std::min(lineLength(m_caret.line) - start, kExactColumns));
    }
    case Qt::ImSurroundingText:
        return m_log ? m_log->linePart(m_caret.line, surroundingStart(), kExactColumns) : QString();
    case Qt::ImCurrentSelection:
        return m_anchor.line == m_caret.line ? selectedText() : QString();
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// ---- geometry and painting -------------------------------------------------------

void LogView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        updateMetrics();
        updateScrollRanges();
        viewport()->update();
    }
    QAbstractScrollArea::changeEvent(event);
}

void LogView::updateMetrics()
{
    const QFontMetricsF metrics(font());
    m_lineHeight = std::max(1, int(std::ceil(metrics.lineSpacing())));
    m_ascent = int(std::lround(metrics.ascent()));
    const QString sample = QString::fromLatin1(kSampleLine);
    m_charWidth = std::max<qreal>(1, metrics.horizontalAdvance(sample) / sample.size());
    // Widths measured in the old font say nothing about the new one.
    m_widestSeen = 0;
    horizontalScrollBar()->setSingleStep(std::max(1, int(std::lround(m_charWidth))));
}

void LogView::noteLineLengths(int first, int count)
{
    if (!m_log)
        return;
    const int end = std::min(first + count, m_log->count());
    for (int i = std::max(0, first); i < end; ++i)
        m_maxColumns = std::max(m_maxColumns, m_log->lineLength(i));
}

// Lines wider than their length suggests (other scripts, wide glyphs) are found
// when painted; the range grows after the paint, not during it.
void LogView::noteMeasuredWidth(qreal width)
{
    if (width <= m_widestSeen)
        return;
    m_widestSeen = width;
    if (!m_rangeUpdatePending) {
        m_rangeUpdatePending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_rangeUpdatePending = false;
                updateScrollRanges();
            },
            Qt::QueuedConnection);
    }
}

void LogView::updateScrollRanges()
{
    const int visible = visibleLineCount();
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, std::max(0, lineCount() - visible));
    bar->setPageStep(visible);
    bar->setSingleStep(1);

    const qreal contentWidth = std::min(std::max(m_maxColumns * m_charWidth, m_widestSeen), kWidestContent);
    const int width = int(std::ceil(contentWidth)) + 2 * kMarginX + kCaretWidth;
    QScrollBar *hbar = horizontalScrollBar();
    hbar->setRange(0, std::max(0, width - viewport()->width()));
    hbar->setPageStep(viewport()->width());
}

void LogView::resizeEvent(QResizeEvent *event)
{
    QScrollBar *bar = verticalScrollBar();
    const bool showedEnd = bar->value() >= bar->maximum();
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRanges();
    // A view following the tail keeps following it when it gets smaller.
    if (showedEnd)
        bar->setValue(bar->maximum());
}

void LogView::scrollContentsBy(int dx, int dy)
{
    // Moving the pixels and painting only what comes into sight keeps following
    // the tail cheap. Lines move by whole line heights, so the moved picture is
    // the one a full paint would give, except next to the top margin: moving
    // up drags the bottom of a line into it, moving down drags the blank margin
    // into the last row of what came into sight.
    viewport()->scroll(dx, dy * m_lineHeight);
    if (dy != 0)
        viewport()->update(0, 0, viewport()->width(), kMarginY + std::max(0, dy) * m_lineHeight);
}

qreal LogView::xForColumn(const QString &text, int column) const
{
    if (column <= 0)
        return 0;
    return QFontMetricsF(font()).horizontalAdvance(text, std::min(column, int(text.size())));
}

// The column whose edge lies nearest to x (x measured from the line's start).
int LogView::columnForX(const QString &text, qreal x) const
{
    if (x <= 0 || text.isEmpty())
        return 0;
    const QFontMetricsF metrics(font());
    // Widths of prefixes grow with their length, so halve the interval.
    int low = 0;
    int high = text.size();
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(text, mid) <= x)
            low = mid;
        else
            high = mid - 1;
    }
    int column = low;
    if (column < text.size()) {
        const qreal left = column == 0 ? 0 : metrics.horizontalAdvance(text, column);
        const qreal right = metrics.horizontalAdvance(text, column + 1);
        if (right - x < x - left)
            ++column;
    }
    if (splitsSurrogate(text, column))
        --column;
    return column;
}

qreal LogView::columnX(int line, int column) const
{
    const QString head = lineHead(line);
    if (column <= kExactColumns)
        return xForColumn(head, column);
    const int length = lineLength(line);
    return xForColumn(head, kExactColumns) + (std::min(column, length) - kExactColumns) * m_charWidth;
}

int LogView::columnAtX(int line, qreal x) const
{
    const QString head = lineHead(line);
    const int length = lineLength(line);
    if (length <= kExactColumns)
        return columnForX(head, x);
    const qreal headWidth = xForColumn(head, kExactColumns);
    if (x <= headWidth)
        return columnForX(head, x);
    int column = int(std::min<qreal>(length, kExactColumns + std::round((x - headWidth) / m_charWidth)));
    const QString around = m_log->linePart(line, column - 1, 2);
    if (splitsSurrogate(around, 1))
        --column;
    return column;
}

qreal LogView::lineWidth(int line) const
{
    return columnX(line, lineLength(line));
}

qreal LogView::textLeft() const
{
    return kMarginX - horizontalScrollBar()->value();
}

int LogView::lineTop(int line) const
{
    return kMarginY + (line - firstVisibleLine()) * m_lineHeight;
}

LogView::TextPos LogView::posAt(const QPoint &viewportPoint) const
{
    const int row = viewportPoint.y() < kMarginY ? -1 : (viewportPoint.y() - kMarginY) / m_lineHeight;
    const int line = std::clamp(firstVisibleLine() + row, 0, lineCount() - 1);
    return TextPos{line, columnAtX(line, viewportPoint.x() - textLeft())};
}

QRect LogView::caretRect() const
{
    const int x = int(std::floor(textLeft() + columnX(m_caret.line, m_caret.column) + xForColumn(m_preedit, m_preedit.size())));
    return QRect(x, lineTop(m_caret.line), kCaretWidth + 1, m_lineHeight);
}

void LogView::ensureCaretVisible()
{
    QScrollBar *bar = verticalScrollBar();
    const int top = bar->value();
    const int visible = visibleLineCount();
    if (m_caret.line < top)
        bar->setValue(m_caret.line);
    else if (m_caret.line >= top + visible)
        bar->setValue(m_caret.line - visible + 1);

    const qreal x = columnX(m_caret.line, m_caret.column);
    if (x > m_maxColumns * m_charWidth)
        noteMeasuredWidth(lineWidth(m_caret.line));
    updateScrollRanges();
    QScrollBar *hbar = horizontalScrollBar();
    const int room = std::max(1, viewport()->width() - 2 * kMarginX - kCaretWidth);
    const int left = hbar->value();
    if (x < left)
        hbar->setValue(int(std::floor(x)));
    else if (x > left + room)
        hbar->setValue(int(std::ceil(x)) - room);
}

void LogView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QFontMetricsF metrics(font());
    painter.setFont(font());

    // Only the rows the region asks for: after a scroll that is the strip that
    // came into sight (and the top margin), not the bounding box of both.
    const int top = firstVisibleLine();
    const int count = m_log ? m_log->count() : 0;
    const int rows = std::max(0, std::min(count - top, viewport()->height() / m_lineHeight + 2));
    std::vector<char> wanted(size_t(rows), 0);
    for (const QRect &rect : event->region()) {
        const int from = std::max(0, (rect.top() - kMarginY) / m_lineHeight);
        const int to = std::min(rows - 1, std::max(0, rect.bottom() - kMarginY) / m_lineHeight);
        for (int row = from; row <= to; ++row)
            wanted[size_t(row)] = 1;
    }

    const qreal left = textLeft();
    const bool selected = hasSelection();
    const TextPos selFrom = selectionStart();
    const TextPos selTo = selectionEnd();
    const QPalette &pal = palette();
    const QColor textColor = pal.color(QPalette::Text);
    const qreal breakWidth = metrics.horizontalAdvance(u' ');
    // The stretch of a line in sight, in the line's own x.
    const qreal seenFrom = -left;
    const qreal seenTo = viewport()->width() - left;

    // A run of text drawn from x (in the line's own x): laid out by the font,
    // or (pitched) one character per average width.
    struct Piece
    {
        QString text;
        qreal x = 0;
        bool pitched = false;
        // A run laid out by the font is shaped once, for its width and for
        // drawing it (shaping is most of the cost of a row).
        std::shared_ptr<QTextLayout> layout;
    };
    const QFont rowFont = font();
    const int rowDpi = viewport()->logicalDpiY();
    // The run a line begins with; `line` is negative for a text that is not
    // the line's own (the input method's text is in it) and is not kept.
    auto laidOut = [&](QString text, qreal *width, int line) {
        Piece piece;
        if (line >= 0) {
            const auto kept = m_laidOutRows.find(line);
            if (kept != m_laidOutRows.end() && kept->second.text == text && kept->second.font == rowFont
                && kept->second.dpi == rowDpi) {
                piece.layout = kept->second.layout;
                *width = kept->second.width;
                piece.text = std::move(text);
                return piece;
            }
        }
        piece.layout = std::make_shared<QTextLayout>(text, rowFont, viewport());
        piece.layout->setCacheEnabled(true);
        piece.layout->beginLayout();
        const QTextLine textLine = piece.layout->createLine();
        piece.layout->endLayout();
        *width = textLine.isValid() ? textLine.horizontalAdvance() : 0;
        if (line >= 0)
            m_laidOutRows[line] = LaidOutRow{text, rowFont, rowDpi, piece.layout, *width};
        piece.text = std::move(text);
        return piece;
    };
    // Only rows in sight are kept.
    for (auto it = m_laidOutRows.begin(); it != m_laidOutRows.end();) {
        if (it->first < top || it->first >= top + rows)
            it = m_laidOutRows.erase(it);
        else
            ++it;
    }
    struct Row
    {
        std::vector<Piece> pieces;
        qreal baseline = 0;
        int preeditAt = -1;
        QString preeditText; // the whole line with the input method's text in it
        QRectF selection;
    };
    std::vector<Row> painted;
    painted.reserve(size_t(rows));
    for (int row = 0; row < rows; ++row) {
        if (!wanted[size_t(row)])
            continue;
        const int i = top + row;
        Row r;
        const qreal y = lineTop(i);
        r.baseline = y + m_ascent;
        const int length = lineLength(i);
        qreal width = 0;
        if (length <= kExactColumns) {
            QString text = lineText(i);
            int kept = i;
            if (i == m_caret.line && !m_preedit.isEmpty()) {
                r.preeditAt = m_caret.column;
                text.insert(r.preeditAt, m_preedit);
                r.preeditText = text;
                kept = -1;
            }
            r.pieces.push_back(laidOut(std::move(text), &width, kept));
        } else {
            // Only what is in sight: the head if it is, and the characters of
            // the tail that are.
            qreal headWidth = 0;
            Piece head = laidOut(lineHead(i), &headWidth, i);
            width = headWidth + (length - kExactColumns) * m_charWidth;
            if (seenFrom < headWidth)
                r.pieces.push_back(std::move(head));
            if (seenTo > headWidth) {
                const qreal from = std::max<qreal>(0, std::floor((seenFrom - headWidth) / m_charWidth) - 1);
                const qreal to = std::ceil((seenTo - headWidth) / m_charWidth) + 1;
                const int first = kExactColumns + int(std::min<qreal>(from, length));
                const int count = int(std::min<qreal>(to - from, length - first));
                if (count > 0)
                    r.pieces.push_back(Piece{m_log->linePart(i, first, count),
                                             headWidth + (first - kExactColumns) * m_charWidth, true, nullptr});
            }
        }
        if (width > m_maxColumns * m_charWidth)
            noteMeasuredWidth(width);
        if (selected && i >= selFrom.line && i <= selTo.line && r.preeditAt < 0) {
            const int c1 = i == selFrom.line ? selFrom.column : 0;
            const int c2 = i == selTo.line ? selTo.column : length;
            const qreal x1 = left + columnX(i, c1);
            qreal x2 = left + columnX(i, c2);
            if (i < selTo.line)
                x2 += breakWidth; // the line break is selected too
            if (x2 > x1)
                r.selection = QRectF(x1, y, x2 - x1, m_lineHeight);
        }
        painted.push_back(std::move(r));
    }

    auto drawPieces = [&](const Row &r) {
        for (const Piece &piece : r.pieces) {
            if (!piece.pitched) {
                const QTextLine line = piece.layout->lineAt(0);
                if (line.isValid())
                    piece.layout->draw(&painter, QPointF(left + piece.x, r.baseline - line.ascent()));
                continue;
            }
            // Each character centred on its share of the line, so a wide one
            // reaches evenly into both neighbours.
            for (int k = 0; k < piece.text.size(); ++k) {
                const int n = splitsSurrogate(piece.text, k + 1) ? 2 : 1;
                const QString glyph = piece.text.mid(k, n);
                const qreal inset = (n * m_charWidth - metrics.horizontalAdvance(glyph)) / 2;
                painter.drawText(QPointF(left + piece.x + k * m_charWidth + inset, r.baseline), glyph);
                k += n - 1;
            }
        }
    };

    // Glyphs may reach a pixel into the next line (underscores), so all
    // selection backgrounds go down before any text.
    for (const Row &r : painted) {
        if (!r.selection.isEmpty())
            painter.fillRect(r.selection, pal.brush(QPalette::Highlight));
    }
    for (const Row &r : painted) {
        painter.setPen(textColor);
        drawPieces(r);
        if (r.preeditAt >= 0) {
            const qreal x1 = left + metrics.horizontalAdvance(r.preeditText, r.preeditAt);
            const qreal x2 = left + metrics.horizontalAdvance(r.preeditText, r.preeditAt + m_preedit.size());
            painter.drawLine(QPointF(x1, r.baseline + 1), QPointF(x2, r.baseline + 1));
        }
        if (!r.selection.isEmpty()) {
            painter.save();
            painter.setClipRect(r.selection, Qt::IntersectClip);
            painter.setPen(pal.color(QPalette::HighlightedText));
            drawPieces(r);
            painter.restore();
        }
    }

    if (m_caretOn && hasFocus()) {
        const QRect caret = caretRect();
        if (event->region().intersects(caret))
            painter.fillRect(QRect(caret.x(), caret.y(), kCaretWidth, caret.height()), textColor);
    }
}
