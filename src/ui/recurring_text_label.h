#pragma once

#include <QFont>
#include <QLabel>
#include <QList>
#include <QPalette>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <array>

// A label for texts that keep coming back, as a temperature that wavers
// within a few tenths: it keeps the pictures of the last texts it painted and
// puts a kept picture on the screen when its text returns, instead of laying
// the text out and drawing its glyphs again. Shaping and drawing a short text
// costs far more than copying the few thousand pixels of a panel, and the
// panels change with every reading.
//
// Only a plain-text label that fills its own background with one opaque
// colour is painted this way, on a screen without scaling; anything else
// (a pixmap, rich or selectable text, a style sheet) is painted as QLabel
// paints it. A picture is kept together with everything that shapes its
// look (size, colours, font, frame, alignment, state), so a palette change,
// as a blinking alarm makes, gives a picture of its own.
class RecurringTextLabel : public QLabel
{
    Q_OBJECT
public:
    explicit RecurringTextLabel(QWidget *parent = nullptr);

    // Pictures kept at most; the one shown longest ago goes first.
    static constexpr int KeptPictures = 16;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Everything besides the text that shapes the picture.
    struct Look
    {
        std::array<QRgb, QPalette::NColorRoles> colours{}; // of the current colour group
        QSize size;
        QFont font;
        const QStyle *style = nullptr;
        std::array<int, 13> settings{}; // frame, alignment, margins, roles, state

        bool operator==(const Look &other) const
        {
            return colours == other.colours && size == other.size && settings == other.settings
                && style == other.style && font == other.font;
        }
    };

    bool paintsOwnPicture() const;
    Look currentLook() const;
    void paintPicture(QPixmap &picture);

    struct Kept
    {
        QString text;
        Look look;
        QPixmap picture;
    };
    QList<Kept> m_kept; // most recently shown first
};
