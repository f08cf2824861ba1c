#include "record_log.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

// How the lines are held. A memo-like text widget spends close to a kilobyte
// per 64-character line; a day-and-night log of a three-week incubation has
// about 1.8 million lines, so the log keeps its own store:
//
// - the characters of the lines sit in large byte chunks, one byte per
//   character when every character of the line is Latin-1 (record lines are
//   ASCII), else the line's UTF-16 as it is, so any typed text survives;
// - an index of 8-byte entries (chunk, offset, length and three flags) says
//   where line i lives: at 1.8 million lines every byte of an entry is close
//   to two megabytes. The index is kept in fixed blocks, so it grows without
//   ever copying itself and line i is found in O(1). Inserting or removing
//   lines in the middle shifts the entries after them (a memmove per block);
//   the line bytes never move for that.
// - replaced or removed lines leave dead bytes behind. A chunk whose bytes are
//   all dead is freed at once; when dead bytes pile up beyond a quarter of the
//   live ones, the chunks holding them are copied out and freed.

namespace {

constexpr int kBlockShift = 14;
constexpr int kBlockSize = 1 << kBlockShift; // index entries per block
constexpr int kBlockMask = kBlockSize - 1;
constexpr quint32 kChunkBytes = 2u << 20; // the size of a huge page on x86-64 and ARM64
constexpr quint32 kOwnChunkFrom = 1u << 16; // lines this long get a chunk of their own
// Where the bytes go and how the entry describes them must agree.
constexpr bool HasOwnChunk(quint32 bytes)
{
    return bytes >= kOwnChunkFrom;
}
constexpr quint32 kChunkIdBits = 24;
constexpr quint32 kNoChunk = (1u << kChunkIdBits) - 1; // the entry of an empty line
constexpr quint32 kLengthMask = (1u << 30) - 1; // longest line one entry describes
constexpr qint64 kCompactSlack = qint64(4) << 20;

// Where a line lives, packed into 64 bits:
//   bits  0..23  the chunk;
//   bits 24..60  in a shared chunk, the offset (21 bits: a chunk is 2 MiB) and
//                then the characters (16 bits: such a line has fewer than
//                kOwnChunkFrom bytes); in a chunk of its own, where the offset
//                is 0, the characters (up to kLengthMask);
//   bit  61      the line has a chunk of its own;
//   bit  62      the line holds a character above U+007F;
//   bit  63      the line is stored as UTF-16 (it holds one above U+00FF).
struct Entry
{
    quint64 bits;

    static constexpr int kPlaceShift = kChunkIdBits;
    static constexpr int kOffsetBits = 21;
    static constexpr quint64 kOwn = quint64(1) << 61;
    static constexpr quint64 kNonAscii = quint64(1) << 62;
    static constexpr quint64 kWide = quint64(1) << 63;
    static constexpr quint64 kPlaceMask = (quint64(1) << 37) - 1;

    static Entry empty() { return Entry{kNoChunk}; }
    static Entry make(quint32 chunk, quint32 offset, quint32 chars, bool own, bool wide, bool nonAscii)
    {
        Entry entry{(nonAscii ? kNonAscii : 0) | (wide ? kWide : 0)};
        entry.place(chunk, offset, chars, own);
        return entry;
    }

    quint32 chunk() const { return quint32(bits) & kNoChunk; }
    bool own() const { return bits & kOwn; }
    quint32 offset() const { return own() ? 0 : quint32(place()) & ((1u << kOffsetBits) - 1); }
    quint32 chars() const { return own() ? quint32(place()) : quint32(place() >> kOffsetBits); }
    bool wide() const { return bits & kWide; }
    bool ascii() const { return !(bits & kNonAscii); }
    quint32 bytes() const { return wide() ? chars() * 2 : chars(); }

