// Writes the program's icon into an icon theme folder for installing: the
// SVG and the PNG sizes of the hicolor theme, drawn by the same code as the
// window's icon. Usage: incumon-icon-export <folder>; makes <folder>/hicolor.
#include "platform/app_icon.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QDir out(QFile::decodeName(argv[1]) + QStringLiteral("/hicolor"));
    const auto fail = [](const QString &path) {
        std::fprintf(stderr, "incumon-icon-export: cannot write %s\n", qPrintable(path));
        return 1;
    };
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = out.filePath(QStringLiteral("%1x%1/apps").arg(size));
        const QString path = folder + QStringLiteral("/incumon.png");
        if (!QDir().mkpath(folder) || !AppIconImage(size).save(path, "PNG"))
            return fail(path);
    }
    const QString folder = out.filePath(QStringLiteral("scalable/apps"));
    const QString path = folder + QStringLiteral("/incumon.svg");
    QFile svg(path);
    const QByteArray bytes = AppIconSvg(256);
    if (!QDir().mkpath(folder) || !svg.open(QIODevice::WriteOnly) || svg.write(bytes) != bytes.size())
        return fail(path);
    return 0;
}
