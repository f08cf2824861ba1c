#pragma once

#include "core/program_paths.h"

#include <QDialog>
#include <QList>

class QLabel;

// The About box. Link labels turn blue and underlined under the mouse and go
// back to black once the mouse is over the background; a click on a link
// opens it with the desktop's default handler, a click on the background
// closes the box. Its labels carry their designed names (Label1 to Label10).
//
// Below the designed contents it shows where the program keeps its files (the
// configuration file and the folder of the daily files) and opens that folder
// with the desktop's file manager.
//
// Every text stands at its designed place in "MS Sans Serif" 8 pt, or in its
// stand-in where that font is missing. Where a wider font needs more room, a
// column moves right or a row down just enough that nothing overlaps, and the
// box grows to hold it all; a path too long for the widest box is shortened
// in the middle and shown whole in its tooltip.
class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AboutDialog(const ProgramPaths &paths, QWidget *parent = nullptr);

    // The three address labels.
    QList<QLabel *> links() const { return m_links; }
    // Whether a link label is shown in its hover look.
    static bool isHot(const QLabel *label);

    // The folder of the daily files, made first where it is missing, opened
    // with the desktop's file manager. False, with a message to the user, when
    // it cannot be made or the desktop cannot open it.
    bool openLogFolder();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void buildControls();
    void placeControls();
    static void setHot(QLabel *label, bool hot);
    void coolLinks();

    const ProgramPaths m_paths;
    QList<QLabel *> m_links;
};
