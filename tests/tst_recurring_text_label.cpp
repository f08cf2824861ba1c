// The panel label that keeps the pictures of texts it has shown: whatever
// its texts, colours, font, size and state go through, the screen shows what
// Qt's own label paints, and a text that comes back is not laid out again.

#include "ui/recurring_text_label.h"

#include <QApplication>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleFactory>
#include <QtTest>

namespace {

// Counts the texts a style is asked to draw.
class CountingStyle : public QProxyStyle
{
public:
    // Wraps a Fusion style, so counted drawing matches the application style set in initTestCase.
    CountingStyle()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {
    }
    // Every text a label asks the style to paint passes through here; counting and then forwarding
    // leaves the painted pixels unchanged.
    void drawItemText(QPainter *painter, const QRect &rect, int flags, const QPalette &palette, bool enabled,
                      const QString &text, QPalette::ColorRole role) const override
    {
        ++texts;
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, role);
    }
    // Mutable because drawItemText is const; the test sets it to zero before the steps it
    // measures.
    mutable int texts = 0;
};

// The label in a window beside a QLabel of Qt's own; every step is done to
// both, and both are painted the normal way, into the same window.
struct BesideQtsOwn
{
    // Both labels are children of window, so a single window grab captures both.
    BesideQtsOwn()
        : label(&window)
        , plain(&window)
    {
        // Both labels get the same frame, alignment, wrapping, background fill and 10-point font,
        // so any pixel difference comes from painting alone.
        for (QLabel *l : {static_cast<QLabel *>(&label), &plain}) {
            // As the main window's panels are made.
            l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            l->setAlignment(Qt::AlignCenter);
            l->setWordWrap(true);
            l->setAutoFillBackground(true);
            QFont bigger = l->font();
            bigger.setPointSize(10);
            l->setFont(bigger);
        }
        // Same size, placed 80 pixels apart, so grabs of equal size compare directly.
        label.setGeometry(0, 0, 65, 68);
        plain.setGeometry(0, 80, 65, 68);
        window.resize(120, 160);
        // The window is moved 100 pixels off the cursor, so the pointer does not lie over either
        // label.
        window.move(QCursor::pos() + QPoint(100, 100));
        window.show();
    }

    // A step reads "what:value"; the split is at the first colon, so the value keeps any later
    // colons, and "size" takes "WxH".
    void step(const QString &step)
    {
        const QString what = step.section(QLatin1Char(':'), 0, 0);
        const QString value = step.section(QLatin1Char(':'), 1);
        for (QLabel *l : {static_cast<QLabel *>(&label), &plain}) {
            if (what == QLatin1String("text")) {
                l->setText(value);
            } else if (what == QLatin1String("colour")) {
                QPalette palette = l->palette();
                palette.setColor(QPalette::Window, QColor(value));
                l->setPalette(palette);
            } else if (what == QLatin1String("points")) {
                QFont font = l->font();
                font.setPointSize(value.toInt());
                l->setFont(font);
            } else if (what == QLatin1String("size")) {
                l->resize(value.section(QLatin1Char('x'), 0, 0).toInt(), value.section(QLatin1Char('x'), 1).toInt());
            } else if (what == QLatin1String("enabled")) {
                l->setEnabled(value == QLatin1String("yes"));
            } else if (what == QLatin1String("topright")) {
                l->setAlignment(Qt::AlignRight | Qt::AlignTop);
                l->setMargin(value.toInt());
            } else if (what == QLatin1String("noframe")) {
                l->setFrameStyle(QFrame::NoFrame);
            } else {
                // An unknown step fails the test rather than being ignored, and QFAIL returns from
                // step at once.
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
            }
        }
        // Lets the pending repaints of both labels happen before the screen is grabbed.
        QCoreApplication::processEvents();
    }

    // Grabs the widget's rectangle from the window on screen, not a render into an image, so the
    // comparison covers what is actually shown; RGB32 gives both grabs the same format.
    QImage onScreen(const QWidget &widget) const
    {
        return window.screen()
            ->grabWindow(window.winId(), widget.x(), widget.y(), widget.width(), widget.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    QWidget window;
    RecurringTextLabel label;
    QLabel plain;
};

} // namespace

class TestRecurringTextLabel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void screenShowsWhatQLabelPaints_data();
    void screenShowsWhatQLabelPaints();
    void returningTextIsNotDrawnAgain();
};

