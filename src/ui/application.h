#pragma once

#include <QApplication>

struct Edition;

// The application object. Any exception that escapes an event handler ends
// here and is shown in the general error box; the program then goes on.
class IncumonApplication : public QApplication
{
    Q_OBJECT
public:
    IncumonApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // Shows text in the general error box (or, where no box can be shown,
    // on standard error). Never throws.
    static void showGeneralError(const QString &text);

    // The program's title: the main window's caption and the caption of the
    // boxes titled after the application.
    static QString title();

    // While the program ends with nobody to answer, the general error goes to
    // standard error only, never to a box that would wait.
    static void setUnattended(bool unattended);

signals:
    // The application is asked to quit: by the session manager when the
    // desktop session really ends, or by the program's own quit().
    void quitRequested();

protected:
    bool event(QEvent *event) override;
};

// Runs one edition of the program: creates the main window and the event loop.
int RunProgram(int argc, char *argv[], const Edition &edition);
