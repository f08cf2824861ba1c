#include "core/app_error.h"
#include "core/chart_window_logic.h"
#include "core/edition.h"
#include "core/record_log.h"
#include "ui/chart_window.h"
#include "ui/chart_widget.h"

#include <QFrame>
#include <QLabel>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {

// A record line whose time tells its index: line i was filed at 9:MM:SS, i
// seconds after 9:00:00, on a date whose day is 10 + i / 100.
QString recordLine(int i, const QString &t1 = QStringLiteral("37,5"), const QString &t2 = QStringLiteral("37,4"),
                   const QString &t3 = QStringLiteral("29,1"))
{
    return QStringLiteral("T1=%1  T2=%2  T3=%3  HM=60  OUT=12_4____  %4.12.24 9:%5:%6")
        .arg(t1, t2, t3)
        .arg(10 + i / 100)
        .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(i % 60, 2, 10, QLatin1Char('0'));
}

QString timeOf(int i)
{
    return QStringLiteral("9:%1:%2").arg(i / 60 % 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
}

QString dateOf(int i)
{
    return QStringLiteral("%1.12.24").arg(10 + i / 100);
}

// Tenths that differ from line to line so that a point can be traced to its line.
QString t1Of(int i)
{
    return chartwindow::FormatTemperature00(30.0 + (i % 50) / 10.0, RegionalFormat::russian());
}

struct Fixture
{
    explicit Fixture(const Edition &edition = Edition::wide())
    {
        parent.resize(900, 420);
        chart = new ChartWindow(&parent, log, edition);
        chart->setRegionalFormat(RegionalFormat::russian());
        chart->GraphM1->setGeometry(8, 8, 828, 155);
        chart->ScrollBarAllGraf->setGeometry(8, 171, 828, 17);
        chart->Panel4->move(712, 284);
    }

    void fill(int count)
    {
        for (int i = log.count(); i < count; ++i)
            log.append(recordLine(i, t1Of(i)));
    }

    QVector<double> xs(int curve) const
    {
        QVector<double> out;
        for (const QPointF &p : chart->GraphM1->points(curve))
            out.append(p.x());
        return out;
    }

    QWidget parent;
    RecordLog log;
    ChartWindow *chart = nullptr; // owned by parent
};

QVector<double> range(int from, int to)
{
    QVector<double> out;
    for (int i = from; i <= to; ++i)
        out.append(i);
    return out;
}

} // namespace

class TestChartWindow : public QObject
{
    Q_OBJECT
private slots:
    void designValues_data();
    void designValues();
    void startUp();
    void yRangeFollowsBars_data();
    void yRangeFollowsBars();
    void lengthBar();
    void shortLogFillsRightEnd();
    void emptyLinesGiveGaps();
    void emptyLog();
    void beginLabelFromLinePastTheWindow();
    void badNumberEndsTheRedraw();
    void historyBar();
    void historyBarAfterLinesDeleted();
    void scrollFailureIsReported();
    void loadedAndCleared();
    void pointHintIndex();
    void temperatureUnderMouse();
    void detailsButton();
    void colourLabels_data();
    void colourLabels();
    void colourWriteFailureKeepsColour();
    void colourIntegers();
};

void TestChartWindow::designValues_data()
{
    QTest::addColumn<bool>("tall");
    QTest::addColumn<QString>("details");
    QTest::newRow("incumon") << false << QStringLiteral("Тчк");
    QTest::newRow("incumon-tall") << true << QStringLiteral("Детально");
}

