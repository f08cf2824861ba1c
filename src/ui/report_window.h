#pragma once

#include "core/record_log.h"
#include "core/reports.h"

#include <QDialog>
#include <QFont>
#include <QString>

class LogView;
class QMenuBar;

// The modal report window "Данные": one report of output switching, built from
// the record log when the window opens and again whenever the user picks
// another report in its own menu.
//
// The caller owns the window and makes a new one for every opening, typically
// on the stack around exec(); it does not delete itself on close. The record
// log must outlive the window, which only reads it. The font of the report is
// remembered in the configuration file (Font/NameLog, Font/SizeLog), read when
// the window opens and written when the user chooses one; a file that does not
// exist gives the design font.
//
// The report is held in a line store of the window's own and shown by an
// editable view that lays out only the lines on screen: a heater pulsing on
// every record line gives a report as long as the log itself (millions of
// lines), which a text document would take many seconds to lay out while the
// modal window held up the whole program. The user's edits go to that store
// only and are lost at the next build, as with any rebuilt report.
class ReportWindow : public QDialog
{
    Q_OBJECT
public:
    ReportWindow(const RecordLog &log, ReportKind kind, QString configFile, QWidget *parent);

    // The view's design font, also the default of the remembered font.
    static QFont designFont();

    // The report shown now (the user may have chosen another since the opening).
    ReportKind reportKind() const { return m_kind; }

public slots:
    // Builds the report of that kind from the log as it is now.
    void showReport(ReportKind kind);
    // "Копировать все": the whole report to the clipboard.
    void copyAll();
    // "Шрифт": the font dialog; name and size of the chosen font are taken and
    // remembered. A failed write throws AppError after the view took the font.
    void chooseFont();

private:
    QMenuBar *buildMenus();
    void fillView(QStringList lines);

    const RecordLog &m_log;
    ReportKind m_kind;
    const QString m_configFile;

    // The report as shown. The view, a child widget, is deleted after the
    // members are gone, which LogView allows: it then shows nothing.
    RecordLog m_report;
    LogView *m_view = nullptr;
};
