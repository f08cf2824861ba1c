#pragma once

#include <QDialog>
#include <QList>

class QLabel;
class QLineEdit;

// The About box. Link labels turn blue and underlined under the mouse and go
// back to black once the mouse is over the background; a click on a link
// opens it with the desktop's default handler, a click on the background
// closes the box.
class TfAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TfAbout(QWidget *parent = nullptr);

    QLabel *Label10 = nullptr;
    QLabel *Label8 = nullptr;
    QLabel *Label9 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label7 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *Edit1 = nullptr;

    QList<QLabel *> links() const { return m_links; }
    // Whether a link label is shown in its hover look.
    static bool isHot(const QLabel *label);

    void Label2MouseMove(QLabel *label);
    void FormMouseMove();
    void Label4Click(QLabel *label);
    void FormClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QLabel *addLabel(const QString &text, int left, int top);
    void setHot(QLabel *label, bool hot);

    QList<QLabel *> m_links;
};