void TestChartWindow::designValues()
{
    QFETCH(bool, tall);
    QFETCH(QString, details);
    Fixture f(tall ? Edition::tall() : Edition::wide());
    ChartWindow &c = *f.chart;

    struct Bar
    {
        QScrollBar *bar;
        Qt::Orientation orientation;
        int maximum;
        int position;
    };
    for (const Bar &b : {Bar{c.ScrollBarAllGraf, Qt::Horizontal, 1, 0}, Bar{c.ScrollBarXScale, Qt::Horizontal, 1000, 100},
                         Bar{c.ScrollBarGainY, Qt::Vertical, 240, 120}, Bar{c.ScrollBarPosY, Qt::Vertical, 400, 200}}) {
        QCOMPARE(b.bar->parentWidget(), &f.parent);
        QCOMPARE(b.bar->orientation(), b.orientation);
        QCOMPARE(b.bar->minimum(), 0);
        QCOMPARE(b.bar->maximum(), b.maximum);
        QCOMPARE(b.bar->value(), b.position);
    }
    QCOMPARE(c.ScrollBarAllGraf->pageStep(), 100);
    QCOMPARE(c.ScrollBarAllGraf->singleStep(), 1);
    QVERIFY(c.ScrollBarXScale->minimumWidth() >= 200);
    QCOMPARE(c.windowLength(), 150);

    QCOMPARE(c.LabelBeginPoint->text(), QStringLiteral("00:00:00"));
    QCOMPARE(c.LabelEndPoint->text(), QStringLiteral("00:00:00"));
    QCOMPARE(c.LbCurrentStr->text(), QString(55, QLatin1Char(' ')));
    QCOMPARE(c.Label1->text(), QStringLiteral("Температура"));
    QCOMPARE(c.SpBtnDetails->text(), details);
    QCOMPARE(c.LbColorT1->text(), QStringLiteral("T1"));
    QCOMPARE(c.LbColorT2->text(), QStringLiteral("T2"));
    QCOMPARE(c.LbColorT3->text(), QStringLiteral("T3"));
    QCOMPARE(c.LbColorFon->text(), QStringLiteral("Фон"));
    QCOMPARE(c.LbGirdColor->text(), QStringLiteral("Сетка"));
    for (QLabel *l : {c.LbColorT1, c.LbColorT2, c.LbColorT3, c.LbColorFon, c.LbGirdColor})
        QCOMPARE(l->parentWidget(), c.Panel4);
    QCOMPARE(c.LbColorT2->pos(), QPoint(28, 8));
    QCOMPARE(c.LbGirdColor->pos(), QPoint(108, 8));

    ChartWidget &g = *c.GraphM1;
    QCOMPARE(g.minX(), 0.0);
    QCOMPARE(g.maxX(), 150.0);
    QCOMPARE(g.minY(), 20.0);
    QCOMPARE(g.maxY(), 45.0);
    QCOMPARE(g.scale(), 100);
    QCOMPARE(g.focusPoint(), QPointF(0, 0));
    QCOMPARE(g.backgroundColour(), QColor(Qt::white));
    QCOMPARE(g.gridColour(), QColor(192, 192, 192));
    QCOMPARE(g.axisColour(), QColor(Qt::black));
    QCOMPARE(g.curveColour(0), QColor(Qt::black));
    QCOMPARE(ChartWindow::colourToInt(g.curveColour(1)), 33023);
    QCOMPARE(ChartWindow::colourToInt(g.curveColour(2)), 8421440);
    QVERIFY(g.gridX() && g.gridY());
    QVERIFY(!g.pointMarks() && !g.showsScaleText() && g.showsHints());
    QCOMPARE(g.scaleStep(), 100);
    QCOMPARE(g.hintDecimals(), 1);
    QCOMPARE(g.labelPrecision(), 1);
    for (int i = 0; i < ChartWidget::CurveCount; ++i) {
        QCOMPARE(g.lineWidth(i), 1);
        QCOMPARE(g.pointCount(i), 0);
    }
    QVERIFY(g.focusPolicy() & Qt::TabFocus);
}

