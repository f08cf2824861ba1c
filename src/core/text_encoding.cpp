#include "text_encoding.h"

#include <QStringDecoder>

#include <array>
#include <memory>
#include <optional>

namespace {

// Windows-1251, bytes 0x80 to 0xFF. 0x98 is unassigned in the code page; it
// maps to U+0098 as Windows itself does, so decoding never loses a byte.
constexpr std::array<char16_t, 128> kWindows1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // F8
};

const QByteArray kUtf8Bom("\xEF\xBB\xBF", 3);

bool IsValidUtf8(const QByteArray &bytes)
{
    // Stateless: a sequence cut off at the end counts as an error too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

QString DecodeWindows1251(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = b < 0x80 ? QChar(b) : QChar(kWindows1251High[b - 0x80]);
    }
    return text;
}

// Nothing when the text holds a character the code page lacks.
std::optional<QByteArray> EncodeWindows1251(const QString &text)
{
    // Byte for each UTF-16 unit, 0 where the code page has none (no high
    // byte is 0, and units below 0x80 are handled before the lookup).
    static const auto reverse = [] {
        auto table = std::make_unique<std::array<unsigned char, 0x10000>>();
        table->fill(0);
        for (std::size_t i = 0; i < kWindows1251High.size(); ++i)
            (*table)[kWindows1251High[i]] = static_cast<unsigned char>(0x80 + i);
        return table;
    }();
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *out = bytes.data();
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        const unsigned char b = u < 0x80 ? static_cast<unsigned char>(u) : (*reverse)[u];
        if (u >= 0x80 && b == 0)
            return std::nullopt;
        *out++ = static_cast<char>(b);
    }
    return bytes;
}

} // namespace

FileTextEncoding DetectFileTextEncoding(const QByteArray &bytes)
{
    if (bytes.startsWith(kUtf8Bom))
        return FileTextEncoding::Utf8WithBom;
    return IsValidUtf8(bytes) ? FileTextEncoding::Utf8 : FileTextEncoding::Windows1251;
}

QString DecodeFileText(const QByteArray &bytes)
{
    switch (DetectFileTextEncoding(bytes)) {
    case FileTextEncoding::Utf8WithBom:
        return QString::fromUtf8(bytes.constData() + kUtf8Bom.size(), bytes.size() - kUtf8Bom.size());
    case FileTextEncoding::Utf8:
        return QString::fromUtf8(bytes);
    case FileTextEncoding::Windows1251:
        break;
    }
    return DecodeWindows1251(bytes);
}

QByteArray EncodeFileText(const QString &text)
{
    return text.toUtf8();
}

QByteArray EncodeFileTextAs(const QString &text, FileTextEncoding encoding)
{
    switch (encoding) {
    case FileTextEncoding::Utf8WithBom:
        return kUtf8Bom + text.toUtf8();
    case FileTextEncoding::Windows1251:
        if (const auto bytes = EncodeWindows1251(text))
            return *bytes;
        break;
    case FileTextEncoding::Utf8:
        break;
    }
    return EncodeFileText(text);
}
