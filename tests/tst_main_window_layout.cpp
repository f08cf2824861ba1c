#include "ui/main_window_layout.h"

#include <QLabel>
#include <QtTest>

// The designed places of the main window's controls and how they follow the
// window's edges, on stand-in controls.
class TestMainWindowLayout : public QObject
{
    Q_OBJECT
private slots:
    void placesAndFollowsEdges_data();
    void placesAndFollowsEdges();
};

void TestMainWindowLayout::placesAndFollowsEdges_data()
{
    QTest::addColumn<bool>("tall");
    QTest::newRow("incumon") << false;
    QTest::newRow("incumon-tall") << true;
}

void TestMainWindowLayout::placesAndFollowsEdges()
{
    QFETCH(bool, tall);
    const Layout layout = tall ? Layout::Tall : Layout::Wide;
    QWidget area;
    const QSize design = MainWindowLayout::designSize(layout);
    area.resize(design);
    auto makeControl = [&area](const char *name) {
        auto *control = new QLabel(&area);
        control->setObjectName(QLatin1String(name));
        return control;
    };
    QLabel *chart = makeControl("GraphM1");   // follows all four edges
    QLabel *panel = makeControl("Panel1");    // right and bottom
    QLabel *button = makeControl("Button1");  // top and right
    QLabel *stranger = makeControl("NoSuchControl");
    stranger->setGeometry(1, 2, 3, 4);
    new MainWindowLayout(&area, layout);

    for (QLabel *control : {chart, panel, button})
        QCOMPARE(control->geometry(), MainWindowLayout::placeOf(layout, control->objectName()).rect);
    QCOMPARE(stranger->geometry(), QRect(1, 2, 3, 4));
    QCOMPARE(MainWindowLayout::placeOf(layout, QStringLiteral("NoSuchControl")).rect, QRect());

    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    area.resize(design + QSize(100, 50));
    QTRY_COMPARE(chart->size(), MainWindowLayout::placeOf(layout, QStringLiteral("GraphM1")).rect.size() + QSize(100, 50));
    const QRect panelDesign = MainWindowLayout::placeOf(layout, QStringLiteral("Panel1")).rect;
    QCOMPARE(panel->geometry(), panelDesign.translated(100, 50));
    const QRect buttonDesign = MainWindowLayout::placeOf(layout, QStringLiteral("Button1")).rect;
    QCOMPARE(button->geometry(), buttonDesign.translated(100, 0));
    QCOMPARE(stranger->geometry(), QRect(1, 2, 3, 4));

    // Never below the designed minimum of the area.
    const QSize minimum = MainWindowLayout::minimumSize(layout);
    QVERIFY(minimum.width() < design.width() && minimum.height() < design.height());
}

QTEST_MAIN(TestMainWindowLayout)
#include "tst_main_window_layout.moc"
