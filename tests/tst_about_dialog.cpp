#include "core/edition.h"
#include "ui/about_dialog.h"
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <QtTest>

#include "test_support.h"

namespace {
// Catches what the box hands to the desktop, so no browser ever starts.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

// A point just inside a label's left end, so long link texts do not push it
// past the box's edge.
QPoint onLabel(const QLabel *label)
{
    return label->pos() + QPoint(4, label->height() / 2);
}

bool looksHot(const QLabel *label)
{
    return AboutDialog::isHot(label) && label->palette().color(QPalette::WindowText) == QColor(Qt::blue);
}

bool looksCold(const QLabel *label)
{
    return !AboutDialog::isHot(label) && label->palette().color(QPalette::WindowText) == QColor(Qt::black);
}
} // namespace

class TestAboutDialog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void contents();
    void hoverLightsOneLink_data();
    void hoverLightsOneLink();
    void linkToLinkKeepsBothLit();
    void backgroundClickCloses();
    void linkClickOpensItsTextAndStays();
    void openedFromMainWindow();

private:
    void showBox();
    // A spot of the box's own background, away from every label and the note.
    QPoint background() const { return QPoint(290, 10); }
    void moveTo(const QPoint &pos) { QTest::mouseMove(m_box->windowHandle(), pos); }

    std::unique_ptr<AboutDialog> m_box;
};

void TestAboutDialog::init()
{
    m_box = std::make_unique<AboutDialog>();
}

void TestAboutDialog::cleanup()
{
    m_box.reset();
}

void TestAboutDialog::showBox()
{
    m_box->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_box.get()));
    QCOMPARE(m_box->childAt(background()), nullptr);
}

void TestAboutDialog::contents()
{
    QCOMPARE(m_box->windowTitle(), QStringLiteral("О программе"));
    QCOMPARE(m_box->size(), QSize(298, 153));
    QCOMPARE(m_box->minimumSize(), m_box->maximumSize());
    const QList<QPair<const char *, QString>> texts{
        {"Label10", QStringLiteral("V1.21   24.04.2011")},
        {"Label8", QStringLiteral("Домашняя страничка")},
        {"Label1", QStringLiteral("В программе использованны следующие компоненты")},
        {"Label7", QStringLiteral("2D графики")},
    };
    for (const auto &[name, text] : texts) {
        const auto *label = m_box->findChild<QLabel *>(QLatin1String(name));
        QVERIFY2(label, name);
        QCOMPARE(label->text(), text);
    }
    QVERIFY(!m_box->links().isEmpty());
    for (const QLabel *link : m_box->links()) {
        QVERIFY2(looksCold(link), qPrintable(link->text()));
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    }
}

void TestAboutDialog::hoverLightsOneLink_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < AboutDialog().links().size(); ++i)
        QTest::addRow("link %d", i) << i;
}

// The mouse over one link lights that link only; the background puts it out.
void TestAboutDialog::hoverLightsOneLink()
{
    QFETCH(int, index);
    showBox();
    const QList<QLabel *> links = m_box->links();
    moveTo(background());
    moveTo(onLabel(links[index]));
    for (int i = 0; i < links.size(); ++i)
        QVERIFY2(i == index ? looksHot(links[i]) : looksCold(links[i]), qPrintable(links[i]->text()));
    moveTo(background());
    for (const QLabel *link : links)
        QVERIFY2(looksCold(link), qPrintable(link->text()));
}

// Straight from one link onto the next, without crossing the background:
// nothing cools the first one.
void TestAboutDialog::linkToLinkKeepsBothLit()
{
    showBox();
    const QList<QLabel *> links = m_box->links();
    QVERIFY(links.size() >= 2);
    moveTo(onLabel(links[0]));
    moveTo(onLabel(links[1]));
    QVERIFY(looksHot(links[0]));
    QVERIFY(looksHot(links[1]));
    moveTo(background());
    QVERIFY(looksCold(links[0]));
    QVERIFY(looksCold(links[1]));
}

void TestAboutDialog::backgroundClickCloses()
{
    QTimer::singleShot(0, this, [this] {
        QTRY_VERIFY_WITH_TIMEOUT(m_box->isVisible(), 5000);
        QTest::mouseClick(m_box->windowHandle(), Qt::LeftButton, {}, background());
    });
    m_box->exec(); // returns only once the click closed the box
    QVERIFY(!m_box->isVisible());
}

// A click on a link hands its text to the desktop and does not close the box
// (the press must not count as a click on the background).
void TestAboutDialog::linkClickOpensItsTextAndStays()
{
    showBox();
    UrlRecorder recorder;
    QStringList schemes;
    for (const QLabel *link : m_box->links()) {
        const QString scheme = QUrl(link->text()).scheme();
        QVERIFY2(!scheme.isEmpty(), qPrintable(link->text()));
        if (!schemes.contains(scheme)) {
            schemes << scheme;
            QDesktopServices::setUrlHandler(scheme, &recorder, "open");
        }
    }
    const QLabel *link = m_box->links().constLast();
    QTest::mouseClick(m_box->windowHandle(), Qt::LeftButton, {}, onLabel(link));
    for (const QString &scheme : std::as_const(schemes))
        QDesktopServices::unsetUrlHandler(scheme);
    QCOMPARE(recorder.urls, QList<QUrl>{QUrl(link->text())});
    QVERIFY(m_box->isVisible());
}

// "О программе" opens a new box, modal and centred on the main window, and
// destroys it once closed.
void TestAboutDialog::openedFromMainWindow()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MainWindow window(Edition::wide(), {dir.filePath(QStringLiteral("incumon.ini")), dir.path()});
    window.start();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QString title;
    QPoint offCentre(1000, 1000);
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AboutDialog *>(QApplication::activeModalWidget()), 5000);
        auto *box = qobject_cast<AboutDialog *>(QApplication::activeModalWidget());
        title = box->windowTitle();
        offCentre = box->frameGeometry().center() - window.frameGeometry().center();
        QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {}, background());
    });
    testsupport::MenuItem(window, QStringLiteral("Настройки"), QStringLiteral("О программе"))->trigger();
    QCOMPARE(title, QStringLiteral("О программе"));
    QVERIFY2(offCentre.manhattanLength() <= 20, qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));
    QVERIFY(window.findChildren<AboutDialog *>().isEmpty());
}

QTEST_MAIN(TestAboutDialog)
#include "tst_about_dialog.moc"