    // The same line, copied to another chunk and offset.
    void moveTo(quint32 chunk, quint32 offset) { place(chunk, offset, chars(), own()); }

private:
    quint64 place() const { return (bits >> kPlaceShift) & kPlaceMask; }
    void place(quint32 chunk, quint32 offset, quint32 chars, bool own)
    {
        const quint64 where = own ? quint64(chars) : quint64(offset) | (quint64(chars) << kOffsetBits);
        bits = (bits & (kNonAscii | kWide)) | (own ? kOwn : 0) | (where << kPlaceShift) | chunk;
    }
};
static_assert(sizeof(Entry) == 8);
static_assert(kChunkBytes == 1u << Entry::kOffsetBits);
static_assert(kOwnChunkFrom <= 1u << 16);

// The bytes of a chunk. A full-size chunk is asked for as one huge page
// where the system offers them: a three-week log fills sixty chunks, and page
// by page they would take thirty thousand page faults to load, which costs
// more than reading the file.
struct ChunkRelease
{
    size_t mapped = 0; // bytes mapped for the chunk, or 0 when it came from new[]

    void operator()(char *bytes) const
    {
#ifdef Q_OS_LINUX
        if (mapped) {
            munmap(bytes, mapped);
            return;
        }
#endif
        delete[] bytes;
    }
};
using ChunkBytes = std::unique_ptr<char[], ChunkRelease>;

ChunkBytes AllocateChunkBytes(quint32 capacity)
{
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    if (capacity == kChunkBytes) {
        // Twice the size, so that a whole aligned huge page lies inside; the
        // rest is given back at once.
        const size_t span = size_t(capacity) * 2;
        void *mapping = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED)
            throw std::bad_alloc();
        char *const start = static_cast<char *>(mapping);
        char *const aligned = reinterpret_cast<char *>((reinterpret_cast<std::uintptr_t>(start) + capacity - 1)
                                                       & ~std::uintptr_t(capacity - 1));
        if (aligned > start)
            munmap(start, size_t(aligned - start));
        char *const end = aligned + capacity;
        if (start + span > end)
            munmap(end, size_t(start + span - end));
        madvise(aligned, capacity, MADV_HUGEPAGE); // only a hint: without it, plain pages
        return ChunkBytes(aligned, ChunkRelease{capacity});
    }
#endif
    return ChunkBytes(new char[capacity]); // left uninitialised: pages cost nothing until written
}

struct Chunk
{
    ChunkBytes data;
    quint32 capacity = 0;
    quint32 used = 0;
    quint32 dead = 0;
};

