#pragma once

#include <QString>

#include <optional>

// An INI file with the semantics of the Windows private-profile functions,
// named by its path. It keeps no image of the file: every call opens the file,
// reads or rewrites it, and lets it go, so another program (or a second copy of
// this one) may change it between calls.
//
// Format: "[Section]" lines open sections, "Key=Value" lines hold values;
// section and key names compare without regard to letter case; a value is
// the text after the first '=' with surrounding blanks removed. Lines of any
// other kind (comments, blank lines, keys nobody asks for, junk) are kept as
// they are through every write.
//
// Reads never fail: a missing, unreadable or oversized file, a missing section
// or key, or a value that does not read as the asked kind give the caller's
// default. Writes take effect at once and replace the file atomically (a new
// file is written beside it and renamed over it), so a crash never leaves a
// cut file; two programs writing concurrently serialise on a lock file beside
// it, and the last write wins. The first write creates the file, and the
// folders above it where they are missing. A write that cannot be made throws
// AppError "Unable to write to <path>" and leaves the file as it was.
//
// Text encoding: see core/text_encoding.h. A file keeps the encoding and line
// ending (CR LF or LF) it had; a new file is UTF-8 with CR LF.
class IniFile
{
public:
    explicit IniFile(QString path);

    QString path() const { return m_path; }

    // The value, cut to 2047 characters as the Windows functions return it.
    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;
    // Decimal, or hexadecimal after "$", "0x" or "0X", with an optional sign
    // before it; a value outside the range of int reads as unreadable.
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    // Read as an integer; non-zero is true.
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;
    // The integer, or nothing when the key is missing or its text is unreadable.
    std::optional<int> readIntegerIfValid(const QString &section, const QString &key) const;
    // The raw value text, or nothing when the key is missing (the 2047 cut applied).
    std::optional<QString> readStringIfPresent(const QString &section, const QString &key) const;
    bool hasKey(const QString &section, const QString &key) const;

    // Line breaks in a value would split it into other keys; they are written
    // as blanks. Section and key names come from the program, never from input.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value); // "1" or "0"

    // Longest value text a read returns.
    static constexpr int MaxValueLength = 2047;
    // A larger file is not ours: reads give defaults and writes refuse it rather
    // than rewrite what could not be read.
    static constexpr qint64 MaxFileSize = 8 * 1024 * 1024;

private:
    QString m_path;
};