// The start-up order of the main window: bars from the configuration (clamped),
// colours, then MaxXValue := L and the Y range handler.
void TestChartWindow::startUp()
{
    Fixture f;
    ChartWindow &c = *f.chart;
    c.applyBarPositions(500, -3, 1200);
    QCOMPARE(c.barPositions().gainY, 240);
    QCOMPARE(c.barPositions().posY, 0);
    QCOMPARE(c.barPositions().xScale, 1000);
    c.applyBarPositions(std::nullopt, std::nullopt, std::nullopt); // missing keys leave the bars
    QCOMPARE(c.barPositions().xScale, 1000);

    c.applyColours(0, 16711680, 8421440, 16777215, 12632256); // the configuration's defaults
    QCOMPARE(c.GraphM1->curveColour(1), QColor(0, 0, 255));
    QCOMPARE(c.LbColorT2->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QCOMPARE(c.LbColorT3->palette().color(QPalette::WindowText), QColor(64, 128, 128));
    QCOMPARE(c.Panel4->palette().color(QPalette::Window), QColor(Qt::white));
    QCOMPARE(c.LbGirdColor->palette().color(QPalette::WindowText), QColor(192, 192, 192));
    QCOMPARE(c.GraphM1->gridColour(), QColor(192, 192, 192));

    c.finishStartup();
    QCOMPARE(c.GraphM1->maxX(), 1050.0);
    QCOMPARE(c.GraphM1->minY(), 44.0);
    QCOMPARE(c.GraphM1->maxY(), 46.0);
    QCOMPARE(c.GraphM1->scale(), 101);
    QCOMPARE(c.ScrollBarAllGraf->pageStep(), 1000);
    // The focus point is still the top-left pixel: the view keeps X's start and Y's top.
    QCOMPARE(c.GraphM1->view().minX, 0.0);
    QVERIFY(qAbs(c.GraphM1->view().maxX - 1050.0 * 100 / 101) < 1e-9);
    QCOMPARE(c.GraphM1->view().maxY, 46.0);

    // The same in one call, with the configuration's defaults.
    Fixture g;
    ChartWindow::StartupSettings defaults;
    defaults.xScale = 100;
    g.chart->applyStartup(defaults);
    QCOMPARE(g.chart->GraphM1->curveColour(1), QColor(0, 0, 255));
    QCOMPARE(g.chart->GraphM1->maxX(), 150.0);
    QCOMPARE(g.chart->GraphM1->minY(), 12.0);
    QCOMPARE(g.chart->GraphM1->scale(), 101);
}

void TestChartWindow::yRangeFollowsBars_data()
{
    QTest::addColumn<int>("posY");
    QTest::addColumn<int>("gainY");
    QTest::addColumn<double>("minY");
    QTest::addColumn<double>("maxY");
    QTest::newRow("design") << 200 << 120 << 12.0 << 38.0;
    QTest::newRow("0, 0") << 0 << 0 << 20.0 << 70.0;
    QTest::newRow("400, 0") << 400 << 0 << -20.0 << 30.0;
    QTest::newRow("0, 240") << 0 << 240 << 44.0 << 46.0;
    QTest::newRow("400, 240") << 400 << 240 << 4.0 << 6.0;
}

void TestChartWindow::yRangeFollowsBars()
{
    QFETCH(int, posY);
    QFETCH(int, gainY);
    QFETCH(double, minY);
    QFETCH(double, maxY);
    Fixture f;
    ChartWindow &c = *f.chart;
    c.finishStartup();
    c.GraphM1->setScale(500); // any zoom of the user's
    c.ScrollBarPosY->setValue(posY == 200 ? 199 : posY); // make sure the handler runs
    c.ScrollBarPosY->setValue(posY);
    c.ScrollBarGainY->setValue(gainY);
    QCOMPARE(c.GraphM1->minY(), minY);
    QCOMPARE(c.GraphM1->maxY(), maxY);
    QCOMPARE(c.GraphM1->scale(), 101);
}

void TestChartWindow::lengthBar()
{
    Fixture f;
    ChartWindow &c = *f.chart;
    f.fill(10);
    c.finishStartup();
    c.PlotWindow(9);
    const QVector<double> before = f.xs(0);
    c.ScrollBarXScale->setValue(200);
    QCOMPARE(c.windowLength(), 250);
    QCOMPARE(c.GraphM1->maxX(), 250.0);
    QCOMPARE(c.GraphM1->scale(), 101);
    QCOMPARE(c.ScrollBarAllGraf->pageStep(), 200);
    QCOMPARE(f.xs(0), before); // not refilled until the next redraw
    c.PlotWindow(9);
    QCOMPARE(f.xs(0), range(240, 249));
}

void TestChartWindow::shortLogFillsRightEnd()
{
    Fixture f;
    ChartWindow &c = *f.chart;
    f.fill(10);
    QSignalSpy changes(c.GraphM1, &ChartWidget::changed);
    c.PlotWindow(9);
    QCOMPARE(changes.count(), 1); // the refill is one change of the chart
    for (int curve = 0; curve < 3; ++curve)
        QCOMPARE(f.xs(curve), range(140, 149));
    QCOMPARE(c.GraphM1->points(0).first().y(), 30.0);
    QCOMPARE(c.GraphM1->points(0).last().y(), 30.9);
    QCOMPARE(c.GraphM1->points(1).first().y(), 37.4);
    QCOMPARE(c.GraphM1->points(2).first().y(), 29.1);
    QCOMPARE(c.LabelEndPoint->text(), timeOf(9));
    QCOMPARE(c.LabelEndPoint->toolTip(), dateOf(9));
    QCOMPARE(c.LabelBeginPoint->text(), QStringLiteral("00:00:00"));

    // An end line past the log: nothing for the missing lines, empty end label.
    c.PlotWindow(20);
    QCOMPARE(f.xs(0), range(129, 138));
    QCOMPARE(c.LabelEndPoint->text(), QString());
    QCOMPARE(c.LabelEndPoint->toolTip(), QString());
}

void TestChartWindow::emptyLinesGiveGaps()
{
    Fixture f;
    ChartWindow &c = *f.chart;
    f.fill(6);
    f.log.append(QString());
    f.fill(10);
    f.log.replaceLines(2, 1, {QString()});
    c.PlotWindow(9);
    QVector<double> expected = range(140, 149);
    expected.removeOne(146);
    expected.removeOne(142);
    QCOMPARE(f.xs(0), expected);
    QCOMPARE(f.xs(2), expected);
}

void TestChartWindow::emptyLog()
{
    Fixture f;
    ChartWindow &c = *f.chart;
    f.fill(3);
    c.PlotWindow(2);
    QCOMPARE(c.GraphM1->pointCount(0), 3);
    f.log.clear();
    c.PlotWindow(-1);
    for (int curve = 0; curve < 3; ++curve)
        QCOMPARE(c.GraphM1->pointCount(curve), 0);
    QCOMPARE(c.LabelEndPoint->text(), QString());
    QCOMPARE(c.LabelEndPoint->toolTip(), QString());
}

// The begin label first changes for end line L + 2 (the 153rd line with L = 150),
// and then shows line a - L + 1.
void TestChartWindow::beginLabelFromLinePastTheWindow()
{
    Fixture f;
    ChartWindow &c = *f.chart;
    f.fill(160);
    for (int a = 0; a <= 151; a += 15)
        c.PlotWindow(a);
    c.PlotWindow(151);
    QCOMPARE(c.LabelBeginPoint->text(), QStringLiteral("00:00:00"));
    QCOMPARE(c.LabelBeginPoint->toolTip(), QString());
    c.PlotWindow(152);
    QCOMPARE(c.LabelBeginPoint->text(), timeOf(3));
    QCOMPARE(c.LabelBeginPoint->toolTip(), dateOf(3));
    QCOMPARE(f.xs(0), range(0, 149));
    c.PlotWindow(5); // keeps what it showed
    QCOMPARE(c.LabelBeginPoint->text(), timeOf(3));
}

void TestChartWindow::badNumberEndsTheRedraw()
{
    Fixture f;
    ChartWindow &c = *f.chart;
    f.fill(5);
    f.log.append(recordLine(5, QStringLiteral("31,0"), QStringLiteral("xx,x")));
    f.fill(10);
    QSignalSpy changes(c.GraphM1, &ChartWidget::changed);
    try {
        c.PlotWindow(9);
        QFAIL("a field that is not a number must fail the redraw");
    } catch (const AppError &error) {
        QVERIFY2(error.message().contains(QStringLiteral("6")), qPrintable(error.message()));
        QVERIFY2(error.message().contains(QStringLiteral("\"xx,x\"")), qPrintable(error.message()));
    }
    // Points before the bad field stay: T1 of the bad line went in, T2 did not.
    QCOMPARE(f.xs(0), range(140, 145));
    QCOMPARE(f.xs(1), range(140, 144));
    QCOMPARE(f.xs(2), range(140, 144));
    QCOMPARE(c.LabelEndPoint->text(), timeOf(9));
    // The bracket was closed: one change for the failed refill, and the next change
    // is seen at once.
    QCOMPARE(changes.count(), 1);
    c.GraphM1->addPoint(0, 1, 1);
    QCOMPARE(changes.count(), 2);

    // A point under a comma locale is not a number either (the log was written with
    // commas), and a line of blanks is not an empty line.
    f.log.replaceLines(5, 1, {recordLine(5, QStringLiteral("37.5"))});
    QVERIFY_THROWS_EXCEPTION(AppError, c.PlotWindow(9));
    f.log.replaceLines(5, 1, {QStringLiteral("   ")});
    QVERIFY_THROWS_EXCEPTION(AppError, c.PlotWindow(9));
    f.log.replaceLines(5, 1, {QString()});
    c.PlotWindow(9);
    QCOMPARE(c.GraphM1->pointCount(1), 9);
}

void TestChartWindow::historyBar()
{
    Fixture f;
    ChartWindow &c = *f.chart;
    QScrollBar *bar = c.ScrollBarAllGraf;

    // The first filed line leaves the bar alone; the second moves it.
    f.fill(1);
    c.lineFiled();
    QCOMPARE(bar->maximum(), 1);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(c.GraphM1->pointCount(0), 1);
    f.fill(2);
    c.lineFiled();
    QCOMPARE(bar->maximum(), 1);
    QCOMPARE(bar->value(), 1);
    QCOMPARE(c.LbCurrentStr->text(), f.log.line(1));
    QCOMPARE(bar->toolTip(), f.log.line(1) + QStringLiteral("\r\nстрока 1, всего 2"));

    f.fill(300);
    c.lineFiled();
    QCOMPARE(bar->maximum(), 299);
    QCOMPARE(bar->value(), 299);
    QCOMPARE(c.LabelEndPoint->text(), timeOf(299));
    QCOMPARE(bar->toolTip(), f.log.line(299) + QStringLiteral("\r\nстрока 299, всего 300"));

    // A page click moves the window by L - 50 = 100 lines.
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    QCOMPARE(bar->value(), 199);
    QCOMPARE(c.LabelEndPoint->text(), timeOf(199));
    QCOMPARE(c.LbCurrentStr->text(), f.log.line(199));
    QCOMPARE(c.GraphM1->points(0).last(), QPointF(149, t1Of(199).replace(QLatin1Char(','), QLatin1Char('.')).toDouble()));

    // Position 0 draws nothing; the chart keeps its window.
    const QVector<QPointF> shown = c.GraphM1->points(0);
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(c.GraphM1->points(0), shown);
    QCOMPARE(c.LabelEndPoint->text(), timeOf(199));
    QCOMPARE(c.LbCurrentStr->text(), f.log.line(0));

    // A single step from 0 draws the window that ends at line 1.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(c.LabelEndPoint->text(), timeOf(1));
    QCOMPARE(f.xs(0), range(148, 149));
}

// After lines were removed from the log the bar's maximum stays above n - 1: the
// position is held at n - 1 or below, position P shows the window that ends at
// n - 1 - (M - P), the hint reads line P and LbCurrentStr line e.
void TestChartWindow::historyBarAfterLinesDeleted()
{
    Fixture f;
    ChartWindow &c = *f.chart;
    QScrollBar *bar = c.ScrollBarAllGraf;
    f.fill(300);
    c.lineFiled();
    bar->triggerAction(QAbstractSlider::SliderPageStepSub); // away from the end
    f.log.replaceLines(0, 50, {});
    QCOMPARE(f.log.count(), 250);
    QCOMPARE(bar->maximum(), 299); // deleting lines leaves the bar

    bar->setSliderPosition(280); // a thumb drag past the end of the log
    QCOMPARE(bar->value(), 249);
    // End line 250 - 1 - (299 - 249) = 199 of the shortened log, which is old line 249.
    QCOMPARE(c.LabelEndPoint->text(), timeOf(249));
    QCOMPARE(bar->toolTip(), f.log.line(249) + QStringLiteral("\r\nстрока 249, всего 250"));
    QCOMPARE(c.LbCurrentStr->text(), f.log.line(199));

    bar->triggerAction(QAbstractSlider::SliderSingleStepSub); // P = 248 shows line 198
    QCOMPARE(c.LabelEndPoint->text(), timeOf(248));
    QCOMPARE(c.LbCurrentStr->text(), f.log.line(198));

    // The next filed line puts the maximum back to n - 1.
    f.log.append(recordLine(300, t1Of(300)));
    c.lineFiled();
    QCOMPARE(bar->maximum(), 250);
    QCOMPARE(bar->value(), 250);
    QCOMPARE(c.LbCurrentStr->text(), f.log.line(250));
    QCOMPARE(c.LabelEndPoint->text(), timeOf(300));

    // While M < n - 1 (lines typed in after the last filing) the change handler
    // leaves hint and label alone.
    f.log.append(recordLine(301));
    f.log.append(recordLine(302));
    const QString hint = bar->toolTip();
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    QCOMPARE(bar->toolTip(), hint);
    QCOMPARE(c.LbCurrentStr->text(), f.log.line(250));
}

void TestChartWindow::scrollFailureIsReported()
{
    Fixture f;
    ChartWindow &c = *f.chart;
    QStringList reports;
    c.setScrollErrorReporter([&reports](const QString &text) { reports.append(text); });
    f.fill(200);
    c.lineFiled();
    f.log.replaceLines(60, 1, {recordLine(60, QStringLiteral("?"))});
    c.ScrollBarAllGraf->triggerAction(QAbstractSlider::SliderPageStepSub);
    c.ScrollBarAllGraf->triggerAction(QAbstractSlider::SliderSingleStepAdd); // fails again at once
    QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, 10000);
    QTest::qWait(20);
    QCOMPARE(reports.size(), 1);
    c.ScrollBarAllGraf->triggerAction(QAbstractSlider::SliderSingleStepSub); // a later movement reports again
    QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 2, 10000);
    QVERIFY2(reports.first().contains(QStringLiteral("61")), qPrintable(reports.first()));
    // The bar finished its movement normally and keeps working.
    QCOMPARE(c.ScrollBarAllGraf->value(), 99);
    QCOMPARE(c.LbCurrentStr->text(), f.log.line(99));
    c.ScrollBarAllGraf->setSliderPosition(10);
    QCOMPARE(c.ScrollBarAllGraf->value(), 10);
    QCOMPARE(c.LabelEndPoint->text(), timeOf(10));
}