// Calls add(begin, length, bitsOfAllChars) for every line of text, given as
// UTF-16 (char16_t) or Latin-1 (uchar) units. With wholeText the text is a
// memo's whole text: a final line break ends the last line and adds no empty
// one, and "" holds no line. Otherwise the text is meant as one line: "" is
// one empty line and a final break is followed by one.
template <typename Unit, typename Add>
void splitLines(const Unit *p, qsizetype size, bool wholeText, Add &&add)
{
    const Unit *const end = p + size;
    if (p == end) {
        if (!wholeText)
            add(p, 0, char16_t(0));
        return;
    }
    for (;;) {
        const Unit *const start = p;
        char16_t bits = 0;
        while (p < end && *p != '\r' && *p != '\n') {
            bits |= *p;
            ++p;
        }
        add(start, p - start, bits);
        if (p == end)
            return;
        p += (*p == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 1;
        if (p == end) {
            if (!wholeText)
                add(p, 0, char16_t(0));
            return;
        }
    }
}

template <typename Add>
void splitLines(QStringView text, bool wholeText, Add &&add)
{
    splitLines(text.utf16(), text.size(), wholeText, std::forward<Add>(add));
}

bool hasLineBreak(QStringView text)
{
    for (const QChar c : text) {
        if (c == u'\r' || c == u'\n')
            return true;
    }
    return false;
}

class LineStore
{
public:
    int count() const { return m_count; }
    const Entry &at(int i) const { return m_blocks[size_t(i) >> kBlockShift][i & kBlockMask]; }
    Entry &at(int i) { return m_blocks[size_t(i) >> kBlockShift][i & kBlockMask]; }

    // Stores the characters of a line of any length; a line longer than an
    // entry can describe (a billion characters) goes in as several lines.
    template <typename Unit, typename Sink>
    void store(const Unit *chars, qsizetype length, char16_t bits, Sink &&sink)
    {
        do {
            const quint32 piece = quint32(std::min<qsizetype>(length, kLengthMask));
            sink(storeOne(chars, piece, bits));
            chars += piece;
            length -= piece;
        } while (length > 0);
    }

    void push(const Entry &entry)
    {
        if (size_t(m_count) == m_blocks.size() * kBlockSize)
            m_blocks.emplace_back(new Entry[kBlockSize]);
        at(m_count) = entry;
        ++m_count;
    }

    void resize(int n)
    {
        const size_t blocks = (size_t(n) + kBlockMask) >> kBlockShift;
        while (m_blocks.size() < blocks)
            m_blocks.emplace_back(new Entry[kBlockSize]);
        // One spare block, so editing at a block boundary does not churn.
        while (m_blocks.size() > blocks + 1)
            m_blocks.pop_back();
        m_count = n;
    }

    // Moves n entries from src to dst (both inside the index; the ranges may overlap).
    void move(int dst, int src, int n)
    {
        if (n <= 0 || dst == src)
            return;
        if (dst < src) {
            while (n > 0) {
                const int span = std::min({n, kBlockSize - (src & kBlockMask), kBlockSize - (dst & kBlockMask)});
                std::memmove(&at(dst), &at(src), size_t(span) * sizeof(Entry));
                dst += span;
                src += span;
                n -= span;
            }
        } else {
            int srcEnd = src + n;
            int dstEnd = dst + n;
            while (n > 0) {
                const int span = std::min({n, ((srcEnd - 1) & kBlockMask) + 1, ((dstEnd - 1) & kBlockMask) + 1});
                std::memmove(&at(dstEnd - span), &at(srcEnd - span), size_t(span) * sizeof(Entry));
                srcEnd -= span;
                dstEnd -= span;
                n -= span;
            }
        }
    }

    // The entry's line is gone from the index: its bytes are dead.
    void release(const Entry &entry)
    {
        const quint32 id = entry.chunk();
        if (id == kNoChunk)
            return;
        const quint32 bytes = entry.bytes();
        m_liveBytes -= bytes;
        Chunk &chunk = m_chunks[id];
        chunk.dead += bytes;
        m_deadBytes += bytes;
        if (chunk.dead == chunk.used) {
            m_deadBytes -= chunk.dead;
            if (id == m_tail) {
                chunk.used = 0;
                chunk.dead = 0;
            } else {
                freeChunk(id);
            }
        }
    }

    const char *bytes(const Entry &entry) const { return m_chunks[entry.chunk()].data.get() + entry.offset(); }

    void copyChars(const Entry &entry, QChar *dst) const { copyChars(entry, 0, entry.chars(), dst); }

    // Characters from .. from+n-1 of the line (the caller keeps them inside it).
    void copyChars(const Entry &entry, quint32 from, quint32 n, QChar *dst) const
    {
        if (n == 0)
            return;
        const char *src = bytes(entry);
        if (entry.wide()) {
            std::memcpy(static_cast<void *>(dst), src + size_t(from) * 2, size_t(n) * 2);
        } else {
            char16_t *out = reinterpret_cast<char16_t *>(dst);
            for (quint32 k = 0; k < n; ++k)
                out[k] = uchar(src[from + k]);
        }
    }

    void compactIfWorthIt()
    {
        if (m_deadBytes > kCompactSlack + m_liveBytes / 4)
            compact();
    }

    // Copies the live lines out of every chunk that holds dead bytes, then frees
    // those chunks. Costs at most the live bytes, and runs only after dead bytes
    // worth a quarter of them have piled up.
    void compact()
    {
        std::vector<char> marked(m_chunks.size(), 0);
        bool any = false;
        for (size_t id = 0; id < m_chunks.size(); ++id) {
            if (m_chunks[id].data && m_chunks[id].dead > 0) {
                marked[id] = 1;
                any = true;
            }
        }
        if (!any)
            return;
        if (m_tail != kNoChunk && marked[m_tail])
            m_tail = kNoChunk;
        for (int i = 0; i < m_count; ++i) {
            Entry &entry = at(i);
            if (entry.chunk() >= marked.size() || !marked[entry.chunk()])
                continue;
            const quint32 n = entry.bytes();
            const char *src = bytes(entry);
            quint32 chunk = 0;
            quint32 offset = 0;
            char *dst = allocate(n, chunk, offset);
            std::memcpy(dst, src, n);
            entry.moveTo(chunk, offset);
        }
        for (size_t id = 0; id < marked.size(); ++id) {
            if (marked[id])
                freeChunk(quint32(id));
        }
        m_deadBytes = 0;
    }

    qint64 memoryUsed() const
    {
        qint64 total = qint64(sizeof(LineStore));
        total += qint64(m_blocks.capacity() * sizeof(m_blocks[0])) + qint64(m_blocks.size()) * kBlockSize * qint64(sizeof(Entry));
        total += qint64(m_chunks.capacity() * sizeof(Chunk)) + qint64(m_freeChunks.capacity() * sizeof(quint32));
        for (const Chunk &chunk : m_chunks)
            total += chunk.capacity;
        return total;
    }

private:
    template <typename Unit>
    Entry storeOne(const Unit *chars, quint32 n, char16_t bits)
    {
        if (n == 0)
            return Entry::empty();
        const bool wide = bits >= 0x100;
        const quint32 size = wide ? n * 2 : n;
        quint32 chunk = 0;
        quint32 offset = 0;
        char *dst = allocate(size, chunk, offset);
        const Entry entry = Entry::make(chunk, offset, n, HasOwnChunk(size), wide, bits >= 0x80);
        if (sizeof(Unit) == 1 || wide) {
            std::memcpy(dst, chars, size);
        } else {
            for (quint32 k = 0; k < n; ++k)
                dst[k] = char(chars[k]);
        }
        m_liveBytes += size;
        return entry;
    }

    char *allocate(quint32 size, quint32 &chunkId, quint32 &offset)
    {
        if (HasOwnChunk(size)) {
            chunkId = newChunk(size);
            m_chunks[chunkId].used = size;
            offset = 0;
            return m_chunks[chunkId].data.get();
        }
        if (m_tail == kNoChunk || m_chunks[m_tail].capacity - m_chunks[m_tail].used < size)
            m_tail = newChunk(kChunkBytes);
        Chunk &chunk = m_chunks[m_tail];
        chunkId = m_tail;
        offset = chunk.used;
        chunk.used += size;
        return chunk.data.get() + offset;
    }

    quint32 newChunk(quint32 capacity)
    {
        quint32 id;
        if (!m_freeChunks.empty()) {
            id = m_freeChunks.back();
            m_freeChunks.pop_back();
        } else {
            id = quint32(m_chunks.size());
            if (id >= kNoChunk) // more than an entry can name
                throw std::bad_alloc();
            m_chunks.emplace_back();
        }
        Chunk &chunk = m_chunks[id];
        chunk.data = AllocateChunkBytes(capacity);
        chunk.capacity = capacity;
        chunk.used = 0;
        chunk.dead = 0;
        return id;
    }

    void freeChunk(quint32 id)
    {
        m_chunks[id] = Chunk{};
        m_freeChunks.push_back(id);
    }

    std::vector<std::unique_ptr<Entry[]>> m_blocks;
    int m_count = 0;
    std::vector<Chunk> m_chunks;
    std::vector<quint32> m_freeChunks;
    quint32 m_tail = kNoChunk;
    qint64 m_liveBytes = 0;
    qint64 m_deadBytes = 0;
};

} // namespace

