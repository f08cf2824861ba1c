#include "about_dialog.h"

#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QUrl>

namespace {

struct Caption
{
    const char *name;
    const char *text;
    int left;
    int top;
    bool link;
};

// The program has no home page of its own, and nothing is invented for it;
// the components named are the Qt modules really in use.
constexpr Caption Captions[] = {
    {"Label10", "V1.21   24.04.2011", 100, 8, false},
    {"Label8", "Домашняя страничка", 8, 28, false},
    {"Label9", "не указана", 128, 28, false},
    {"Label1", "В программе использованны следующие компоненты", 8, 52, false},
    {"Label7", "2D графики", 8, 72, false},
    {"Label2", "https://doc.qt.io/qt-6/qpainter.html", 88, 72, true},
    {"Label6", "Qt Serial Port", 8, 88, false},
    {"Label3", "https://doc.qt.io/qt-6/qtserialport-index.html", 88, 88, true},
    {"Label5", "Qt Widgets", 8, 104, false},
    {"Label4", "https://doc.qt.io/qt-6/qsystemtrayicon.html", 88, 104, true},
};

} // namespace

AboutDialog::AboutDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("О программе"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setFixedSize(298, 153);
    setMouseTracking(true);

    for (const Caption &caption : Captions) {
        auto *label = new QLabel(QString::fromUtf8(caption.text), this);
        label->setObjectName(QLatin1String(caption.name));
        label->move(caption.left, caption.top);
        label->adjustSize();
        label->setMouseTracking(true);
        if (!caption.link)
            continue;
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
        setHot(label, false);
        m_links << label;
    }

    auto *note = new QLineEdit(QStringLiteral("Программа распространяется бесплатно."), this);
    note->setObjectName(QStringLiteral("Edit1"));
    note->setGeometry(44, 128, 201, 17);
    note->setReadOnly(true);
    note->setFrame(false);
    QPalette palette = note->palette();
    palette.setColor(QPalette::Base, this->palette().color(QPalette::Window));
    note->setPalette(palette);
}

bool AboutDialog::isHot(const QLabel *label)
{
    return label->font().underline();
}

void AboutDialog::setHot(QLabel *label, bool hot)
{
    QFont font = label->font();
    font.setUnderline(hot);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, hot ? QColor(Qt::blue) : QColor(Qt::black));
    label->setPalette(palette);
}

void AboutDialog::coolLinks()
{
    for (QLabel *link : std::as_const(m_links))
        setHot(link, false);
}

bool AboutDialog::eventFilter(QObject *watched, QEvent *event)
{
    auto *label = qobject_cast<QLabel *>(watched);
    if (label && m_links.contains(label)) {
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
            setHot(label, true);
            // Labels pass mouse moves on to the box, which would cool the link again.
            return event->type() == QEvent::MouseMove;
        }
        if (event->type() == QEvent::MouseButtonPress)
            return true; // a press on a link must not count as a click on the background
        if (event->type() == QEvent::MouseButtonRelease) {
            // The outcome is not examined: a desktop without a browser just does nothing.
            QDesktopServices::openUrl(QUrl(label->text()));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void AboutDialog::mouseMoveEvent(QMouseEvent *event)
{
    coolLinks();
    QDialog::mouseMoveEvent(event);
}

void AboutDialog::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        close();
    QDialog::mousePressEvent(event);
}