void TestChartWindow::loadedAndCleared()
{
    Fixture f;
    ChartWindow &c = *f.chart;
    c.finishStartup();
    f.fill(5);
    c.lineFiled();
    c.ScrollBarXScale->setValue(150);
    c.GraphM1->setScale(700);
    QString text;
    for (int i = 0; i < 400; ++i)
        text += recordLine(i, t1Of(i)) + QStringLiteral("\r\n");
    f.log.replaceAll(text);
    c.logLoaded();
    QCOMPARE(c.ScrollBarAllGraf->maximum(), 399);
    QCOMPARE(c.ScrollBarAllGraf->value(), 399);
    QCOMPARE(c.GraphM1->maxX(), 200.0);
    QCOMPARE(c.GraphM1->scale(), 101);
    QCOMPARE(f.xs(1), range(0, 199));
    QCOMPARE(c.LabelEndPoint->text(), timeOf(399));

    // A loaded file with a bad value: the redraw fails, bar and scale stay.
    c.GraphM1->setScale(300);
    f.log.replaceAll(QStringLiteral("a\r\nb\r\nc\r\n"));
    QVERIFY_THROWS_EXCEPTION(AppError, c.logLoaded());
    QCOMPARE(c.ScrollBarAllGraf->maximum(), 399);
    QCOMPARE(c.GraphM1->scale(), 300);

    // Clearing empties the curves only.
    f.log.clear();
    f.fill(20);
    c.PlotWindow(19);
    c.clearCurves();
    for (int curve = 0; curve < 3; ++curve)
        QCOMPARE(c.GraphM1->pointCount(curve), 0);
    QCOMPARE(c.LabelEndPoint->text(), timeOf(19));
    QCOMPARE(c.ScrollBarAllGraf->maximum(), 399);
}