struct RecordLog::Store
{
    LineStore lines;
    bool modified = false;
    quint64 rewrites = 0;
};

RecordLog::RecordLog(QObject *parent)
    : QObject(parent), d(new Store)
{
}

RecordLog::~RecordLog()
{
    delete d;
}

int RecordLog::count() const
{
    return d->lines.count();
}

QString RecordLog::line(int i) const
{
    if (i < 0 || i >= d->lines.count())
        return QString();
    const Entry &entry = d->lines.at(i);
    QString text(qsizetype(entry.chars()), Qt::Uninitialized);
    d->lines.copyChars(entry, text.data());
    return text;
}

QString RecordLog::linePart(int i, int from, int count) const
{
    if (i < 0 || i >= d->lines.count())
        return QString();
    const Entry &entry = d->lines.at(i);
    const qint64 first = std::clamp<qint64>(from, 0, entry.chars());
    const qint64 n = std::clamp<qint64>(count, 0, qint64(entry.chars()) - first);
    QString text(qsizetype(n), Qt::Uninitialized);
    d->lines.copyChars(entry, quint32(first), quint32(n), text.data());
    return text;
}

int RecordLog::lineLength(int i) const
{
    if (i < 0 || i >= d->lines.count())
        return 0;
    return int(d->lines.at(i).chars());
}

