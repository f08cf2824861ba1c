#include "application.h"

#include "core/app_error.h"
#include "core/command_line.h"
#include "core/edition.h"
#include "core/program_paths.h"
#include "main_window.h"
#include "platform/ending_deadline.h"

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

namespace {
bool g_unattended = false;
} // namespace

bool IncumonApplication::event(QEvent *event)
{
    // Before the windows are asked to close, so the main window ends without
    // its question when the session manager says the session is over.
    if (event->type() == QEvent::Quit)
        emit quitRequested();
    return QApplication::event(event);
}

void IncumonApplication::setUnattended(bool unattended)
{
    g_unattended = unattended;
}

void IncumonApplication::showGeneralError(const QString &text)
{
    std::fprintf(stderr, "incumon: %s\n", qPrintable(text));
    // A re-entrant box per failure would pile up modal loops; one at a time.
    static bool showing = false;
    if (showing || g_unattended)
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

    // However the ending goes, the program is gone soon after the system asked.
    EndingDeadline::enable(edition.programName);

    MainWindow window(edition, ProgramPaths::forRunningProgram());
    window.start();
    return app.exec();
}
