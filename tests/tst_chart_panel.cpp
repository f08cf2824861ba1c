#include "core/app_error.h"
#include "core/chart_panel_logic.h"
#include "core/config.h"
#include "core/edition.h"
#include "core/record_log.h"
#include "ui/chart_panel.h"
#include "ui/chart_widget.h"

#include <QApplication>
#include <QColorDialog>
#include <QFrame>
#include <QLabel>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "test_support.h"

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
    return chartpanel::FormatTemperature00(30.0 + (i % 50) / 10.0, RegionalFormat::russian());
}

// The panel with its controls, found by their designed names.
struct Fixture
{
    explicit Fixture(const Edition &edition = Edition::wide())
        : chart(new ChartPanel(&parent, log, edition))
    {
        parent.resize(900, 420);
        chart->setRegionalFormat(RegionalFormat::russian());
        graph->setGeometry(8, 8, 828, 155);
        historyBar->setGeometry(8, 171, 828, 17);
        legend->move(712, 284);
    }

    template <typename Control>
    Control *find(const char *name) const
    {
        auto *control = parent.findChild<Control *>(QLatin1String(name));
        [&] { QVERIFY2(control, name); }();
        return control;
    }

    void fill(int count)
    {
        for (int i = log.count(); i < count; ++i)
            log.append(recordLine(i, t1Of(i)));
    }

    QVector<double> xs(int curve) const
    {
        QVector<double> out;
        for (const QPointF &p : graph->points(curve))
            out.append(p.x());
        return out;
    }

    QWidget parent;
    RecordLog log;
    ChartPanel *chart; // owned by parent
    ChartWidget *graph = find<ChartWidget>("GraphM1");
    QScrollBar *historyBar = find<QScrollBar>("ScrollBarAllGraf");
    QScrollBar *lengthBar = find<QScrollBar>("ScrollBarXScale");
    QScrollBar *gainBar = find<QScrollBar>("ScrollBarGainY");
    QScrollBar *positionBar = find<QScrollBar>("ScrollBarPosY");
    QLabel *firstTime = find<QLabel>("LabelBeginPoint");
    QLabel *lastTime = find<QLabel>("LabelEndPoint");
    QLabel *currentLine = find<QLabel>("LbCurrentStr");
    QLabel *temperature = find<QLabel>("Label1");
    QToolButton *pointMarksButton = find<QToolButton>("SpBtnDetails");
    QFrame *legend = find<QFrame>("Panel4");
};

// Answers the colour dialog that opens next: the colour given, or Cancel;
// *offered receives the colour it opened with.
void answerColourDialog(QObject *context, std::optional<QColor> answer, QColor *offered = nullptr)
{
    testsupport::OnNextModal<QColorDialog>(context, [answer, offered](QColorDialog *dialog) {
        if (offered)
            *offered = dialog->currentColor();
        if (!answer) {
            dialog->reject();
            return;
        }
        dialog->setCurrentColor(*answer);
        dialog->accept();
    });
}

QVector<double> range(int from, int to)
{
    QVector<double> out;
    for (int i = from; i <= to; ++i)
        out.append(i);
    return out;
}

} // namespace

class TestChartPanel : public QObject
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
    void redrawFollowsTheLog_data();
    void redrawFollowsTheLog();
    void historyBar();
    void historyBarAfterLinesDeleted();
    void scrollFailureIsReported();
    void loadedAndCleared();
    void pointHintIndex();
    void temperatureUnderMouse();
    void pointMarksButton();
    void colourLabels_data();
    void colourLabels();
    void colourWriteFailureKeepsColour();
    void colourIntegers();
};

void TestChartPanel::designValues_data()
{
    QTest::addColumn<bool>("tall");
    QTest::addColumn<QString>("details");
    QTest::newRow("incumon") << false << QStringLiteral("Тчк");
    QTest::newRow("incumon-tall") << true << QStringLiteral("Детально");
}