void TestRecurringTextLabel::initTestCase()
{
    // Both labels paint with the same Fusion style, whatever the platform default is.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

void TestRecurringTextLabel::screenShowsWhatQLabelPaints_data()
{
    QTest::addColumn<QStringList>("steps");
    const QString t1 = QStringLiteral("text:37,5°C");
    const QString t2 = QStringLiteral("text:37,6°C");
    // t1 and t2 alternate, so texts come back, and "38°C" is a text not seen before.
    QTest::newRow("texts come back") << QStringList{t1, t2, t1, t2, QStringLiteral("text:38°C"), t1};
    QTest::newRow("alarm blinks") << QStringList{t1, QStringLiteral("colour:#ff0000"), t2, QStringLiteral("colour:#efefef"),
                                                 t1, QStringLiteral("colour:#ff0000"), t2, t1};
    // Shrinking the width to 40 makes the longer text wrap, so kept pictures must follow the new
    // size.
    QTest::newRow("long text wraps") << QStringList{QStringLiteral("text:29,5°C  52"), QStringLiteral("size:40x68"),
                                                    QStringLiteral("text:29,6°C  52"), QStringLiteral("text:29,5°C  52")};
    QTest::newRow("font changes") << QStringList{t1, QStringLiteral("points:14"), t2, t1, QStringLiteral("points:8"), t1};
    QTest::newRow("resized") << QStringList{t1, QStringLiteral("size:90x40"), t1, t2, QStringLiteral("size:65x68"), t1};
    QTest::newRow("disabled") << QStringList{t1, QStringLiteral("enabled:no"), t2, t1, QStringLiteral("enabled:yes"), t2};
    QTest::newRow("aligned top right with margin") << QStringList{t1, QStringLiteral("topright:3"), t2, t1};
    QTest::newRow("no frame") << QStringList{QStringLiteral("noframe:"), t1, t2, t1};
    // Rich text must look as QLabel paints it, also when it comes back.
    QTest::newRow("rich text as QLabel paints it")
        << QStringList{t1, QStringLiteral("text:<b>37</b>"), t1, QStringLiteral("text:<b>37</b>")};
}

void TestRecurringTextLabel::screenShowsWhatQLabelPaints()
{
    QFETCH(QStringList, steps);
    BesideQtsOwn fixture;
    // A grab taken before the window is exposed would have nothing to compare.
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.window));
    for (const QString &step : steps) {
        fixture.step(step);
        const QImage shown = fixture.onScreen(fixture.label);
        QVERIFY2(!shown.isNull(), "nothing grabbed");
        // Comparing after every step shows a stale picture at the first step where a change should
        // have appeared.
        QVERIFY2(shown == fixture.onScreen(fixture.plain), qPrintable(QStringLiteral("after ") + step));
    }
}

void TestRecurringTextLabel::returningTextIsNotDrawnAgain()
{
    BesideQtsOwn fixture;
    CountingStyle keeping;
    CountingStyle plain;
    // Each label gets its own counting style, so the two counts stay separate.
    fixture.label.setStyle(&keeping);
    fixture.plain.setStyle(&plain);
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.window));
    // Six texts with three distinct values: 37,5 comes back twice and 37,6 once.
    const QStringList texts{QStringLiteral("37,5°C"), QStringLiteral("37,6°C"), QStringLiteral("37,5°C"),
                            QStringLiteral("37,6°C"), QStringLiteral("37,5°C"), QStringLiteral("37,7°C")};
    // Counts are reset after the window is exposed, so only the paints caused by the six texts are
    // counted.
    keeping.texts = plain.texts = 0;
    for (const QString &text : texts)
        fixture.step(QStringLiteral("text:") + text);
    QCOMPARE(plain.texts, texts.size()); // every text was painted
    QCOMPARE(keeping.texts, 3);          // each of the three drawn once
    QVERIFY(fixture.onScreen(fixture.label) == fixture.onScreen(fixture.plain));
}

QTEST_MAIN(TestRecurringTextLabel)
#include "tst_recurring_text_label.moc"