void RecordLog::readLine(int i, QString &into) const
{
    if (i < 0 || i >= d->lines.count()) {
        into.resize(0);
        return;
    }
    const Entry &entry = d->lines.at(i);
    into.resize(qsizetype(entry.chars()));
    d->lines.copyChars(entry, into.data());
}

bool RecordLog::latin1Line(int i, QLatin1StringView &line) const
{
    if (i < 0 || i >= d->lines.count())
        return false;
    const Entry &entry = d->lines.at(i);
    if (entry.wide())
        return false;
    line = QLatin1StringView(entry.chars() == 0 ? "" : d->lines.bytes(entry), qsizetype(entry.chars()));
    return true;
}

void RecordLog::append(const QString &line)
{
    LineStore &lines = d->lines;
    const int first = lines.count();
    if (!hasLineBreak(line)) {
        char16_t bits = 0;
        for (const QChar c : line)
            bits |= c.unicode();
        lines.store(QStringView(line).utf16(), line.size(), bits, [&lines](const Entry &e) { lines.push(e); });
    } else {
        splitLines(line, false, [&lines](const char16_t *s, qsizetype n, char16_t bits) {
            lines.store(s, n, bits, [&lines](const Entry &e) { lines.push(e); });
        });
    }
    emit appended(first, lines.count() - first);
    markModified(true);
}

void RecordLog::replaceLines(int first, int removeCount, const QStringList &newLines)
{
    LineStore &lines = d->lines;
    const int oldCount = lines.count();
    first = std::clamp(first, 0, oldCount);
    removeCount = std::clamp(removeCount, 0, oldCount - first);
    if (removeCount == 0 && newLines.isEmpty())
        return;

    for (int i = first; i < first + removeCount; ++i)
        lines.release(lines.at(i));

    std::vector<Entry> added;
    added.reserve(size_t(newLines.size()));
    auto keep = [&added](const Entry &e) { added.push_back(e); };
    for (const QString &text : newLines) {
        splitLines(text, false, [&lines, &keep](const char16_t *s, qsizetype n, char16_t bits) {
            lines.store(s, n, bits, keep);
        });
    }

    const int inserted = int(added.size());
    const int tail = oldCount - first - removeCount;
    const int newCount = oldCount - removeCount + inserted;
    if (newCount > oldCount) {
        lines.resize(newCount);
        lines.move(first + inserted, first + removeCount, tail);
    } else {
        lines.move(first + inserted, first + removeCount, tail);
        lines.resize(newCount);
    }
    for (int k = 0; k < inserted; ++k)
        lines.at(first + k) = added[size_t(k)];
    lines.compactIfWorthIt();
    ++d->rewrites;

    emit linesReplaced(first, removeCount, inserted);
    markModified(true);
}

template <typename Unit>
void RecordLog::replaceAllWith(const Unit *text, qsizetype size)
{
    LineStore fresh;
    splitLines(text, size, true, [&fresh](const Unit *s, qsizetype n, char16_t bits) {
        fresh.store(s, n, bits, [&fresh](const Entry &e) { fresh.push(e); });
    });
    d->lines = std::move(fresh);
    ++d->rewrites;
    emit reset();
    markModified(false);
}

void RecordLog::replaceAll(QStringView text)
{
    replaceAllWith(text.utf16(), text.size());
}

void RecordLog::replaceAll(QLatin1StringView text)
{
    Replacement replacement;
    replacement.add(text);
    replaceAll(std::move(replacement));
}

struct RecordLog::Replacement::Builder
{
    LineStore lines;
    // The start of a line whose end is still to come, kept only across the
    // cut between two pieces.
    std::vector<uchar> unfinished;
    // The last piece ended in CR: an LF that starts the next one belongs to it.
    bool afterCr = false;

    void storeLine(const uchar *chars, qsizetype length, char16_t bits)
    {
        lines.store(chars, length, bits, [this](const Entry &e) { lines.push(e); });
    }