void TestChartPanel::designValues()
{
    QFETCH(bool, tall);
    QFETCH(QString, details);
    Fixture f(tall ? Edition::tall() : Edition::wide());
    ChartPanel &c = *f.chart;

    struct Bar
    {
        QScrollBar *bar;
        Qt::Orientation orientation;
        int maximum;
        int position;
    };
    for (const Bar &b : {Bar{f.historyBar, Qt::Horizontal, 1, 0}, Bar{f.lengthBar, Qt::Horizontal, 1000, 100},
                         Bar{f.gainBar, Qt::Vertical, 240, 120}, Bar{f.positionBar, Qt::Vertical, 400, 200}}) {
        QCOMPARE(b.bar->parentWidget(), &f.parent);
        QCOMPARE(b.bar->orientation(), b.orientation);
        QCOMPARE(b.bar->minimum(), 0);
        QCOMPARE(b.bar->maximum(), b.maximum);
        QCOMPARE(b.bar->value(), b.position);
    }
    QCOMPARE(f.historyBar->pageStep(), 100);
    QCOMPARE(f.historyBar->singleStep(), 1);
    QVERIFY(f.lengthBar->minimumWidth() >= 200);
    QCOMPARE(c.windowLength(), 150);

    QCOMPARE(f.firstTime->text(), QStringLiteral("00:00:00"));
    QCOMPARE(f.lastTime->text(), QStringLiteral("00:00:00"));
    QCOMPARE(f.currentLine->text(), QString(55, QLatin1Char(' ')));
    QCOMPARE(f.temperature->text(), QStringLiteral("Температура"));
    QCOMPARE(f.pointMarksButton->text(), details);
    const struct
    {
        const char *name;
        QString caption;
        QPoint place;
    } legend[] = {{"LbColorT1", "T1", {8, 8}},
                  {"LbColorT2", "T2", {28, 8}},
                  {"LbColorT3", "T3", {48, 8}},
                  {"LbColorFon", "Фон", {74, 8}},
                  {"LbGirdColor", "Сетка", {108, 8}}};
    for (const auto &entry : legend) {
        QLabel *label = f.find<QLabel>(entry.name);
        QCOMPARE(label->text(), entry.caption);
        QCOMPARE(label->parentWidget(), f.legend);
        QCOMPARE(label->pos(), entry.place);
    }

    ChartWidget &g = *f.graph;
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
    QCOMPARE(ChartPanel::colourToInt(g.curveColour(1)), 33023);
    QCOMPARE(ChartPanel::colourToInt(g.curveColour(2)), 8421440);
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
// colours, then the X range from the window length and the Y range from the bars.
void TestChartPanel::startUp()
{
    Fixture f;
    ChartPanel &c = *f.chart;
    c.applyBarPositions(500, -3, 1200);
    QCOMPARE(c.barPositions().gainY, 240);
    QCOMPARE(c.barPositions().posY, 0);
    QCOMPARE(c.barPositions().xScale, 1000);
    c.applyBarPositions(std::nullopt, std::nullopt, std::nullopt); // missing keys leave the bars
    QCOMPARE(c.barPositions().xScale, 1000);

    c.applyColours({0, 16711680, 8421440, 16777215, 12632256}); // the configuration's defaults
    QCOMPARE(f.graph->curveColour(1), QColor(0, 0, 255));
    QCOMPARE(f.find<QLabel>("LbColorT2")->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QCOMPARE(f.find<QLabel>("LbColorT3")->palette().color(QPalette::WindowText), QColor(64, 128, 128));
    QCOMPARE(f.legend->palette().color(QPalette::Window), QColor(Qt::white));
    QCOMPARE(f.find<QLabel>("LbGirdColor")->palette().color(QPalette::WindowText), QColor(192, 192, 192));
    QCOMPARE(f.graph->gridColour(), QColor(192, 192, 192));

    c.applyAxisRanges();
    QCOMPARE(f.graph->maxX(), 1050.0);
    QCOMPARE(f.graph->minY(), 44.0);
    QCOMPARE(f.graph->maxY(), 46.0);
    QCOMPARE(f.graph->scale(), 101);
    QCOMPARE(f.historyBar->pageStep(), 1000);
    // The focus point is still the top-left pixel: the view keeps X's start and Y's top.
    QCOMPARE(f.graph->view().minX, 0.0);
    QVERIFY(qAbs(f.graph->view().maxX - 1050.0 * 100 / 101) < 1e-9);
    QCOMPARE(f.graph->view().maxY, 46.0);

    // The same from a configuration file that holds nothing yet.
    const StartupSettings defaults = Config(QStringLiteral("/nonexistent/incumon.ini")).readStartup({}, Edition::wide());
    Fixture g;
    g.chart->applyBarPositions(defaults.gainY, defaults.posY, defaults.xScale);
    g.chart->applyColours(defaults.colours);
    g.chart->applyAxisRanges();
    QCOMPARE(g.graph->curveColour(1), QColor(0, 0, 255));
    QCOMPARE(g.graph->maxX(), 150.0);
    QCOMPARE(g.graph->minY(), 12.0);
    QCOMPARE(g.graph->scale(), 101);
}

void TestChartPanel::yRangeFollowsBars_data()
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

void TestChartPanel::yRangeFollowsBars()
{
    QFETCH(int, posY);
    QFETCH(int, gainY);
    QFETCH(double, minY);
    QFETCH(double, maxY);
    Fixture f;
    ChartPanel &c = *f.chart;
    c.applyAxisRanges();
    f.graph->setScale(500); // any zoom of the user's
    f.positionBar->setValue(posY == 200 ? 199 : posY); // make sure the handler runs
    f.positionBar->setValue(posY);
    f.gainBar->setValue(gainY);
    QCOMPARE(f.graph->minY(), minY);
    QCOMPARE(f.graph->maxY(), maxY);
    QCOMPARE(f.graph->scale(), 101);
}

void TestChartPanel::lengthBar()
{
    Fixture f;
    ChartPanel &c = *f.chart;
    f.fill(10);
    c.applyAxisRanges();
    c.plotWindow(9);
    const QVector<double> before = f.xs(0);
    f.lengthBar->setValue(200);
    QCOMPARE(c.windowLength(), 250);
    QCOMPARE(f.graph->maxX(), 250.0);
    QCOMPARE(f.graph->scale(), 101);
    QCOMPARE(f.historyBar->pageStep(), 200);
    QCOMPARE(f.xs(0), before); // not refilled until the next redraw
    c.plotWindow(9);
    QCOMPARE(f.xs(0), range(240, 249));
}

void TestChartPanel::shortLogFillsRightEnd()
{
    Fixture f;
    ChartPanel &c = *f.chart;
    f.fill(10);
    QSignalSpy changes(f.graph, &ChartWidget::changed);
    c.plotWindow(9);
    QCOMPARE(changes.count(), 1); // the refill is one change of the chart
    for (int curve = 0; curve < 3; ++curve)
        QCOMPARE(f.xs(curve), range(140, 149));
    QCOMPARE(f.graph->points(0).first().y(), 30.0);
    QCOMPARE(f.graph->points(0).last().y(), 30.9);
    QCOMPARE(f.graph->points(1).first().y(), 37.4);
    QCOMPARE(f.graph->points(2).first().y(), 29.1);
    QCOMPARE(f.lastTime->text(), timeOf(9));
    QCOMPARE(f.lastTime->toolTip(), dateOf(9));
    QCOMPARE(f.firstTime->text(), QStringLiteral("00:00:00"));

    // An end line past the log: nothing for the missing lines, empty end label.
    c.plotWindow(20);
    QCOMPARE(f.xs(0), range(129, 138));
    QCOMPARE(f.lastTime->text(), QString());
    QCOMPARE(f.lastTime->toolTip(), QString());
}

void TestChartPanel::emptyLinesGiveGaps()
{
    Fixture f;
    ChartPanel &c = *f.chart;
    f.fill(6);
    f.log.append(QString());
    f.fill(10);
    f.log.replaceLines(2, 1, {QString()});
    c.plotWindow(9);
    QVector<double> expected = range(140, 149);
    expected.removeOne(146);
    expected.removeOne(142);
    QCOMPARE(f.xs(0), expected);
    QCOMPARE(f.xs(2), expected);
}

void TestChartPanel::emptyLog()
{
    Fixture f;
    ChartPanel &c = *f.chart;
    f.fill(3);
    c.plotWindow(2);
    QCOMPARE(f.graph->pointCount(0), 3);
    f.log.clear();
    c.plotWindow(-1);
    for (int curve = 0; curve < 3; ++curve)
        QCOMPARE(f.graph->pointCount(curve), 0);
    QCOMPARE(f.lastTime->text(), QString());
    QCOMPARE(f.lastTime->toolTip(), QString());
}

// The begin label first changes for end line L + 2 (the 153rd line with L = 150),
// and then shows line a - L + 1.
void TestChartPanel::beginLabelFromLinePastTheWindow()
{
    Fixture f;
    ChartPanel &c = *f.chart;
    f.fill(160);
    for (int a = 0; a <= 151; a += 15)
        c.plotWindow(a);
    c.plotWindow(151);
    QCOMPARE(f.firstTime->text(), QStringLiteral("00:00:00"));
    QCOMPARE(f.firstTime->toolTip(), QString());
    c.plotWindow(152);
    QCOMPARE(f.firstTime->text(), timeOf(3));
    QCOMPARE(f.firstTime->toolTip(), dateOf(3));
    QCOMPARE(f.xs(0), range(0, 149));
    c.plotWindow(5); // keeps what it showed
    QCOMPARE(f.firstTime->text(), timeOf(3));
}

// A redraw reuses what it read for the lines it showed before; after any
// change of the log it shows what a panel seeing the log for the first time
// shows.
void TestChartPanel::redrawFollowsTheLog_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("a line appended: the window moves on") << QStringLiteral("append");
    QTest::newRow("a line in the window edited") << QStringLiteral("edit");
    QTest::newRow("a line above the window deleted") << QStringLiteral("delete");
    QTest::newRow("the log replaced") << QStringLiteral("replace");
}

void TestChartPanel::redrawFollowsTheLog()
{
    QFETCH(QString, change);
    Fixture f;
    f.fill(300);
    f.chart->plotWindow(299);
    if (change == QLatin1String("append")) {
        f.log.append(recordLine(300, QStringLiteral("42,0")));
    } else if (change == QLatin1String("edit")) {
        f.log.replaceLines(290, 1, {recordLine(290, QStringLiteral("41,0"), QStringLiteral("20,5"))});
    } else if (change == QLatin1String("delete")) {
        f.log.replaceLines(100, 1, {});
    } else {
        QString text;
        for (int i = 0; i < 300; ++i)
            text += recordLine(i, t1Of(i + 7)) + QStringLiteral("\r\n");
        f.log.replaceAll(text);
    }
    const int last = f.log.count() - 1;
    f.chart->plotWindow(last);

    Fixture fresh;
    fresh.log.replaceAll(QString::fromUtf8(f.log.toUtf8Text()));
    fresh.chart->plotWindow(last);
    for (int curve = 0; curve < ChartWidget::CurveCount; ++curve)
        QCOMPARE(f.graph->points(curve), fresh.graph->points(curve));
}

void TestChartPanel::badNumberEndsTheRedraw()
{
    Fixture f;
    ChartPanel &c = *f.chart;
    f.fill(5);
    f.log.append(recordLine(5, QStringLiteral("31,0"), QStringLiteral("xx,x")));
    f.fill(10);
    QSignalSpy changes(f.graph, &ChartWidget::changed);
    try {
        c.plotWindow(9);
        QFAIL("a field that is not a number must fail the redraw");
    } catch (const AppError &error) {
        QVERIFY2(error.message().contains(QStringLiteral("6")), qPrintable(error.message()));
        QVERIFY2(error.message().contains(QStringLiteral("\"xx,x\"")), qPrintable(error.message()));
    }
    // Points before the bad field stay: T1 of the bad line went in, T2 did not.
    QCOMPARE(f.xs(0), range(140, 145));
    QCOMPARE(f.xs(1), range(140, 144));
    QCOMPARE(f.xs(2), range(140, 144));
    QCOMPARE(f.lastTime->text(), timeOf(9));
    // The update was ended: one change for the failed refill, and the next change
    // is seen at once.
    QCOMPARE(changes.count(), 1);
    f.graph->addPoint(0, 1, 1);
    QCOMPARE(changes.count(), 2);

    // A point under a comma locale is not a number either (the log was written with
    // commas), and a line of blanks is not an empty line.
    f.log.replaceLines(5, 1, {recordLine(5, QStringLiteral("37.5"))});
    QVERIFY_THROWS_EXCEPTION(AppError, c.plotWindow(9));
    f.log.replaceLines(5, 1, {QStringLiteral("   ")});
    QVERIFY_THROWS_EXCEPTION(AppError, c.plotWindow(9));
    f.log.replaceLines(5, 1, {QString()});
    c.plotWindow(9);
    QCOMPARE(f.graph->pointCount(1), 9);
}

void TestChartPanel::historyBar()
{
    Fixture f;
    ChartPanel &c = *f.chart;
    QScrollBar *bar = f.historyBar;

    // The first filed line leaves the bar alone; the second moves it.
    f.fill(1);
    c.showNewestLine();
    QCOMPARE(bar->maximum(), 1);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(f.graph->pointCount(0), 1);
    f.fill(2);
    c.showNewestLine();
    QCOMPARE(bar->maximum(), 1);
    QCOMPARE(bar->value(), 1);
    QCOMPARE(f.currentLine->text(), f.log.line(1));
    QCOMPARE(bar->toolTip(), f.log.line(1) + QStringLiteral("\r\nстрока 1, всего 2"));

    f.fill(300);
    c.showNewestLine();
    QCOMPARE(bar->maximum(), 299);
    QCOMPARE(bar->value(), 299);
    QCOMPARE(f.lastTime->text(), timeOf(299));
    QCOMPARE(bar->toolTip(), f.log.line(299) + QStringLiteral("\r\nстрока 299, всего 300"));

    // A page click moves the window by L - 50 = 100 lines.
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    QCOMPARE(bar->value(), 199);
    QCOMPARE(f.lastTime->text(), timeOf(199));
    QCOMPARE(f.currentLine->text(), f.log.line(199));
    QCOMPARE(f.graph->points(0).last(), QPointF(149, t1Of(199).replace(QLatin1Char(','), QLatin1Char('.')).toDouble()));

    // Position 0 draws nothing; the chart keeps its window.
    const QVector<QPointF> shown = f.graph->points(0);
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(f.graph->points(0), shown);
    QCOMPARE(f.lastTime->text(), timeOf(199));
    QCOMPARE(f.currentLine->text(), f.log.line(0));

    // A single step from 0 draws the window that ends at line 1.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(f.lastTime->text(), timeOf(1));
    QCOMPARE(f.xs(0), range(148, 149));
}

// After lines were removed from the log the bar's maximum stays above n - 1: the
// position is held at n - 1 or below, position P shows the window that ends at
// n - 1 - (M - P), the hint reads line P and LbCurrentStr line e.
void TestChartPanel::historyBarAfterLinesDeleted()
{
    Fixture f;
    ChartPanel &c = *f.chart;
    QScrollBar *bar = f.historyBar;
    f.fill(300);
    c.showNewestLine();
    bar->triggerAction(QAbstractSlider::SliderPageStepSub); // away from the end
    f.log.replaceLines(0, 50, {});
    QCOMPARE(f.log.count(), 250);
    QCOMPARE(bar->maximum(), 299); // deleting lines leaves the bar

    bar->setSliderPosition(280); // a thumb drag past the end of the log
    QCOMPARE(bar->value(), 249);
    // End line 250 - 1 - (299 - 249) = 199 of the shortened log, which is old line 249.
    QCOMPARE(f.lastTime->text(), timeOf(249));
    QCOMPARE(bar->toolTip(), f.log.line(249) + QStringLiteral("\r\nстрока 249, всего 250"));
    QCOMPARE(f.currentLine->text(), f.log.line(199));

    bar->triggerAction(QAbstractSlider::SliderSingleStepSub); // P = 248 shows line 198
    QCOMPARE(f.lastTime->text(), timeOf(248));
    QCOMPARE(f.currentLine->text(), f.log.line(198));

    // The next filed line puts the maximum back to n - 1.
    f.log.append(recordLine(300, t1Of(300)));
    c.showNewestLine();
    QCOMPARE(bar->maximum(), 250);
    QCOMPARE(bar->value(), 250);
    QCOMPARE(f.currentLine->text(), f.log.line(250));
    QCOMPARE(f.lastTime->text(), timeOf(300));

    // While M < n - 1 (lines typed in after the last filing) the change handler
    // leaves hint and label alone.
    f.log.append(recordLine(301));
    f.log.append(recordLine(302));
    const QString hint = bar->toolTip();
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    QCOMPARE(bar->toolTip(), hint);
    QCOMPARE(f.currentLine->text(), f.log.line(250));
}

void TestChartPanel::scrollFailureIsReported()
{
    Fixture f;
    ChartPanel &c = *f.chart;
    QStringList reports;
    connect(f.chart, &ChartPanel::redrawFailed, this, [&reports](const QString &text) { reports.append(text); });
    f.fill(200);
    c.showNewestLine();
    f.log.replaceLines(60, 1, {recordLine(60, QStringLiteral("?"))});
    f.historyBar->triggerAction(QAbstractSlider::SliderPageStepSub);
    f.historyBar->triggerAction(QAbstractSlider::SliderSingleStepAdd); // fails again at once
    QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, 10000);
    QTest::qWait(20);
    QCOMPARE(reports.size(), 1);
    f.historyBar->triggerAction(QAbstractSlider::SliderSingleStepSub); // a later movement reports again
    QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 2, 10000);
    QVERIFY2(reports.first().contains(QStringLiteral("61")), qPrintable(reports.first()));
    // The bar finished its movement normally and keeps working.
    QCOMPARE(f.historyBar->value(), 99);
    QCOMPARE(f.currentLine->text(), f.log.line(99));
    f.historyBar->setSliderPosition(10);
    QCOMPARE(f.historyBar->value(), 10);
    QCOMPARE(f.lastTime->text(), timeOf(10));
}

