#pragma once

#include <QDialog>
#include <QList>

class QLabel;

// The About box. Link labels turn blue and underlined under the mouse and go
// back to black once the mouse is over the background; a click on a link
// opens it with the desktop's default handler, a click on the background
// closes the box. Its labels carry their designed names (Label1 to Label10).
class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent = nullptr);

    // The three address labels.
    QList<QLabel *> links() const { return m_links; }
    // Whether a link label is shown in its hover look.
    static bool isHot(const QLabel *label);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    static void setHot(QLabel *label, bool hot);
    void coolLinks();

    QList<QLabel *> m_links;
};
