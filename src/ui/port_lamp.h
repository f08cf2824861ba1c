#pragma once

#include <QWidget>

class SerialLink;

// The port lamp: a small green light, lit while the serial link reports the
// port open and dark otherwise. It shows the real state of the port, so it
// goes dark while a vanished device is being waited for even though the link
// is still wanted open.
class PortLamp : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Size = 25;

    explicit PortLamp(QWidget *parent = nullptr);

    // Follows link from now on (link must outlive the lamp or be destroyed
    // with it); takes its current state at once.
    void follow(const SerialLink *link);

    bool isLit() const { return m_lit; }
    void setLit(bool lit);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_lit = false;
};