void TestChartPanel::loadedAndCleared()
{
    Fixture f;
    ChartPanel &c = *f.chart;
    c.applyAxisRanges();
    f.fill(5);
    c.showNewestLine();
    f.lengthBar->setValue(150);
    f.graph->setScale(700);
    QString text;
    for (int i = 0; i < 400; ++i)
        text += recordLine(i, t1Of(i)) + QStringLiteral("\r\n");
    f.log.replaceAll(text);
    c.showLoadedLog();
    QCOMPARE(f.historyBar->maximum(), 399);
    QCOMPARE(f.historyBar->value(), 399);
    QCOMPARE(f.graph->maxX(), 200.0);
    QCOMPARE(f.graph->scale(), 101);
    QCOMPARE(f.xs(1), range(0, 199));
    QCOMPARE(f.lastTime->text(), timeOf(399));

    // A loaded file with a bad value: the redraw fails, bar and scale stay.
    f.graph->setScale(300);
    f.log.replaceAll(QStringLiteral("a\r\nb\r\nc\r\n"));
    QVERIFY_THROWS_EXCEPTION(AppError, c.showLoadedLog());
    QCOMPARE(f.historyBar->maximum(), 399);
    QCOMPARE(f.graph->scale(), 300);

    // Clearing empties the curves only.
    f.log.clear();
    f.fill(20);
    c.plotWindow(19);
    c.clearCurves();
    for (int curve = 0; curve < 3; ++curve)
        QCOMPARE(f.graph->pointCount(curve), 0);
    QCOMPARE(f.lastTime->text(), timeOf(19));
    QCOMPARE(f.historyBar->maximum(), 399);
}

