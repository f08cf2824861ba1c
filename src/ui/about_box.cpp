/*
 * Builds a fixed-size About dialog out of labels placed at set coordinates, three of which act as
 * links. The constructor makes each label through addLabel and then hands the three link labels to
 * the event filter. The filter heats a link while the mouse is over it and opens the link's text
 * as an address when the button is released. The box's own mouse-move handler cools every link
 * again, and a left press on the background closes the box. The hover state is kept only in each
 * link's font underline, which isHot reads back.
 */
#include "about_box.h"

#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QUrl>

TfAbout::TfAbout(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("О программе"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setFixedSize(298, 153);
    // Tracking lets the box receive moves with no button held, which is what cools a link once the
    // mouse leaves it.
    setMouseTracking(true);

    Label10 = addLabel(QStringLiteral("V1.21   24.04.2011"), 100, 8);
    Label8 = addLabel(QStringLiteral("Домашняя страничка"), 8, 28);
    // The program has no home page of its own; nothing is invented here.
    Label9 = addLabel(QStringLiteral("не указана"), 128, 28);
    Label1 = addLabel(QStringLiteral("В программе использованны следующие компоненты"), 8, 52);
    // The components really in use are Qt's; the links name them.
    Label7 = addLabel(QStringLiteral("2D графики"), 8, 72);
    Label2 = addLabel(QStringLiteral("https://doc.qt.io/qt-6/qpainter.html"), 88, 72);
    Label6 = addLabel(QStringLiteral("Qt Serial Port"), 8, 88);
    Label3 = addLabel(QStringLiteral("https://doc.qt.io/qt-6/qtserialport-index.html"), 88, 88);
    Label5 = addLabel(QStringLiteral("Qt Widgets"), 8, 104);
    Label4 = addLabel(QStringLiteral("https://doc.qt.io/qt-6/qsystemtrayicon.html"), 88, 104);
    // eventFilter recognises a link only by its place in this list, so it must be filled before
    // the filters are installed.
    m_links = {Label2, Label3, Label4};

    for (QLabel *link : std::as_const(m_links)) {
        link->setCursor(Qt::PointingHandCursor);
        link->installEventFilter(this);
        // Starting cold sets the black colour explicitly, so each link's palette is set before any
        // hover.
        setHot(link, false);
    }

    Edit1 = new QLineEdit(QStringLiteral("Программа распространяется бесплатно."), this);
    Edit1->setGeometry(44, 128, 201, 17);
    Edit1->setReadOnly(true);
    Edit1->setFrame(false);
    QPalette palette = Edit1->palette();
    // The read-only note takes the window colour as its base, so it looks like plain text on the
    // box.
    palette.setColor(QPalette::Base, this->palette().color(QPalette::Window));
    Edit1->setPalette(palette);
}

QLabel *TfAbout::addLabel(const QString &text, int left, int top)
{
    auto *label = new QLabel(text, this);
    label->move(left, top);
    label->adjustSize();
    label->setMouseTracking(true);
    return label;
}

bool TfAbout::isHot(const QLabel *label)
{
    // The underline is set together with the colour in setHot, so it stands for the whole hover
    // look.
    return label->font().underline();
}

void TfAbout::setHot(QLabel *label, bool hot)
{
    QFont font = label->font();
    font.setUnderline(hot);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, hot ? QColor(Qt::blue) : QColor(Qt::black));
    label->setPalette(palette);
}

void TfAbout::Label2MouseMove(QLabel *label)
{
    setHot(label, true);
}

void TfAbout::FormMouseMove()
{
    for (QLabel *link : std::as_const(m_links))
        setHot(link, false);
}

void TfAbout::Label4Click(QLabel *label)
{
    // The outcome is not examined: a desktop without a browser just does nothing.
    QDesktopServices::openUrl(QUrl(label->text()));
}

void TfAbout::FormClick()
{
    close();
}

bool TfAbout::eventFilter(QObject *watched, QEvent *event)
{
    auto *label = qobject_cast<QLabel *>(watched);
    if (label && m_links.contains(label)) {
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
            Label2MouseMove(label);
            // Labels pass mouse moves on to the box, which would cool the link again.
            return event->type() == QEvent::MouseMove;
        }
        if (event->type() == QEvent::MouseButtonPress)
            return true; // a press on a link must not count as a click on the background
        if (event->type() == QEvent::MouseButtonRelease) {
            Label4Click(label);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfAbout::mouseMoveEvent(QMouseEvent *event)
{
    FormMouseMove();
    QDialog::mouseMoveEvent(event);
}

void TfAbout::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        FormClick();
    QDialog::mousePressEvent(event);
}