    void add(const uchar *p, qsizetype size)
    {
        const uchar *const end = p + size;
        if (afterCr && p < end) {
            afterCr = false;
            if (*p == '\n')
                ++p;
        }
        while (p < end) {
            const uchar *const start = p;
            char16_t bits = 0;
            while (p < end && *p != '\r' && *p != '\n') {
                bits |= *p;
                ++p;
            }
            if (p == end) {
                unfinished.insert(unfinished.end(), start, end);
                return;
            }
            if (unfinished.empty()) {
                storeLine(start, p - start, bits);
            } else {
                unfinished.insert(unfinished.end(), start, p);
                finishUnfinished();
            }
            if (*p == '\r' && p + 1 == end)
                afterCr = true;
            p += (*p == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 1;
        }
    }

    // The text is over: a last line without a line break is a line all the same.
    void finish()
    {
        if (!unfinished.empty())
            finishUnfinished();
    }

private:
    void finishUnfinished()
    {
        char16_t bits = 0;
        for (const uchar c : unfinished)
            bits |= c;
        storeLine(unfinished.data(), qsizetype(unfinished.size()), bits);
        unfinished.clear();
    }
};

RecordLog::Replacement::Replacement()
    : d(std::make_unique<Builder>())
{
}

RecordLog::Replacement::~Replacement() = default;
RecordLog::Replacement::Replacement(Replacement &&other) noexcept = default;
RecordLog::Replacement &RecordLog::Replacement::operator=(Replacement &&other) noexcept = default;

void RecordLog::Replacement::add(QLatin1StringView piece)
{
    if (!d)
        d = std::make_unique<Builder>();
    d->add(reinterpret_cast<const uchar *>(piece.data()), piece.size());
}

void RecordLog::replaceAll(Replacement &&replacement)
{
    Replacement taken = std::move(replacement);
    LineStore fresh;
    if (taken.d) {
        taken.d->finish();
        fresh = std::move(taken.d->lines);
    }
    d->lines = std::move(fresh);
    ++d->rewrites;
    emit reset();
    markModified(false);
}

void RecordLog::clear()
{
    d->lines = LineStore();
    ++d->rewrites;
    emit reset();
    markModified(false);
}

quint64 RecordLog::rewriteCount() const
{
    return d->rewrites;
}

bool RecordLog::isModified() const
{
    return d->modified;
}

void RecordLog::setModified(bool modified)
{
    markModified(modified);
}

void RecordLog::markModified(bool modified)
{
    if (d->modified == modified)
        return;
    d->modified = modified;
    emit modifiedChanged(modified);
}

QByteArray RecordLog::toUtf8Text() const
{
    return toUtf8Text(0, count());
}

QByteArray RecordLog::toUtf8Text(int first, int count) const
{
    const LineStore &lines = d->lines;
    first = std::clamp(first, 0, lines.count());
    const int end = first + std::clamp(count, 0, lines.count() - first);

    // Room for the worst case first, trimmed at the end: one pass over the
    // bytes and no regrowth of a buffer that may hold a hundred megabytes.
    qsizetype bound = 0;
    for (int i = first; i < end; ++i) {
        const Entry &entry = lines.at(i);
        const qsizetype n = entry.chars();
        bound += 2 + (entry.ascii() ? n : entry.wide() ? 3 * n : 2 * n);
    }
    QByteArray out;
    out.resize(bound);
    char *w = out.data();
    QString wideLine;
    for (int i = first; i < end; ++i) {
        const Entry &entry = lines.at(i);
        const quint32 n = entry.chars();
        if (n > 0) {
            const char *src = lines.bytes(entry);
            if (entry.ascii()) {
                std::memcpy(w, src, n);
                w += n;
            } else if (!entry.wide()) {
                for (quint32 k = 0; k < n; ++k) {
                    const uchar c = uchar(src[k]);
                    if (c < 0x80) {
                        *w++ = char(c);
                    } else {
                        *w++ = char(0xC0 | (c >> 6));
                        *w++ = char(0x80 | (c & 0x3F));
                    }
                }
            } else {
                readLine(i, wideLine);
                const QByteArray utf8 = wideLine.toUtf8();
                std::memcpy(w, utf8.constData(), size_t(utf8.size()));
                w += utf8.size();
            }
        }
        *w++ = '\r';
        *w++ = '\n';
    }
    out.truncate(w - out.constData());
    return out;
}

qint64 RecordLog::memoryUsed() const
{
    return qint64(sizeof(Store)) + d->lines.memoryUsed() - qint64(sizeof(LineStore));
}
