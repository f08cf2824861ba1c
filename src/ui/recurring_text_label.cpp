#include "ui/recurring_text_label.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>

RecurringTextLabel::RecurringTextLabel(QWidget *parent)
    : QLabel(parent)
{
}

void RecurringTextLabel::changeEvent(QEvent *event)
{
    // A style draws frames and text its own way; none of the kept pictures
    // is its picture.
    if (event->type() == QEvent::StyleChange)
        m_kept.clear();
    QLabel::changeEvent(event);
}

bool RecurringTextLabel::paintsOwnPicture() const
{
    if (text().isEmpty() || !pixmap().isNull() || movie() || !picture().isNull())
        return false;
    const bool plain = textFormat() == Qt::PlainText || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(text()));
    if (!plain || (textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)))
        return false;
    if (buddy() && text().contains(QLatin1Char('&')))
        return false; // a shortcut underline follows the style's wishes
    if (!autoFillBackground())
        return false;
    const QBrush background = palette().brush(backgroundRole());
    if (background.style() != Qt::SolidPattern || background.color().alpha() != 255)
        return false;
    if (!styleSheet().isEmpty() || !qApp->styleSheet().isEmpty())
        return false;
    return devicePixelRatioF() == 1.0 && width() > 0 && height() > 0;
}

RecurringTextLabel::Look RecurringTextLabel::currentLook() const
{
    Look look;
    const QPalette colours = palette(); // in the widget's current colour group
    for (int role = 0; role < QPalette::NColorRoles; ++role)
        look.colours[size_t(role)] = colours.color(QPalette::ColorRole(role)).rgba();
    look.size = size();
    look.font = font();
    look.style = style();
    look.settings = {isEnabled(), isActiveWindow(), hasFocus(), underMouse(),
                     frameStyle(), lineWidth(), midLineWidth(), margin(), indent(),
                     int(alignment()), wordWrap(), int(layoutDirection()),
                     int(foregroundRole()) * 64 + int(backgroundRole())};
    return look;
}

// What QLabel paints for plain text over the background the widget machinery
// fills in first: the frame, then the text in the contents rectangle less the
// margin and, beside a frame, half an 'x' of indent on the aligned sides.
void RecurringTextLabel::paintPicture(QPixmap &picture)
{
    picture.fill(palette().color(backgroundRole()));
    QPainter painter(&picture);
    painter.setPen(palette().color(foregroundRole()));
    painter.setBrush(palette().brush(backgroundRole()));
    painter.setFont(font());
    painter.setLayoutDirection(layoutDirection());
    drawFrame(&painter);

    const bool rightToLeft = text().isRightToLeft();
    int align = QStyle::visualAlignment(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight, alignment());
    if (wordWrap())
        align |= Qt::TextWordWrap;
    QRect textRect = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    int shift = indent();
    if (shift < 0 && frameWidth())
        shift = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin();
    if (shift > 0) {
        if (align & Qt::AlignLeft)
            textRect.setLeft(textRect.left() + shift);
        if (align & Qt::AlignRight)
            textRect.setRight(textRect.right() - shift);
        if (align & Qt::AlignTop)
            textRect.setTop(textRect.top() + shift);
        if (align & Qt::AlignBottom)
            textRect.setBottom(textRect.bottom() - shift);
    }
    const int flags = align | (rightToLeft ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight);
    QStyleOption option;
    option.initFrom(this);
    style()->drawItemText(&painter, textRect, flags, option.palette, isEnabled(), text(), foregroundRole());
}

void RecurringTextLabel::paintEvent(QPaintEvent *event)
{
    if (!paintsOwnPicture()) {
        m_kept.clear();
        QLabel::paintEvent(event);
        return;
    }
    const Look look = currentLook();
    const QString shown = text();
    int found = -1;
    for (int i = 0; i < m_kept.size(); ++i) {
        if (m_kept[i].text == shown && m_kept[i].look == look) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        QPixmap picture(size());
        // Fonts are sized for the device they are drawn on; a picture must be
        // drawn at the screen's resolution to match it.
        if (picture.logicalDpiX() != logicalDpiX() || picture.logicalDpiY() != logicalDpiY()) {
            m_kept.clear();
            QLabel::paintEvent(event);
            return;
        }
        paintPicture(picture);
        m_kept.prepend(Kept{shown, look, picture});
        if (m_kept.size() > KeptPictures)
            m_kept.removeLast();
    } else if (found > 0) {
        m_kept.move(found, 0);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_kept.first().picture);
}
