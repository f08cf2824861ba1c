#include "application.h"

#include "core/app_error.h"
#include "core/command_line.h"
#include "core/edition.h"
#include "core/program_paths.h"
#include "main_window.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <cstdio>

IncumonApplication::IncumonApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool IncumonApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const AppError &error) {
        showGeneralError(error.message());
    } catch (const std::exception &error) {
        showGeneralError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        showGeneralError(QStringLiteral("Неизвестная ошибка"));
    }
    return false;
}

void IncumonApplication::showGeneralError(const QString &text)
{
    std::fprintf(stderr, "incumon: %s\n", qPrintable(text));
    // A re-entrant box per failure would pile up modal loops; one at a time.
    static bool showing = false;
    if (showing)
        return;
    showing = true;
    QMessageBox box(QMessageBox::Critical, title(), text, QMessageBox::Ok);
    box.exec();
    showing = false;
}

QString IncumonApplication::title()
{
    return QStringLiteral("Монитор инкубатора");
}

int RunProgram(int argc, char *argv[], const Edition &edition)
{
    if (const std::optional<int> answered = AnswerInformationOptions(argc, argv, edition))
        return *answered;
    IncumonApplication app(argc, argv);
    if (const std::optional<int> refused = RefuseLeftoverArguments(app.arguments(), edition))
        return *refused;
    app.setApplicationName(edition.programName);
    // Ties the windows to the launcher, for its icon and name in the task bar.
    app.setDesktopFileName(edition.programName);
    // No display name: on X11 Qt would append it to every window's caption,
    // and the dialogs' captions are exactly their own.
    app.setQuitOnLastWindowClosed(false);

    // Standard buttons (Да, Нет, Отмена) in Russian where Qt's translations are installed.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTranslator);

    MainWindow window(edition, ProgramPaths::forRunningProgram());
    window.start();
    return app.exec();
}