// The hint counts points in the curve's list, not X: with n = 10 and L = 150 the
// point at X = 143 has index 3.
void TestChartWindow::pointHintIndex()
{
    Fixture f;
    ChartWindow &c = *f.chart;
    f.fill(10);
    c.finishStartup();
    c.PlotWindow(9);
    const QPointF at = c.GraphM1->valueToPoint(QPointF(143, 29.1));
    QCOMPARE(c.GraphM1->hintAt(at), QStringLiteral("3: (x:143,0, y:29,1)"));
    const QPointF t1 = c.GraphM1->valueToPoint(QPointF(140, 30.0));
    QCOMPARE(c.GraphM1->hintAt(t1 + QPointF(1, -1)), QStringLiteral("0: (x:140,0, y:30,0)"));
    QCOMPARE(c.GraphM1->hintAt(c.GraphM1->valueToPoint(QPointF(70, 20))), QString());

    // A single point is no curve, and gets no hint.
    f.log.clear();
    f.fill(1);
    c.PlotWindow(0);
    QCOMPARE(c.GraphM1->hintAt(c.GraphM1->valueToPoint(QPointF(149, 29.1))), QString());
}

void TestChartWindow::temperatureUnderMouse()
{
    Fixture f;
    ChartWindow &c = *f.chart;
    c.finishStartup();
    f.parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.parent));
    const QPoint pixel = c.GraphM1->valueToPoint(QPointF(20, 25.04)).toPoint();
    QTest::mouseMove(c.GraphM1, pixel);
    const QString expected = chartwindow::FormatTemperature00(c.GraphM1->pointToValue(pixel).y(), RegionalFormat::russian());
    QTRY_COMPARE(c.Label1->text(), expected);
    QVERIFY(expected.startsWith(QStringLiteral("25,")) || expected.startsWith(QStringLiteral("24,")));

    c.GraphM1MouseMove(c.GraphM1->valueToPoint(QPointF(20, 5.0)).toPoint()); // below the plot: same rule
    QVERIFY2(c.Label1->text().startsWith(QStringLiteral("0")), qPrintable(c.Label1->text()));
    QVERIFY(c.Label1->text().contains(QLatin1Char(',')));
}