// The hint counts points in the curve's list, not X: with n = 10 and L = 150 the
// point at X = 143 has index 3.
void TestChartPanel::pointHintIndex()
{
    Fixture f;
    ChartPanel &c = *f.chart;
    f.fill(10);
    c.applyAxisRanges();
    c.plotWindow(9);
    const QPointF at = f.graph->valueToPoint(QPointF(143, 29.1));
    QCOMPARE(f.graph->hintAt(at), QStringLiteral("3: (x:143,0, y:29,1)"));
    const QPointF t1 = f.graph->valueToPoint(QPointF(140, 30.0));
    QCOMPARE(f.graph->hintAt(t1 + QPointF(1, -1)), QStringLiteral("0: (x:140,0, y:30,0)"));
    QCOMPARE(f.graph->hintAt(f.graph->valueToPoint(QPointF(70, 20))), QString());

    // A single point is no curve, and gets no hint.
    f.log.clear();
    f.fill(1);
    c.plotWindow(0);
    QCOMPARE(f.graph->hintAt(f.graph->valueToPoint(QPointF(149, 29.1))), QString());
}

void TestChartPanel::temperatureUnderMouse()
{
    Fixture f;
    ChartPanel &c = *f.chart;
    c.applyAxisRanges();
    f.parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.parent));
    const QPoint pixel = f.graph->valueToPoint(QPointF(20, 25.04)).toPoint();
    QTest::mouseMove(f.graph, pixel);
    const QString expected = chartpanel::FormatTemperature00(f.graph->pointToValue(pixel).y(), RegionalFormat::russian());
    QTRY_COMPARE(f.temperature->text(), expected);
    QVERIFY(expected.startsWith(QStringLiteral("25,")) || expected.startsWith(QStringLiteral("24,")));

    emit f.graph->mouseMoved(f.graph->valueToPoint(QPointF(20, 5.0)).toPoint()); // below the plot: same rule
    QVERIFY2(f.temperature->text().startsWith(QStringLiteral("0")), qPrintable(f.temperature->text()));
    QVERIFY(f.temperature->text().contains(QLatin1Char(',')));
}

