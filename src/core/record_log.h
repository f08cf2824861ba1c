#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>

// The record log: the ordered, user-editable list of text lines that is the
// program's only store of readings. Indices run from 0 (oldest) to count()-1.
// Lines are held compactly (record lines are ASCII); any other text a user types
// survives as well. Everything that reads readings (chart, reports, copies,
// saving) reads from here, never from a widget.
//
// Costs, for the 1.8 million lines of a three-week run: about 72 bytes per
// 64-character line; count(), lineLength() and finding line i are O(1); append
// is amortised O(1) with no growth step that copies the log; replaceLines moves
// the index entries after the edit (a few milliseconds at the oldest line of
// such a log), never the text; replaceAll, toUtf8Text are one pass.
//
// All calls come from the user-interface thread.
class RecordLog : public QObject
{
    Q_OBJECT
public:
    explicit RecordLog(QObject *parent = nullptr);
    ~RecordLog() override;

    int count() const;
    // The text of line i; an index outside the log reads as an empty text.
    QString line(int i) const;
    // Characters from .. from+count-1 of line i (clamped to the line), without
    // building the rest of it: a view shows a few hundred characters of a line
    // that may be megabytes long.
    QString linePart(int i, int from, int count) const;
    // Length in characters of line i (0 outside the log), without building it.
    int lineLength(int i) const;
    // The text of line i into a buffer the caller keeps between calls: once the
    // buffer is large enough (and not shared) reading a line allocates nothing,
    // which matters when a report walks millions of lines. Outside the log the
    // buffer becomes empty.
    void readLine(int i, QString &into) const;
    // Line i read in place, without a copy, when it is held as Latin-1 text
    // (every line of record characters is); false for a line that holds
    // other characters and outside the log. The view is valid until the log
    // changes.
    bool latin1Line(int i, QLatin1StringView &line) const;

    // Appends one line at the end and sets the changed mark. A text holding line
    // breaks is stored as the lines they separate (appended reports them all).
    void append(const QString &line);
    // The edit primitive of the view: removes removeCount lines from first on
    // and puts newLines in their place. Sets the changed mark. first is clamped
    // to 0..count(), removeCount to what follows first; a call that neither
    // removes nor inserts changes nothing. As with append, a new line holding
    // line breaks becomes several lines; linesReplaced tells the real numbers.
    void replaceLines(int first, int removeCount, const QStringList &newLines);
    // Replaces the whole log with the lines of text (CR LF, lone CR and lone LF
    // all end a line; a final line break adds no empty line, so "a\r\nb\r\n" is
    // two lines and "" none). Clears the changed mark. The new lines are stored
    // before the old ones are let go, so running out of memory (std::bad_alloc)
    // leaves the log as it was.
    void replaceAll(QStringView text);
    // The same for Latin-1 text (a file of plain ASCII is that), stored
    // without a detour through UTF-16.
    void replaceAll(QLatin1StringView text);

    // The lines of a Latin-1 text that arrives in pieces, such as a file read a
    // piece at a time, stored as they come: the text never has to sit in memory
    // whole beside its copy in the store. The lines are split as replaceAll
    // splits them, wherever the pieces cut the text, between CR and LF too.
    class Replacement
    {
    public:
        Replacement();
        ~Replacement();
        Replacement(Replacement &&other) noexcept;
        Replacement &operator=(Replacement &&other) noexcept;
        void add(QLatin1StringView piece);

    private:
        friend class RecordLog;
        struct Builder;
        std::unique_ptr<Builder> d;
    };
    // Replaces the whole log with the lines of the text given so far, as
    // replaceAll(text) does; the replacement is left empty.
    void replaceAll(Replacement &&replacement);
    // Empties the log and clears the changed mark.
    void clear();

    bool isModified() const;
    void setModified(bool modified);
    // Goes up with every change that may alter a line already there
    // (replaceLines, replaceAll, clear), never with append: whoever keeps
    // something worked out from lines by number knows when to drop it.
    quint64 rewriteCount() const;

    // The whole log as a memo's text: every line followed by CR LF, UTF-8.
    QByteArray toUtf8Text() const;
    // The same for lines first .. first+count-1 (clamped to the log), so a
    // large log can be written piece by piece.
    QByteArray toUtf8Text(int first, int count) const;
    // Bytes held by the store (for the benchmarks).
    qint64 memoryUsed() const;

signals:
    void appended(int first, int count);
    void linesReplaced(int first, int removed, int inserted);
    void reset(); // replaceAll or clear
    void modifiedChanged(bool modified);

private:
    void markModified(bool modified);
    template <typename Unit>
    void replaceAllWith(const Unit *text, qsizetype size);

    struct Store;
    Store *d;
};
