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
    // The designed places, written out here rather than taken from the
    // layout's own table, so that a wrong rectangle there fails; the minimum
    // is the window's (557 wide, 400 or 557 high) less its frame, menu bar
    // and status bar (8 + 39 high, 8 wide, 19 high).
    QTest::addColumn<bool>("tall");
    QTest::addColumn<QRect>("chart");
    QTest::addColumn<QRect>("panel");
    QTest::addColumn<QRect>("button");
    QTest::addColumn<QSize>("design");
    QTest::addColumn<QSize>("minimum");
    QTest::newRow("incumon") << false << QRect(8, 8, 828, 155) << QRect(631, 253, 65, 68) << QRect(738, 5, 75, 25)
                             << QSize(890, 426 - 19) << QSize(557 - 8, 400 - 47 - 19);
    QTest::newRow("incumon-tall") << true << QRect(8, 36, 570, 318) << QRect(557, 437, 65, 68)
                                  << QRect(480, 5, 75, 25) << QSize(632, 692 - 19) << QSize(557 - 8, 557 - 47 - 19);
}

void TestMainWindowLayout::placesAndFollowsEdges()
{
    QFETCH(bool, tall);
    QFETCH(QRect, chart);
    QFETCH(QRect, panel);
    QFETCH(QRect, button);
    QFETCH(QSize, design);
    QFETCH(QSize, minimum);
    const Layout layout = tall ? Layout::Tall : Layout::Wide;
    QCOMPARE(MainWindowLayout::designSize(layout), design);
    QWidget area;
    area.resize(design);
    auto makeControl = [&area](const char *name) {
        auto *control = new QLabel(&area);
        control->setObjectName(QLatin1String(name));
        return control;
    };
    QLabel *chartControl = makeControl("GraphM1");   // follows all four edges
    QLabel *panelControl = makeControl("Panel1");    // right and bottom
    QLabel *buttonControl = makeControl("Button1");  // top and right
    QLabel *stranger = makeControl("NoSuchControl");
    stranger->setGeometry(1, 2, 3, 4);
    new MainWindowLayout(&area, layout);

    QCOMPARE(chartControl->geometry(), chart);
    QCOMPARE(panelControl->geometry(), panel);
    QCOMPARE(buttonControl->geometry(), button);
    QCOMPARE(stranger->geometry(), QRect(1, 2, 3, 4));
    QCOMPARE(MainWindowLayout::placeOf(layout, QStringLiteral("NoSuchControl")).rect, QRect());

    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    area.resize(design + QSize(100, 50));
    QTRY_COMPARE(chartControl->geometry(), chart.adjusted(0, 0, 100, 50));
    QCOMPARE(panelControl->geometry(), panel.translated(100, 50));
    QCOMPARE(buttonControl->geometry(), button.translated(100, 0));
    QCOMPARE(stranger->geometry(), QRect(1, 2, 3, 4));

    // The area's minimum, and at it every control still usable: the chart
    // keeps a size of its own, the others stay inside the area.
    QCOMPARE(MainWindowLayout::minimumSize(layout), minimum);
    area.resize(minimum);
    QTRY_COMPARE(area.size(), minimum);
    QTRY_COMPARE(chartControl->height(), chart.height() - (design.height() - minimum.height()));
    QVERIFY(chartControl->height() > 0 && chartControl->width() > 0);
    QVERIFY(area.rect().contains(panelControl->geometry()));
    QVERIFY(area.rect().contains(buttonControl->geometry()));
}

QTEST_MAIN(TestMainWindowLayout)
#include "tst_main_window_layout.moc"
