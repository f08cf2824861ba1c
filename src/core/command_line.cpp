/*
 * Handles the command line before normal startup. AnswerInformationOptions looks for a help or
 * version switch; when it finds one, it prints the text and returns exit code 0, and otherwise it
 * returns nothing so startup goes on. RefuseLeftoverArguments rejects a list holding anything
 * besides the program name, with code 2 and a pointer to --help. VersionText and HelpText build
 * the printed texts from the edition and, for help, the running copy's file locations.
 */
#include "command_line.h"

#include "edition.h"
#include "locations.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

enum class Request { Start, Help, Version };

Request RequestIn(int argc, char **argv)
{
    // The first help or version switch in order of appearance wins; "--" ends the scan, so nothing
    // after it counts.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--")
            break;
        if (arg == "-h" || arg == "--help" || arg == "-?")
            return Request::Help;
        if (arg == "-v" || arg == "--version")
            return Request::Version;
    }
    return Request::Start;
}

void Print(std::FILE *stream, const QString &text)
{
    // Converted to the local 8-bit encoding and flushed at once, so the output appears before the
    // program exits.
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

QString VersionText(const Edition &edition)
{
    return edition.programName + QLatin1Char(' ') + QStringLiteral(INCUMON_VERSION) + QLatin1Char('\n');
}

QString HelpText(const Edition &edition, const Locations &locations)
{
    const QString layout = edition.layout == Layout::Tall ? QStringLiteral("вертикальное окно")
                                                          : QStringLiteral("широкое окно");
    return QStringLiteral("Использование: %1 [-h | -v]\n"
                          "\n"
                          "Монитор инкубатора, %2. Принимает показания контроллера\n"
                          "инкубатора по последовательному порту, показывает температуры\n"
                          "и влажность, подаёт тревогу, рисует график и ведёт ежедневную\n"
                          "статистику.\n"
                          "\n"
                          "Параметры:\n"
                          "  -h, --help     показать эту справку и выйти\n"
                          "  -v, --version  показать версию и выйти\n"
                          "\n"
                          "Файлы:\n"
                          "  %3\n"
                          "      настройки\n"
                          "  %4/ГГГГ-ММ-ДД.txt\n"
                          "      ежедневная статистика\n")
        .arg(edition.programName, layout, locations.configPath, locations.logDir());
}

std::optional<int> AnswerInformationOptions(int &argc, char **argv, const Edition &edition)
{
    const Request request = RequestIn(argc, argv);
    if (request == Request::Start)
        return std::nullopt;
    if (request == Request::Version) {
        Print(stdout, VersionText(edition));
        return 0;
    }
    // The files named are this copy's: the application object knows where it runs.
    const QCoreApplication app(argc, argv);
    Print(stdout, HelpText(edition, RunningProgramLocations()));
    return 0;
}

std::optional<int> RefuseLeftoverArguments(const QStringList &arguments, const Edition &edition)
{
    // An empty list or one holding only the program name passes; otherwise the first extra
    // argument is named.
    if (arguments.size() < 2)
        return std::nullopt;
    Print(stderr, QStringLiteral("%1: неизвестный параметр «%2»\nСправка: %1 --help\n")
                      .arg(edition.programName, arguments.at(1)));
    return 2;
}
