/*
 * Builds and runs the program's own notice window. The constructor lays out a warning icon beside
 * a bold title over a wrapping text, all in tooltip colours, and wires a single-shot timer to hide
 * the window. showNotice sets the texts, fixes the height to fit the fixed width, places the
 * window in the primary screen's bottom-right corner, shows it, and then starts or stops the
 * timer. A left click stops the timer, hides the window and emits clicked().
 */
#include "notice_window.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>

namespace {
constexpr int Width = 320;
// Distance from the screen's edges, clear of a panel's edge.
constexpr int Margin = 12;
} // namespace

NoticeWindow::NoticeWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("NoticeWindow"));
    // Shown over whatever the user is doing, without taking the keyboard.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11NetWmWindowTypeNotification);
    // Closing the notice must not end the program, even when it is the last visible window.
    setAttribute(Qt::WA_QuitOnClose, false);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    setCursor(Qt::PointingHandCursor);

    auto *icon = new QLabel(this);
    // The icon takes the style's message-box icon size, so it matches the warning of a message
    // box.
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(side, side));
    icon->setAlignment(Qt::AlignTop);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("NoticeTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_title->setWordWrap(true);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("NoticeText"));
    m_text->setWordWrap(true);
    // The texts are the program's own and a port's name: never markup.
    m_title->setTextFormat(Qt::PlainText);
    m_text->setTextFormat(Qt::PlainText);
    // Each label paints in the tooltip text colour, so it stays readable on the tooltip
    // background.
    for (QLabel *label : {icon, m_title, m_text})
        label->setForegroundRole(QPalette::ToolTipText);

    auto *layout = new QGridLayout(this);
    // The icon spans both rows of column 0, and column 1 takes all spare width, so the texts wrap
    // there within the fixed width.
    layout->addWidget(icon, 0, 0, 2, 1);
    layout->addWidget(m_title, 0, 1);
    layout->addWidget(m_text, 1, 1);
    layout->setColumnStretch(1, 1);
    setFixedWidth(Width);

    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, &QWidget::hide);
}

void NoticeWindow::showNotice(const QString &title, const QString &text, int timeoutMs)
{
    setWindowTitle(title);
    m_title->setText(title);
    m_text->setText(text);
    // With the width fixed, the layout's height for that width fits the wrapped texts. Where
    // heightForWidth gives 0 or less, the size hint's height is used instead.
    setFixedHeight(heightForWidth(Width) > 0 ? heightForWidth(Width) : sizeHint().height());
    // The window is placed after its height is fixed, because its position is computed from the
    // current size.
    placeInCorner();
    show();
    raise();
    // A new notice restarts the timer. A timeout of 0 or less stops a running timer, so the new
    // notice stays.
    if (timeoutMs > 0)
        m_timeout.start(timeoutMs);
    else
        m_timeout.stop();
}

QString NoticeWindow::title() const
{
    return m_title->text();
}

QString NoticeWindow::text() const
{
    return m_text->text();
}

void NoticeWindow::placeInCorner()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // QRect's right() and bottom() lie one pixel inside the edge, hence the +1. For example, an
    // area spanning x 0..1919 puts the left edge at 1919-12-320+1 = 1588, so the window ends 12
    // pixels from the edge.
    move(area.right() - Margin - width() + 1, area.bottom() - Margin - height() + 1);
}

void NoticeWindow::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // Without a frame of the window manager's, a line of its own sets it off.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::ToolTipText));
    // The rectangle shrinks by one pixel so that the pen's line falls inside the widget on the
    // right and bottom.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void NoticeWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_timeout.stop();
        hide();
        emit clicked();
    }
    // The press is still handed to QWidget, for other buttons as well.
    QWidget::mousePressEvent(event);
}