void TestChartWindow::detailsButton()
{
    Fixture f;
    ChartWindow &c = *f.chart;
    f.parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.parent));
    QTest::mouseClick(c.SpBtnDetails, Qt::LeftButton);
    QVERIFY(c.GraphM1->pointMarks());
    c.SpBtnDetailsClick();
    QVERIFY(!c.GraphM1->pointMarks());
}

void TestChartWindow::colourLabels_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("key");
    QTest::newRow("T1") << "LbColorT1" << "T1";
    QTest::newRow("T2") << "LbColorT2" << "T2";
    QTest::newRow("T3") << "LbColorT3" << "T3";
    QTest::newRow("background") << "LbColorFon" << "Fon";
    QTest::newRow("grid") << "LbGirdColor" << "Gird";
}

void TestChartWindow::colourLabels()
{
    QFETCH(QString, label);
    QFETCH(QString, key);
    Fixture f;
    ChartWindow &c = *f.chart;
    f.parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.parent));
    QLabel *clicked = c.Panel4->findChild<QLabel *>(label);
    QVERIFY(clicked);

    // What each label's colour is, as the chart and the legend show it.
    auto chartColour = [&]() {
        if (key == QLatin1String("Fon"))
            return c.GraphM1->backgroundColour();
        if (key == QLatin1String("Gird"))
            return c.GraphM1->gridColour();
        return c.GraphM1->curveColour(key.right(1).toInt() - 1);
    };
    auto legendColour = [&]() {
        if (key == QLatin1String("Fon"))
            return c.Panel4->palette().color(QPalette::Window);
        return clicked->palette().color(QPalette::WindowText);
    };

    QList<std::pair<QString, int>> written;
    c.setColorKeyWriter([&written](const QString &k, int colour) { written.append({k, colour}); });
    QColor offered;
    std::optional<QColor> answer; // Cancel first
    c.setColorChooser([&](const QColor &initial) {
        offered = initial;
        return answer;
    });

    const QColor before = chartColour();
    QTest::mouseClick(clicked, Qt::LeftButton);
    QCOMPARE(offered, before);
    QVERIFY(written.isEmpty());
    QCOMPARE(chartColour(), before);

    answer = QColor(10, 20, 30);
    QTest::mouseClick(clicked, Qt::LeftButton);
    QCOMPARE(written.size(), 1);
    QCOMPARE(written.first().first, key);
    QCOMPARE(written.first().second, 10 + 256 * 20 + 65536 * 30);
    QCOMPARE(chartColour(), QColor(10, 20, 30));
    QCOMPARE(legendColour(), QColor(10, 20, 30));

    // A right click is no click.
    QTest::mouseClick(clicked, Qt::RightButton);
    QCOMPARE(written.size(), 1);
}

