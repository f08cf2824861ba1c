#pragma once

#include <QByteArray>
#include <QString>

// The one place that decides how the program's text files are encoded: the
// configuration file and loaded record logs may come from Windows machines
// where they were written in the Russian 8-bit code page (Windows-1251), or
// from this program, which writes UTF-8. Decoding never fails and needs no
// codec from Qt: Windows-1251 is decoded by a table of our own.

// How a file's bytes were (or are to be) encoded.
enum class FileTextEncoding {
    Utf8,        // valid UTF-8 (plain ASCII included), no byte-order mark
    Utf8WithBom, // UTF-8 behind the EF BB BF mark
    Windows1251, // anything that is not valid UTF-8
};

// Which encoding DecodeFileText will use for these bytes: UTF-8 with a mark
// when they start with one, UTF-8 when they are valid UTF-8, otherwise
// Windows-1251 (where every byte decodes, so even binary junk reads).
FileTextEncoding DetectFileTextEncoding(const QByteArray &bytes);

// The text of a file's bytes, the mark stripped. Windows-1251 decoding is
// reversible byte for byte (the one unassigned byte 0x98 reads as U+0098).
QString DecodeFileText(const QByteArray &bytes);

// Text as the program writes new files: UTF-8 without a mark.
QByteArray EncodeFileText(const QString &text);

// Text for a file that was read as `encoding`, so that an edited file keeps
// the form other programs expect and lines nobody changed keep their bytes.
// A Windows-1251 file that must take a character the code page lacks is
// written as UTF-8 instead (its text stays the same, only its bytes change).
QByteArray EncodeFileTextAs(const QString &text, FileTextEncoding encoding);
