#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QFont>
#include <QPointer>
#include <QString>

#include <memory>
#include <unordered_map>

class QMenu;
class QTextLayout;
class RecordLog;

// The editable text view of the record log: shows a RecordLog and edits it in
// place, like an ordinary multi-line memo (vertical scroll bar always, the
// horizontal one when a line is wider than the view). The font is the widget's
// own (QWidget::setFont); it need not be monospaced. Editing the text down to
// nothing leaves the log with no lines, as an emptied memo has.
//
// The log grows to millions of lines, so the view keeps no per-line objects
// beyond the layouts of the rows in sight: it lays out only the lines on screen, all of one height taken from the font, and
// every edit goes to the log as one RecordLog::replaceLines call (which sets the
// log's changed mark). Positions are (line, column) in the log; columns count
// UTF-16 units, never splitting a surrogate pair.
//
// A line may be megabytes long (any file can be loaded): only its first
// thousand characters are laid out by the font; beyond them each character
// takes the font's average width, and only the characters in sight are read
// and drawn, so such a line paints as fast as a short one.
//
// Following the tail: when lines are appended while the view shows the last
// line, it scrolls so the new last line stays in sight; when the user has
// scrolled up to read history it stays where it is. The caret never moves
// because of an append (appends only add text after it).
//
// The view does not own the log. The log may be destroyed before the view (the
// view then shows nothing); all calls come from the user-interface thread.
class LogView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit LogView(QWidget *parent = nullptr);
    ~LogView() override;

    // Shows and edits log (nullptr: nothing). The caret goes to the start and the
    // view to the top.
    void setLog(RecordLog *log);
    RecordLog *log() const;

    // A read-only view still moves its caret, selects and copies, but never
    // changes the log.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const;

    // The caret; setCaret clamps to the log and, with keepAnchor, extends the
    // selection from the anchor instead of dropping it. Scrolls the caret into view.
    int caretLine() const;
    int caretColumn() const;
    void setCaret(int line, int column, bool keepAnchor = false);
    bool hasSelection() const;
    // The selected text, lines joined by the platform's line break.
    QString selectedText() const;

    // The first line on screen (fully or partly) and how many whole lines fit.
    int firstVisibleLine() const;
    int visibleLineCount() const;

    // The context menu ("Вырезать", "Копировать", "Вставить", "Удалить",
    // "Выделить все"), with actions enabled for the current state. Caller owns it.
    QMenu *createStandardContextMenu(QWidget *parent = nullptr);

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

public slots:
    void cut();
    void copy();
    void paste();
    void deleteSelection();
    void selectAll();
    // Scrolls so that the last line is in sight (and appends are followed again).
    void scrollToEnd();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    struct TextPos
    {
        int line = 0;
        int column = 0;
    };
    enum class Move { Left, Right, WordLeft, WordRight, Up, Down, LineStart, LineEnd, DocStart, DocEnd, PageUp, PageDown };

    void onAppended(int first, int count);
    void catchUpRanges();
    void onLinesReplaced(int first, int removed, int inserted);
    void onReset();

    int lineCount() const;
    QString lineText(int line) const;
    bool splitsSurrogateAt(int line, int column) const;
    int surroundingStart() const;
    TextPos clamped(TextPos pos) const;
    TextPos selectionStart() const;
    TextPos selectionEnd() const;
    static bool before(TextPos a, TextPos b);

    void setCaretPos(TextPos pos, bool keepAnchor);
    void moveCaret(Move move, bool select);
    TextPos movedPos(Move move, TextPos from);
    TextPos wordStart(TextPos pos) const;
    TextPos wordEnd(TextPos pos) const;

    void insertText(const QString &text);
    void replaceRange(TextPos from, TextPos to, const QString &text);
    void deleteBackward(bool word);
    void deleteForward(bool word);
    bool isEditKey(QKeyEvent *event) const;

    void updateMetrics();
    void updateScrollRanges();
    void noteLineLengths(int first, int count);
    void noteMeasuredWidth(qreal width);
    void ensureCaretVisible();
    void restartBlink();
    void updateCaret();

    int lineLength(int line) const;
    QString lineHead(int line) const;
    // x of a column and the column nearest to x, measured from the line's
    // start: exact over the line's head, at the average width beyond it.
    qreal columnX(int line, int column) const;
    int columnAtX(int line, qreal x) const;
    qreal lineWidth(int line) const;
    // The same over a text laid out whole (a short line, the input method's text).
    qreal xForColumn(const QString &text, int column) const;
    int columnForX(const QString &text, qreal x) const;
    TextPos posAt(const QPoint &viewportPoint) const;
    int lineTop(int line) const;
    qreal textLeft() const;
    QRect caretRect() const;
    void autoScrollStep();

    QPointer<RecordLog> m_log;
    TextPos m_caret;
    TextPos m_anchor;
    // x the caret keeps across Up/Down and page moves, so it does not drift left
    // over short lines; negative when not set.
    qreal m_desiredX = -1;
    bool m_readOnly = false;
    bool m_ownEdit = false;

    int m_lineHeight = 1;
    int m_ascent = 0;
    qreal m_charWidth = 1;   // average width of record-line text
    int m_maxColumns = 0;    // longest line seen, in characters
    qreal m_widestSeen = 0;  // widest line measured so far, in pixels
    bool m_rangeUpdatePending = false;
    // Lines were appended while the view was hidden; whether it followed the
    // tail when the first of them came.
    bool m_rangesBehind = false;
    bool m_followWhenShown = false;

    bool m_caretOn = true;
    QBasicTimer m_blinkTimer;
    QBasicTimer m_autoScrollTimer;
    bool m_dragging = false;
    QPoint m_dragPoint;
    QString m_preedit;

    // The texts of rows in sight as the last paints laid them out, by line.
    // A row painted again while it stays in sight (the top row, under the
    // margin that every scroll refreshes) is drawn without shaping its text
    // anew; the text, font and resolution must match for a layout to be used
    // again.
    struct LaidOutRow
    {
        QString text;
        QFont font;
        int dpi = 0;
        std::shared_ptr<QTextLayout> layout;
        qreal width = 0;
    };
    std::unordered_map<int, LaidOutRow> m_laidOutRows;
};
