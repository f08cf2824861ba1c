#pragma once

#include "core/record_log.h"
#include "core/reports.h"

#include <QDialog>
#include <QFont>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class LogView;
class QMenu;
class QStatusBar;

// How the report window reaches the configuration file and the font dialog.
// Every member may be left empty: the design font is then kept, nothing is
// stored and the standard font dialog is used.
struct FormLogSettings
{
    // Font/NameLog and Font/SizeLog, each defaulting to the given design font.
    std::function<QFont(const QFont &designFont)> loadFont;
    // Writes Font/NameLog (text) and Font/SizeLog (points) at once. A failed
    // write may throw AppError: it leaves "Шрифт" for the general error box,
    // after the memo has already taken the new font.
    std::function<void(const QString &family, int pointSize)> storeFont;
    // Asks the user for a font, preset with initial; nothing when cancelled.
    std::function<std::optional<QFont>(const QFont &initial, QWidget *parent)> chooseFont;

    // Loads and stores through the configuration file at path (Font/NameLog,
    // Font/SizeLog), opened at each use; the standard font dialog.
    static FormLogSettings fromConfigFile(const QString &path);
};

// The modal report window "Данные": one report of output switching, built from
// the record log when the window opens and again whenever the user picks
// another report in its own menu.
//
// The caller owns the window and makes a new one for every opening, typically
// on the stack around exec(); it does not delete itself on close. log and
// reportKind belong to the main window and must outlive this window; the
// window reads the log and changes nothing but reportKind.
//
// The report is held in a line store of the window's own and shown by an
// editable view that lays out only the lines on screen: a heater pulsing on
// every record line gives a report as long as the log itself (millions of
// lines), which a text document would take many seconds to lay out while the
// modal window held up the whole program. The user's edits go to that store
// only and are lost at the next build, as with any rebuilt report.
class TFormLog : public QDialog
{
    Q_OBJECT
public:
    TFormLog(const RecordLog &log, ReportKind &reportKind, FormLogSettings settings, QWidget *parent);

    // The memo's design font, also the default of the remembered font.
    static QFont designFont();

    // The memo; its log() is the report as shown, edits included.
    LogView *memo() const { return Memo1; }

    void FormCreate();
    void N2Click();
    void N3Click();
    void N4Click();
    void N5Click();
    void N6Click();
    void N7Click();
    void N8Click();
    void N10Click();
    void N12Click();
    void N13Click();
    // Replaces the memo text by the report that the shared kind names.
    void BuildReport();

private:
    void chooseReport(ReportKind kind);
    void showReport(QStringList lines);
    QAction *addItem(QMenu *menu, const char *name, const QString &caption, void (TFormLog::*handler)());

    const RecordLog &m_log;
    ReportKind &m_reportKind;
    FormLogSettings m_settings;

    // The report as shown. The view, a child widget, is deleted after the
    // members are gone, which LogView allows: it then shows nothing.
    RecordLog m_report;
    LogView *Memo1 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
};