void TestChartPanel::pointMarksButton()
{
    Fixture f;
    f.parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.parent));
    QTest::mouseClick(f.pointMarksButton, Qt::LeftButton);
    QVERIFY(f.graph->pointMarks());
    f.pointMarksButton->click();
    QVERIFY(!f.graph->pointMarks());
}

void TestChartPanel::colourLabels_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("key");
    QTest::newRow("T1") << "LbColorT1" << "T1";
    QTest::newRow("T2") << "LbColorT2" << "T2";
    QTest::newRow("T3") << "LbColorT3" << "T3";
    QTest::newRow("background") << "LbColorFon" << "Fon";
    QTest::newRow("grid") << "LbGirdColor" << "Gird";
}

void TestChartPanel::colourLabels()
{
    QFETCH(QString, label);
    QFETCH(QString, key);
    Fixture f;
    f.parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.parent));
    QLabel *clicked = f.legend->findChild<QLabel *>(label);
    QVERIFY(clicked);

    // What each label's colour is, as the chart and the legend show it.
    auto chartColour = [&]() {
        if (key == QLatin1String("Fon"))
            return f.graph->backgroundColour();
        if (key == QLatin1String("Gird"))
            return f.graph->gridColour();
        return f.graph->curveColour(key.right(1).toInt() - 1);
    };
    auto legendColour = [&]() {
        if (key == QLatin1String("Fon"))
            return f.legend->palette().color(QPalette::Window);
        return clicked->palette().color(QPalette::WindowText);
    };

    QList<std::pair<QString, int>> written;
    connect(f.chart, &ChartPanel::colourChosen, this, [&written](ConfigKey k, int colour) {
        written.append({QString::fromLatin1(ConfigKeyInfoOf(k).name), colour});
    });

    const QColor before = chartColour();
    QColor offered;
    answerColourDialog(this, std::nullopt, &offered);
    QTest::mouseClick(clicked, Qt::LeftButton);
    QCOMPARE(offered, before);
    QVERIFY(written.isEmpty());
    QCOMPARE(chartColour(), before);

    answerColourDialog(this, QColor(10, 20, 30));
    QTest::mouseClick(clicked, Qt::LeftButton);
    QCOMPARE(written.size(), 1);
    QCOMPARE(written.first().first, key);
    QCOMPARE(written.first().second, 10 + 256 * 20 + 65536 * 30);
    QCOMPARE(chartColour(), QColor(10, 20, 30));
    QCOMPARE(legendColour(), QColor(10, 20, 30));

    // A right click is no click: no dialog opens.
    QTest::mouseClick(clicked, Qt::RightButton);
    QCOMPARE(written.size(), 1);
}

