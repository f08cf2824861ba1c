/*
 * Builds the chart area of the main window, the chart widget, four scroll bars, time and line
 * labels and a colour legend, and keeps the chart drawn from a window of lines of the RecordLog.
 * The history bar chooses the last line of the window, the length bar its number of lines, and the
 * gain and position bars the Y range; connectControls ties each to a handler that redraws or
 * rescales. plotWindow parses each line's three values and caches them in m_plotted by line index
 * from m_plottedFirst, dropping the cache when the log's rewrite count or the regional format
 * changes. A click on a legend label opens a colour dialog, and the chosen colour is announced
 * through colourChosen as an int packing red, green and blue.
 */
#include "chart_panel.h"

#include "chart_widget.h"
#include "steady_scroll_bar.h"
#include "core/app_error.h"
#include "core/chart_panel_logic.h"
#include "core/edition.h"
#include "core/record_line.h"
#include "core/record_log.h"

#include <QColorDialog>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

namespace {

namespace captions {
// Placeholder texts shown until the first lines are plotted and a temperature is pointed at.
const QString TimeLabel = QStringLiteral("00:00:00");
const QString CurrentLine = QString(55, QLatin1Char(' '));
const QString Temperature = QStringLiteral("Температура");

// The line number given is 1-based; plotWindow passes the index plus 1.
QString NotANumber(int lineNumber, const QString &text)
{
    return QStringLiteral("Строка %1 журнала: \"%2\" не является числом.").arg(lineNumber).arg(text);
}
} // namespace captions

// One row per legend label, in the order of ChartPanel::Part: its control
// name, caption (a Latin T in the curve names), place in the legend, where its
// colour is stored and the colour it has before the configuration is read.
struct LegendEntry
{
    const char *name;
    const char *caption;
    int left;
    ConfigKey key;
    // Pointer to the ChartColours member holding this part's colour, which applyColours reads
    // through.
    int ChartColours::*stored;
    QColor design;
};

// The order must match Part: indexOf(part) indexes both this array and m_legendLabels, and T1, T2
// and T3 come first so their index is also their curve number.
const std::array<LegendEntry, 5> &legendEntries()
{
    static const std::array<LegendEntry, 5> entries{{
        {"LbColorT1", "T1", 8, ConfigKey::ColorT1, &ChartColours::t1, QColor(0, 0, 0)},
        {"LbColorT2", "T2", 28, ConfigKey::ColorT2, &ChartColours::t2, QColor(255, 128, 0)},
        {"LbColorT3", "T3", 48, ConfigKey::ColorT3, &ChartColours::t3, QColor(64, 128, 128)},
        {"LbColorFon", "Фон", 74, ConfigKey::ColorBackground, &ChartColours::background, QColor(255, 255, 255)},
        {"LbGirdColor", "Сетка", 108, ConfigKey::ColorGrid, &ChartColours::grid, QColor(192, 192, 192)},
    }};
    return entries;
}

// resetZoom calls setScale with 100 and then with this value, so the second call always differs
// from the one before it.
constexpr int ZoomedScale = 101;

int indexOf(ChartPanel::Part part)
{
    return static_cast<int>(part);
}

// Meaningful only for the three curve parts; colourOf and setColour handle Background and Grid
// before reaching it.
int curveOf(ChartPanel::Part part)
{
    return indexOf(part); // T1, T2 and T3 are curves 0, 1 and 2
}

// Drops the alpha, so the 24 bits of colourToInt hold the whole colour.
QColor opaque(const QColor &colour)
{
    return QColor(colour.red(), colour.green(), colour.blue());
}

void setTextColour(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// No value leaves the bar as it is; a value outside the bar's range lands on its nearest end.
void setBarPosition(QScrollBar *bar, std::optional<int> position)
{
    if (position)
        bar->setValue(std::clamp(*position, bar->minimum(), bar->maximum()));
}

// Makes a refill one change of the chart however it ends.
class ChartUpdate
{
public:
    // Copying is deleted below so that each beginUpdate is matched by exactly one endUpdate, even
    // when plotWindow throws between them.
    explicit ChartUpdate(ChartWidget *chart) : m_chart(chart) { m_chart->beginUpdate(); }
    ~ChartUpdate() { m_chart->endUpdate(); }
    ChartUpdate(const ChartUpdate &) = delete;
    ChartUpdate &operator=(const ChartUpdate &) = delete;

private:
    ChartWidget *m_chart;
};

} // namespace

ChartPanel::ChartPanel(QWidget *parent, const RecordLog &log, const Edition &edition)
    : QObject(parent)
    , m_log(log)
{
    // The controls are set up before they are connected, so their first values raise no handler.
    createControls(parent, edition);
    connectControls();
}

void ChartPanel::createControls(QWidget *parent, const Edition &edition)
{
    // Every widget here is a child of parent and placed by the caller; X 0 to 150 and Y 20 to 45
    // hold until applyAxisRanges or a bar moves.
    m_chart = new ChartWidget(parent);
    m_chart->setObjectName(QStringLiteral("GraphM1"));
    m_chart->setMinX(0);
    m_chart->setMaxX(150);
    m_chart->setMinY(20);
    m_chart->setMaxY(45);
    m_chart->setAxisColour(Qt::black);
    m_chart->setGridX(true);
    m_chart->setGridY(true);
    m_chart->setScaleStep(100);
    m_chart->setHintDecimals(1);
    m_chart->setShowsScaleText(false);
    m_chart->setLabelPrecision(1);
    m_chart->setPointMarks(false);
    m_chart->setShowsHints(true);
    for (int i = 0; i < ChartWidget::CurveCount; ++i)
        m_chart->setLineWidth(i, 1);
    // m_format is still its default here; setRegionalFormat replaces it.
    m_chart->setRegionalFormat(m_format);

    // The range is set before the value, so the value is clamped to the intended range rather than
    // a default one.
    auto bar = [parent](Qt::Orientation orientation, const char *name, int maximum, int position, int pageStep) {
        auto *b = new SteadyScrollBar(orientation, parent);
        b->setObjectName(QLatin1String(name));
        b->setRange(0, maximum);
        b->setValue(position);
        b->setSingleStep(1);
        b->setPageStep(pageStep);
        return b;
    };
    // The history bar starts at 0 to 1, position 0; moveHistoryToEnd widens it once the log has
    // two lines.
    m_historyBar = bar(Qt::Horizontal, "ScrollBarAllGraf", 1, 0, chartpanel::HistoryLargeChange);
    m_lengthBar = bar(Qt::Horizontal, "ScrollBarXScale", chartpanel::XScaleMaximum, chartpanel::XScaleDesign, 1);
    m_lengthBar->setMinimumWidth(200);
    m_gainBar = bar(Qt::Vertical, "ScrollBarGainY", chartpanel::GainYMaximum, chartpanel::GainYDesign, 1);
    m_positionBar = bar(Qt::Vertical, "ScrollBarPosY", chartpanel::PosYMaximum, chartpanel::PosYDesign, 1);

    auto label = [](QWidget *owner, const char *name, const QString &text) {
        auto *l = new QLabel(text, owner);
        l->setObjectName(QLatin1String(name));
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    m_firstTime = label(parent, "LabelBeginPoint", captions::TimeLabel);
    m_lastTime = label(parent, "LabelEndPoint", captions::TimeLabel);
    m_lastTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_currentLine = label(parent, "LbCurrentStr", captions::CurrentLine);
    m_temperature = label(parent, "Label1", captions::Temperature);

    m_pointMarksButton = new QToolButton(parent);
    m_pointMarksButton->setObjectName(QStringLiteral("SpBtnDetails"));
    m_pointMarksButton->setAutoRaise(true);
    m_pointMarksButton->setText(edition.detailsCaption);

    m_legend = new QFrame(parent);
    m_legend->setObjectName(QStringLiteral("Panel4"));
    m_legend->setFrameShape(QFrame::StyledPanel);
    m_legend->setAutoFillBackground(true);
    m_legend->resize(149, 29);
    // Each label gets this object as event filter for its clicks, and its design colour through
    // setColour, which also colours the chart.
    for (std::size_t i = 0; i < m_legendLabels.size(); ++i) {
        const LegendEntry &entry = legendEntries()[i];
        QLabel *l = label(m_legend, entry.name, QString::fromUtf8(entry.caption));
        l->move(entry.left, 8);
        l->adjustSize(); // labels size themselves to their caption
        l->setCursor(Qt::PointingHandCursor);
        l->installEventFilter(this);
        m_legendLabels[i] = l;
        setColour(static_cast<Part>(i), entry.design);
    }
}

void ChartPanel::connectControls()
{
    // actionTriggered comes before the value changes, while the slider position is where the
    // action will land; onHistoryBarAction reads it there.
    connect(m_historyBar, &QAbstractSlider::actionTriggered, this, [this](int) {
        // The bar is in the middle of its own action here, so a failed redraw
        // must not unwind through it; the report follows once it has finished.
        try {
            onHistoryBarAction();
        } catch (const AppError &error) {
            // A thumb dragged across a bad line fails on every step; one report
            // per turn of the event loop is enough.
            if (m_redrawFailurePending)
                return;
            m_redrawFailurePending = true;
            const QString text = error.message();
            // A zero-delay single shot emits redrawFailed from the event loop, after the bar has
            // finished its action; the text is captured by value.
            QTimer::singleShot(0, this, [this, text] {
                m_redrawFailurePending = false;
                emit redrawFailed(text);
            });
        }
    });
    // valueChanged only updates the history hint and the current-line label; redrawing is left to
    // the action handler.
    connect(m_historyBar, &QAbstractSlider::valueChanged, this, &ChartPanel::onHistoryBarMoved);
    connect(m_lengthBar, &QAbstractSlider::valueChanged, this, &ChartPanel::onLengthBarMoved);
    connect(m_gainBar, &QAbstractSlider::valueChanged, this, &ChartPanel::applyYRange);
    connect(m_positionBar, &QAbstractSlider::valueChanged, this, &ChartPanel::applyYRange);
    connect(m_pointMarksButton, &QToolButton::clicked, this,
            [this] { m_chart->setPointMarks(!m_chart->pointMarks()); });
    connect(m_chart, &ChartWidget::mouseMoved, this, &ChartPanel::showTemperatureAt);
}

void ChartPanel::setRegionalFormat(const RegionalFormat &format)
{
    m_format = format;
    // The next plotWindow parses every line again.
    m_plotted.clear(); // read with the old decimal separator
    m_chart->setRegionalFormat(format);
}

int ChartPanel::windowLength() const
{
    return chartpanel::WindowLength(m_lengthBar->value());
}

void ChartPanel::plotWindow(int last)
{
    // Example: an empty log gives last -1, and any lower value is raised to it.
    last = std::max(last, -1); // any index before the log reads alike; keeps last - L from overflowing
    const int length = windowLength();
    const int first = chartpanel::FirstLine(last, length);

    const QString lastLine = m_log.line(last);
    m_lastTime->setText(get_time(lastLine));
    m_lastTime->setToolTip(get_date(lastLine));
    // BeginLabelUpdates decides whether the first-time label is refreshed for this window.
    if (chartpanel::BeginLabelUpdates(last, length)) {
        const QString firstLine = m_log.line(first);
        m_firstTime->setText(get_time(firstLine));
        m_firstTime->setToolTip(get_date(firstLine));
    }

    // A changed rewrite count means cached lines may no longer match the log, so nothing cached is
    // reused.
    if (m_plottedRewrites != m_log.rewriteCount()) {
        m_plotted.clear();
        m_plottedRewrites = m_log.rewriteCount();
    }
    static_assert(std::tuple_size_v<LineValues> == ChartWidget::CurveCount);
    auto plottedBefore = [this](int c) -> const std::optional<LineValues> * {
        const qint64 at = qint64(c) - m_plottedFirst;
        return at >= 0 && at < qint64(m_plotted.size()) && m_plotted[size_t(at)] ? &m_plotted[size_t(at)] : nullptr;
    };

    // The new cache replaces the old one only after every line has parsed; if a line throws, the
    // old cache and m_plottedFirst stay.
    std::vector<std::optional<LineValues>> plotted(size_t(std::max(length, 0)));
    const ChartUpdate update(m_chart);
    for (int curve = 0; curve < ChartWidget::CurveCount; ++curve)
        m_chart->clearPoints(curve);
    for (int k = 0; k < length; ++k) {
        const int c = first + k;
        // Indices before the log and empty lines are left as gaps, with an empty cache slot.
        if (c < 0 || m_log.lineLength(c) == 0)
            continue;
        if (const auto *known = plottedBefore(c)) {
            for (int curve = 0; curve < ChartWidget::CurveCount; ++curve)
                m_chart->addPoint(curve, k, (**known)[size_t(curve)]);
            plotted[size_t(k)] = *known;
            continue;
        }
        const QString line = m_log.line(c);
        const QString fields[ChartWidget::CurveCount] = {get_T1(line), get_T2(line), get_T3(line)};
        LineValues values{};
        for (int curve = 0; curve < ChartWidget::CurveCount; ++curve) {
            const std::optional<double> value = chartpanel::ParseTemperature(fields[curve], m_format);
            // The points added so far stay on the chart; ChartUpdate still ends the update as the
            // exception leaves.
            if (!value)
                throw AppError(captions::NotANumber(c + 1, fields[curve]));
            values[size_t(curve)] = *value;
            m_chart->addPoint(curve, k, *value);
        }
        plotted[size_t(k)] = values;
    }
    m_plotted = std::move(plotted);
    m_plottedFirst = first;
}

void ChartPanel::onHistoryBarAction()
{
    // Moving the slider below may announce a movement of its own; it is this one.
    if (m_scrolling)
        return;
    // The rollback clears m_scrolling again even when plotWindow throws.
    const QScopedValueRollback<bool> scrolling(m_scrolling, true);
    const int count = m_log.count();
    int position = m_historyBar->sliderPosition();
    const int clamped = chartpanel::ClampHistoryPosition(position, count);
    if (clamped != position) {
        // Inside the bar's own action this only adjusts where the action lands.
        m_historyBar->setSliderPosition(clamped);
        position = clamped;
    }
    // At position 0 the chart is not redrawn.
    if (position > 0)
        plotWindow(chartpanel::HistoryEndLine(count, m_historyBar->maximum(), position));
}

void ChartPanel::onHistoryBarMoved()
{
    const int count = m_log.count();
    const int maximum = m_historyBar->maximum();
    const int position = m_historyBar->value();
    // Example: with 10 lines and a bar maximum still 1, the bar has not been widened to the log
    // yet and nothing is shown.
    if (maximum < count - 1)
        return;
    m_historyBar->setToolTip(chartpanel::HistoryHint(m_log.line(position), position, count));
    m_currentLine->setText(m_log.line(chartpanel::HistoryEndLine(count, maximum, position)));
}

void ChartPanel::resetZoom()
{
    m_chart->setScale(100);
    m_chart->setScale(ZoomedScale);
}

void ChartPanel::onLengthBarMoved()
{
    m_chart->setMaxX(windowLength());
    resetZoom();
    // The history bar's page step follows the length bar's value.
    m_historyBar->setPageStep(m_lengthBar->value());
}

void ChartPanel::applyYRange()
{
    // The position bar's maximum is passed so YRangeOf can relate the position to its full travel.
    const chartpanel::YRange range =
        chartpanel::YRangeOf(m_positionBar->value(), m_gainBar->value(), m_positionBar->maximum());
    m_chart->setMinY(range.minY);
    m_chart->setMaxY(range.maxY);
    resetZoom();
}

void ChartPanel::showTemperatureAt(const QPoint &pixel)
{
    const QString text = chartpanel::FormatTemperature00(m_chart->pointToValue(pixel).y(), m_format);
    // An empty text leaves the previous temperature shown.
    if (!text.isEmpty())
        m_temperature->setText(text);
}

void ChartPanel::chooseColour(Part part)
{
    const QColor chosen = QColorDialog::getColor(colourOf(part), m_chart->parentWidget());
    // An invalid colour means the dialog was cancelled; nothing changes and nothing is emitted.
    if (!chosen.isValid())
        return;
    const QColor colour = opaque(chosen);
    setColour(part, colour);
    // The configuration key comes from the legend row of the part, so the order of legendEntries
    // decides which key is announced.
    emit colourChosen(legendEntries()[indexOf(part)].key, colourToInt(colour));
}

QColor ChartPanel::colourOf(Part part) const
{
    switch (part) {
    case Part::Background:
        return m_chart->backgroundColour();
    case Part::Grid:
        return m_chart->gridColour();
    default:
        return m_chart->curveColour(curveOf(part));
    }
}

void ChartPanel::setColour(Part part, const QColor &colour)
{
    switch (part) {
    case Part::Background: {
        // The background's own label keeps its text colour; the legend shows it.
        QPalette palette = m_legend->palette();
        palette.setColor(QPalette::Window, colour);
        m_legend->setPalette(palette);
        m_chart->setBackgroundColour(colour);
        break;
    }
    case Part::Grid:
        setTextColour(m_legendLabels[indexOf(part)], colour);
        m_chart->setGridColour(colour);
        break;
    default:
        setTextColour(m_legendLabels[indexOf(part)], colour);
        m_chart->setCurveColour(curveOf(part), colour);
        break;
    }
}

void ChartPanel::moveHistoryToEnd(int count)
{
    // Fewer than two lines keep the bar's initial 0 to 1 range.
    if (count < 2)
        return;
    // The maximum is raised before the value is set, so the value is not clamped to the old
    // maximum; example: 50 lines give range 0 to 49 and value 49.
    m_historyBar->setMaximum(count - 1);
    m_historyBar->setValue(count - 1);
}

void ChartPanel::showNewestLine()
{
    // The bar moves to the end before the newest window is plotted.
    const int count = m_log.count();
    moveHistoryToEnd(count);
    plotWindow(count - 1);
}

void ChartPanel::showLoadedLog()
{
    // The window is plotted first; a failing line throws before the bar, the X range or the zoom
    // change.
    const int count = m_log.count();
    plotWindow(count - 1);
    moveHistoryToEnd(count);
    m_chart->setMaxX(windowLength());
    resetZoom();
}

void ChartPanel::clearCurves()
{
    // Like plotWindow, the clearing is one change of the chart.
    const ChartUpdate update(m_chart);
    for (int curve = 0; curve < ChartWidget::CurveCount; ++curve)
        m_chart->clearPoints(curve);
}

void ChartPanel::applyBarPositions(std::optional<int> gainY, std::optional<int> posY, std::optional<int> xScale)
{
    setBarPosition(m_gainBar, gainY);
    setBarPosition(m_positionBar, posY);
    setBarPosition(m_lengthBar, xScale);
}

void ChartPanel::applyColours(const ChartColours &colours)
{
    // Each part's colour is read from its own member of colours through the row's pointer to
    // member.
    for (std::size_t i = 0; i < legendEntries().size(); ++i)
        setColour(static_cast<Part>(i), colourFromInt(colours.*legendEntries()[i].stored));
}

void ChartPanel::applyAxisRanges()
{
    m_chart->setMaxX(windowLength());
    applyYRange();
}

ChartPanel::BarPositions ChartPanel::barPositions() const
{
    // In the order gain, position, length.
    return {m_gainBar->value(), m_positionBar->value(), m_lengthBar->value()};
}

int ChartPanel::colourToInt(const QColor &colour)
{
    // Example: red 255, green 128, blue 0 give 255 + 32768 = 33023.
    return colour.red() + 256 * colour.green() + 65536 * colour.blue();
}

QColor ChartPanel::colourFromInt(int value)
{
    // The inverse of colourToInt: 33023 gives back 255, 128, 0; bits above the lowest 24 are
    // ignored.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

bool ChartPanel::eventFilter(QObject *watched, QEvent *event)
{
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool release = event->type() == QEvent::MouseButtonRelease;
    if (!press && !release)
        return QObject::eventFilter(watched, event);
    auto *mouse = static_cast<QMouseEvent *>(event);
    const auto label = std::find(m_legendLabels.begin(), m_legendLabels.end(), watched);
    // Only the left button on a legend label is handled; everything else goes to the base filter.
    if (mouse->button() != Qt::LeftButton || label == m_legendLabels.end())
        return QObject::eventFilter(watched, event);
    // A click is a release over the label that was pressed.
    if (release && (*label)->rect().contains(mouse->position().toPoint()))
        chooseColour(static_cast<Part>(label - m_legendLabels.begin()));
    // Both the press and the release are consumed, so the label sees neither.
    return true;
}
