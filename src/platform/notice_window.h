#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;

// The program's own notice, for a desktop that has neither a notification
// server nor a notification area: a small frameless window that stays on top
// in the bottom-right corner of the screen, with the warning icon, a title
// and a text. Its window title is the notice's title. Each notice replaces
// the one before; it goes after its timeout, and a click on it takes it away
// and reports clicked().
class NoticeWindow : public QWidget
{
    Q_OBJECT
public:
    explicit NoticeWindow(QWidget *parent = nullptr);

    // A timeout of 0 or less keeps the notice until it is clicked or replaced.
    void showNotice(const QString &title, const QString &text, int timeoutMs);
    QString title() const;
    QString text() const;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void placeInCorner();

    QLabel *m_title = nullptr;
    QLabel *m_text = nullptr;
    QTimer m_timeout;
};