void TestChartPanel::colourWriteFailureKeepsColour()
{
    Fixture f;
    connect(f.chart, &ChartPanel::colourChosen, this,
            [](ConfigKey, int) { throw AppError(QStringLiteral("Unable to write to x.ini")); });
    answerColourDialog(this, QColor(1, 2, 3));
    QVERIFY_THROWS_EXCEPTION(AppError, f.chart->chooseColour(ChartPanel::Part::T1));
    QCOMPARE(f.graph->curveColour(0), QColor(1, 2, 3));
    QCOMPARE(f.find<QLabel>("LbColorT1")->palette().color(QPalette::WindowText), QColor(1, 2, 3));
}

void TestChartPanel::colourIntegers()
{
    QCOMPARE(ChartPanel::colourToInt(QColor(255, 128, 0)), 33023);
    QCOMPARE(ChartPanel::colourToInt(QColor(64, 128, 128)), 8421440);
    QCOMPARE(ChartPanel::colourFromInt(16711680), QColor(0, 0, 255));
    QCOMPARE(ChartPanel::colourFromInt(12632256), QColor(192, 192, 192));
    QCOMPARE(ChartPanel::colourFromInt(0x7F000000 | 33023), QColor(255, 128, 0)); // high bits ignored
}

QTEST_MAIN(TestChartPanel)
#include "tst_chart_panel.moc"