void TestChartWindow::colourWriteFailureKeepsColour()
{
    Fixture f;
    ChartWindow &c = *f.chart;
    c.setColorChooser([](const QColor &) { return std::optional<QColor>(QColor(1, 2, 3)); });
    c.setColorKeyWriter([](const QString &, int) { throw AppError(QStringLiteral("Unable to write to x.ini")); });
    QVERIFY_THROWS_EXCEPTION(AppError, c.LbColorT1Click());
    QCOMPARE(c.GraphM1->curveColour(0), QColor(1, 2, 3));
    QCOMPARE(c.LbColorT1->palette().color(QPalette::WindowText), QColor(1, 2, 3));
}

void TestChartWindow::colourIntegers()
{
    QCOMPARE(ChartWindow::colourToInt(QColor(255, 128, 0)), 33023);
    QCOMPARE(ChartWindow::colourToInt(QColor(64, 128, 128)), 8421440);
    QCOMPARE(ChartWindow::colourFromInt(16711680), QColor(0, 0, 255));
    QCOMPARE(ChartWindow::colourFromInt(12632256), QColor(192, 192, 192));
    QCOMPARE(ChartWindow::colourFromInt(0x7F000000 | 33023), QColor(255, 128, 0)); // high bits ignored
}

QTEST_MAIN(TestChartWindow)
#include "tst_chart_window.moc"
