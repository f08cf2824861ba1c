/*
 * Builds the chart panel under the parent widget and keeps it in step with the record log. It
 * creates a chart of three temperature curves, four scroll bars, time and value labels, and a
 * legend panel whose captions are clickable. PlotWindow fills the chart from a window of log lines
 * ending at a given index. The history bar picks that end line, the X-scale bar sets how many
 * lines the window holds, and the gain and position bars set the Y range. Legend clicks open a
 * colour chooser, recolour the chart, and pass the colour to m_writeColorKey as a packed integer
 * under one of the Key* names. At startup, applyStartup restores the bar positions and colours
 * before finishStartup sets the ranges.
 */
#include "chart_window.h"

#include "application.h"
#include "core/app_error.h"
#include "core/chart_window_logic.h"
#include "core/edition.h"
#include "core/record_line.h"
#include "core/record_log.h"
#include "chart_widget.h"

#include <QColorDialog>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <array>

namespace {

namespace chartTexts {
// Placeholder text of both time labels until PlotWindow writes a time from a log line.
const QString TimeLabel = QStringLiteral("00:00:00");
// Initial text of the current-line label: 55 spaces, replaced once the history bar shows a line.
const QString CurrentLine = QString(55, QLatin1Char(' '));
const QString Temperature = QStringLiteral("Температура");
const QString T1 = QStringLiteral("T1"); // Latin T
const QString T2 = QStringLiteral("T2");
const QString T3 = QStringLiteral("T3");
const QString Background = QStringLiteral("Фон");
const QString Grid = QStringLiteral("Сетка");

// Callers pass the one-based line number, so log index c is reported as c + 1.
QString NotANumber(int lineNumber, const QString &text)
{
    return QStringLiteral("Строка %1 журнала: \"%2\" не является числом.").arg(lineNumber).arg(text);
}
} // namespace chartTexts

// Design colours of the three curves (before the configuration is read).
const QColor DesignT1 = QColor(0, 0, 0);
const QColor DesignT2 = QColor(255, 128, 0);
const QColor DesignT3 = QColor(64, 128, 128);
const QColor DesignBackground = QColor(255, 255, 255);
const QColor DesignGrid = QColor(192, 192, 192);

// resetZoom passes through 100, so the view returns to the whole axis range. It then stops one
// percent above, where the chart does not widen that range to take in its points at paint time.
constexpr int ZoomedScale = 101;

// Drops the alpha channel; colourToInt stores only red, green and blue, so a picked colour is made
// opaque first.
QColor opaque(const QColor &colour)
{
    return QColor(colour.red(), colour.green(), colour.blue());
}

// Closes the chart's update bracket however the refill ends.
class UpdateBracket
{
public:
    // Because endUpdate is called in the destructor, a refill ended by an AppError still closes
    // with one changed signal and one repaint, showing the points added so far.
    explicit UpdateBracket(ChartWidget *graph) : m_graph(graph) { m_graph->beginUpdate(); }
    ~UpdateBracket() { m_graph->endUpdate(); }
    UpdateBracket(const UpdateBracket &) = delete;
    UpdateBracket &operator=(const UpdateBracket &) = delete;

private:
    ChartWidget *m_graph;
};

} // namespace

// Configuration keys that pickColour passes to m_writeColorKey, one per legend caption.
const QString ChartWindow::KeyT1 = QStringLiteral("T1");
const QString ChartWindow::KeyT2 = QStringLiteral("T2");
const QString ChartWindow::KeyT3 = QStringLiteral("T3");
const QString ChartWindow::KeyFon = QStringLiteral("Fon");
const QString ChartWindow::KeyGird = QStringLiteral("Gird");

ChartWindow::ChartWindow(QWidget *parent, RecordLog &log, const Edition &edition)
    : QObject(parent)
    , m_log(log)
{
    // The dialog returns an invalid colour when it is cancelled, which becomes nullopt so
    // pickColour does nothing.
    m_chooseColor = [parent](const QColor &initial) -> std::optional<QColor> {
        const QColor chosen = QColorDialog::getColor(initial, parent);
        if (!chosen.isValid())
            return std::nullopt;
        return chosen;
    };
    m_reportScrollError = [](const QString &text) { IncumonApplication::showGeneralError(text); };
    // Controls are created and their values set before any handler is connected, so setting the
    // initial bar positions runs no handler.
    createControls(parent, edition);
    connectHandlers();
}

void ChartWindow::createControls(QWidget *parent, const Edition &edition)
{
    // Design ranges, used until finishStartup sets maxX from the X-scale bar and the Y range from
    // the gain and position bars.
    GraphM1 = new ChartWidget(parent);
    GraphM1->setObjectName(QStringLiteral("GraphM1"));
    GraphM1->setMinX(0);
    GraphM1->setMaxX(150);
    GraphM1->setMinY(20);
    GraphM1->setMaxY(45);
    GraphM1->setBackgroundColour(DesignBackground);
    GraphM1->setGridColour(DesignGrid);
    GraphM1->setAxisColour(Qt::black);
    GraphM1->setGridX(true);
    GraphM1->setGridY(true);
    GraphM1->setScaleStep(100);
    GraphM1->setHintDecimals(1);
    GraphM1->setShowsScaleText(false);
    GraphM1->setLabelPrecision(1);
    GraphM1->setPointMarks(false);
    GraphM1->setShowsHints(true);
    GraphM1->setCurveColour(0, DesignT1);
    GraphM1->setCurveColour(1, DesignT2);
    GraphM1->setCurveColour(2, DesignT3);
    for (int i = 0; i < ChartWidget::CurveCount; ++i)
        GraphM1->setLineWidth(i, 1);
    GraphM1->setRegionalFormat(m_format);

    // The range is set before the value, so the position is clamped against the new range, not the
    // default one.
    auto bar = [parent](Qt::Orientation orientation, const char *name, int maximum, int position, int pageStep) {
        auto *b = new QScrollBar(orientation, parent);
        b->setObjectName(QLatin1String(name));
        b->setRange(0, maximum);
        b->setValue(position);
        b->setSingleStep(1);
        b->setPageStep(pageStep);
        return b;
    };
    // The history bar starts with a maximum of 1; historyToEnd widens it once the log has at least
    // two lines.
    ScrollBarAllGraf = bar(Qt::Horizontal, "ScrollBarAllGraf", 1, 0, chartwindow::HistoryLargeChange);
    ScrollBarXScale = bar(Qt::Horizontal, "ScrollBarXScale", chartwindow::XScaleMaximum, chartwindow::XScaleDesign, 1);
    ScrollBarXScale->setMinimumWidth(200);
    ScrollBarGainY = bar(Qt::Vertical, "ScrollBarGainY", chartwindow::GainYMaximum, chartwindow::GainYDesign, 1);
    ScrollBarPosY = bar(Qt::Vertical, "ScrollBarPosY", chartwindow::PosYMaximum, chartwindow::PosYDesign, 1);

    auto label = [](QWidget *owner, const char *name, const QString &text) {
        auto *l = new QLabel(text, owner);
        l->setObjectName(QLatin1String(name));
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    LabelBeginPoint = label(parent, "LabelBeginPoint", chartTexts::TimeLabel);
    LabelEndPoint = label(parent, "LabelEndPoint", chartTexts::TimeLabel);
    LbCurrentStr = label(parent, "LbCurrentStr", chartTexts::CurrentLine);
    Label1 = label(parent, "Label1", chartTexts::Temperature);

    SpBtnDetails = new QToolButton(parent);
    SpBtnDetails->setObjectName(QStringLiteral("SpBtnDetails"));
    SpBtnDetails->setAutoRaise(true);
    SpBtnDetails->setText(edition.detailsCaption);

    Panel4 = new QFrame(parent);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setFrameShape(QFrame::StyledPanel);
    Panel4->setAutoFillBackground(true);
    // The legend captions are placed at fixed pixel offsets inside this fixed-size panel.
    Panel4->resize(149, 29);
    QPalette panelPalette = Panel4->palette();
    panelPalette.setColor(QPalette::Window, DesignBackground);
    Panel4->setPalette(panelPalette);

    // Each entry names the member pointer to fill, so one loop creates all five captions.
    struct LegendPlace
    {
        QLabel **label;
        const char *name;
        const QString *text;
        int left;
    };
    const std::array<LegendPlace, 5> legend{{
        {&LbColorT1, "LbColorT1", &chartTexts::T1, 8},
        {&LbColorT2, "LbColorT2", &chartTexts::T2, 28},
        {&LbColorT3, "LbColorT3", &chartTexts::T3, 48},
        {&LbColorFon, "LbColorFon", &chartTexts::Background, 74},
        {&LbGirdColor, "LbGirdColor", &chartTexts::Grid, 108},
    }};
    for (const LegendPlace &place : legend) {
        QLabel *l = label(Panel4, place.name, *place.text);
        l->move(place.left, 8);
        l->adjustSize(); // labels size themselves to their caption
        l->setCursor(Qt::PointingHandCursor);
        // eventFilter turns a left click on any of these captions into the matching colour pick.
        l->installEventFilter(this);
        *place.label = l;
    }
    // The background caption keeps its default text colour; its colour shows as the panel
    // background instead.
    setTextColour(LbColorT1, DesignT1);
    setTextColour(LbColorT2, DesignT2);
    setTextColour(LbColorT3, DesignT3);
    setTextColour(LbGirdColor, DesignGrid);
}

void ChartWindow::connectHandlers()
{
    // actionTriggered fires for user moves of the bar before the value changes, so the chart
    // follows the drag itself.
    connect(ScrollBarAllGraf, &QAbstractSlider::actionTriggered, this, [this](int) {
        // The bar is in the middle of its own action here, so a failed redraw must
        // not unwind through it; the report follows once the action has finished.
        try {
            ScrollBarAllGrafScroll();
        } catch (const AppError &error) {
            // A thumb dragged across a bad line fails on every step; one report
            // per turn of the event loop is enough.
            if (m_scrollErrorPending)
                return;
            m_scrollErrorPending = true;
            const QString text = error.message();
            // A zero-delay timer shows the report after the bar's action has returned. The pending
            // flag is cleared first, so a later failure can report again.
            QTimer::singleShot(0, this, [this, text] {
                m_scrollErrorPending = false;
                if (m_reportScrollError)
                    m_reportScrollError(text);
            });
        }
    });
    connect(ScrollBarAllGraf, &QAbstractSlider::valueChanged, this, &ChartWindow::ScrollBarAllGrafChange);
    connect(ScrollBarXScale, &QAbstractSlider::valueChanged, this, &ChartWindow::ScrollBarXScaleChange);
    connect(ScrollBarGainY, &QAbstractSlider::valueChanged, this, &ChartWindow::ScrollBarGainYChange);
    // The Y range depends on both the gain bar and the position bar, so either one recomputes it.
    connect(ScrollBarPosY, &QAbstractSlider::valueChanged, this, &ChartWindow::ScrollBarGainYChange);
    connect(SpBtnDetails, &QToolButton::clicked, this, &ChartWindow::SpBtnDetailsClick);
    connect(GraphM1, &ChartWidget::mouseMoved, this, &ChartWindow::GraphM1MouseMove);
}

void ChartWindow::setRegionalFormat(const RegionalFormat &format)
{
    m_format = format;
    GraphM1->setRegionalFormat(format);
}

int ChartWindow::windowLength() const
{
    return chartwindow::WindowLength(ScrollBarXScale->value());
}

// a is the log index of the window's last line. The window holds windowLength() lines starting at
// FirstLine(a, length). Points take X = k, their slot within the window, so the X axis runs from 0
// to length − 1 whatever the line numbers are. The time labels are updated before the refill, so
// they keep the new times even when a field fails to parse.
void ChartWindow::PlotWindow(int a)
{
    a = std::max(a, -1); // any index before the log reads alike; keeps a - L from overflowing
    const int length = windowLength();
    const int first = chartwindow::FirstLine(a, length);

    const QString endLine = m_log.line(a);
    LabelEndPoint->setText(get_time(endLine));
    LabelEndPoint->setToolTip(get_date(endLine));
    if (chartwindow::BeginLabelUpdates(a, length)) {
        const QString firstLine = m_log.line(first);
        LabelBeginPoint->setText(get_time(firstLine));
        LabelBeginPoint->setToolTip(get_date(firstLine));
    }

    const UpdateBracket bracket(GraphM1);
    for (int curve = 0; curve < ChartWidget::CurveCount; ++curve)
        GraphM1->clearPoints(curve);
    for (int k = 0; k < length; ++k) {
        const int c = first + k;
        // Slots before the log starts, or lines of zero length, get no point; their X positions
        // stay empty on all three curves.
        if (c < 0 || m_log.lineLength(c) == 0)
            continue;
        const QString line = m_log.line(c);
        const QString fields[ChartWidget::CurveCount] = {get_T1(line), get_T2(line), get_T3(line)};
        for (int curve = 0; curve < ChartWidget::CurveCount; ++curve) {
            const std::optional<double> value = chartwindow::ParseTemperature(fields[curve], m_format);
            // The throw leaves the curves partly filled; the bracket still ends the update while
            // unwinding.
            if (!value)
                throw AppError(chartTexts::NotANumber(c + 1, fields[curve]));
            GraphM1->addPoint(curve, k, *value);
        }
    }
}

// Redraws the window chosen by the history bar's slider position. Position 0 draws nothing. Other
// positions map to an end line through HistoryEndLine, given the log count and the bar's maximum.
void ChartWindow::ScrollBarAllGrafScroll()
{
    // Moving the slider below may announce a movement of its own; it is this one.
    if (m_scrolling)
        return;
    // The rollback resets the flag even when PlotWindow throws; otherwise the flag would stay set
    // and block every later scroll.
    const QScopedValueRollback<bool> scrolling(m_scrolling, true);
    const int count = m_log.count();
    int position = ScrollBarAllGraf->sliderPosition();
    const int clamped = chartwindow::ClampHistoryPosition(position, count);
    if (clamped != position) {
        // Inside the bar's own action this only adjusts where the action lands.
        ScrollBarAllGraf->setSliderPosition(clamped);
        position = clamped;
    }
    if (position > 0)
        PlotWindow(chartwindow::HistoryEndLine(count, ScrollBarAllGraf->maximum(), position));
}

// Updates the history hint and the current-line label after the value changes. It does nothing
// while the bar's maximum is still below count − 1, that is, before historyToEnd has stretched the
// bar over the log.
void ChartWindow::ScrollBarAllGrafChange()
{
    const int count = m_log.count();
    const int maximum = ScrollBarAllGraf->maximum();
    const int position = ScrollBarAllGraf->value();
    if (maximum < count - 1)
        return;
    ScrollBarAllGraf->setToolTip(chartwindow::HistoryHint(m_log.line(position), position, count));
    LbCurrentStr->setText(m_log.line(chartwindow::HistoryEndLine(count, maximum, position)));
}

void ChartWindow::resetZoom()
{
    GraphM1->setScale(100);
    GraphM1->setScale(ZoomedScale);
}

// maxX becomes the window length, matching the k slots PlotWindow uses. The history bar's page
// step follows the X-scale value.
void ChartWindow::ScrollBarXScaleChange()
{
    GraphM1->setMaxX(windowLength());
    resetZoom();
    ScrollBarAllGraf->setPageStep(ScrollBarXScale->value());
}

void ChartWindow::ScrollBarGainYChange()
{
    const chartwindow::YRange range =
        chartwindow::YRangeOf(ScrollBarPosY->value(), ScrollBarGainY->value(), ScrollBarPosY->maximum());
    GraphM1->setMinY(range.minY);
    GraphM1->setMaxY(range.maxY);
    resetZoom();
}

void ChartWindow::SpBtnDetailsClick()
{
    GraphM1->setPointMarks(!GraphM1->pointMarks());
}

// An empty text from the formatter leaves the label showing the last value.
void ChartWindow::GraphM1MouseMove(const QPoint &pixel)
{
    const QString text = chartwindow::FormatTemperature00(GraphM1->pointToValue(pixel).y(), m_format);
    if (!text.isEmpty())
        Label1->setText(text);
}

// Asks for a colour, starting from current. If no chooser is set or the choice is cancelled,
// nothing changes. Otherwise apply gets the opaque colour first, then the colour is stored under
// key as red + 256·green + 65536·blue, when a writer is set.
void ChartWindow::pickColour(const QColor &current, const QString &key,
                             const std::function<void(const QColor &)> &apply)
{
    if (!m_chooseColor)
        return;
    const std::optional<QColor> chosen = m_chooseColor(current);
    if (!chosen || !chosen->isValid())
        return;
    const QColor colour = opaque(*chosen);
    apply(colour);
    if (m_writeColorKey)
        m_writeColorKey(key, colourToInt(colour));
}

// Curve 0 is T1; the T2 and T3 handlers below use curves 1 and 2 in the same way.
void ChartWindow::LbColorT1Click()
{
    pickColour(GraphM1->curveColour(0), KeyT1, [this](const QColor &c) {
        setTextColour(LbColorT1, c);
        GraphM1->setCurveColour(0, c);
    });
}

void ChartWindow::LbColorT2Click()
{
    pickColour(GraphM1->curveColour(1), KeyT2, [this](const QColor &c) {
        setTextColour(LbColorT2, c);
        GraphM1->setCurveColour(1, c);
    });
}

void ChartWindow::LbColorT3Click()
{
    pickColour(GraphM1->curveColour(2), KeyT3, [this](const QColor &c) {
        setTextColour(LbColorT3, c);
        GraphM1->setCurveColour(2, c);
    });
}

// The legend panel takes the background colour too, so it previews the chart background.
void ChartWindow::LbColorFonClick()
{
    pickColour(GraphM1->backgroundColour(), KeyFon, [this](const QColor &c) {
        QPalette palette = Panel4->palette();
        palette.setColor(QPalette::Window, c);
        Panel4->setPalette(palette);
        GraphM1->setBackgroundColour(c);
    });
}

void ChartWindow::LbGirdColorClick()
{
    pickColour(GraphM1->gridColour(), KeyGird, [this](const QColor &c) {
        setTextColour(LbGirdColor, c);
        GraphM1->setGridColour(c);
    });
}

// With fewer than two lines the bar keeps its initial range. The maximum is set before the value,
// so count − 1 is not clamped to the old maximum.
void ChartWindow::historyToEnd(int count)
{
    if (count < 2)
        return;
    ScrollBarAllGraf->setMaximum(count - 1);
    ScrollBarAllGraf->setValue(count - 1);
}

// Called after a line is added: moves the history bar to the end, then plots the window ending at
// the newest line.
void ChartWindow::lineFiled()
{
    const int count = m_log.count();
    historyToEnd(count);
    // For an empty log this passes −1, which PlotWindow treats as "before the log", so no point is
    // added.
    PlotWindow(count - 1);
}

// After a load, plots the newest window and moves the history bar to the end. It then sets the X
// range to the window length and resets the zoom.
void ChartWindow::logLoaded()
{
    const int count = m_log.count();
    PlotWindow(count - 1);
    historyToEnd(count);
    GraphM1->setMaxX(windowLength());
    resetZoom();
}

void ChartWindow::clearCurves()
{
    const UpdateBracket bracket(GraphM1);
    for (int curve = 0; curve < ChartWidget::CurveCount; ++curve)
        GraphM1->clearPoints(curve);
}

// nullopt leaves the bar alone. Otherwise the position is clamped into the bar's range, and
// setValue runs the connected change handler.
void ChartWindow::setBarPosition(QScrollBar *bar, std::optional<int> position)
{
    if (!position)
        return;
    bar->setValue(std::clamp(*position, bar->minimum(), bar->maximum()));
}

void ChartWindow::applyBarPositions(std::optional<int> gainY, std::optional<int> posY, std::optional<int> xScale)
{
    setBarPosition(ScrollBarGainY, gainY);
    setBarPosition(ScrollBarPosY, posY);
    setBarPosition(ScrollBarXScale, xScale);
}

// Curve colours are read back from the caption palettes, so each curve and its caption always show
// the same colour.
void ChartWindow::applyColours(int t1, int t2, int t3, int fon, int gird)
{
    setTextColour(LbColorT1, colourFromInt(t1));
    setTextColour(LbColorT2, colourFromInt(t2));
    setTextColour(LbColorT3, colourFromInt(t3));
    GraphM1->setCurveColour(0, LbColorT1->palette().color(QPalette::WindowText));
    GraphM1->setCurveColour(1, LbColorT2->palette().color(QPalette::WindowText));
    GraphM1->setCurveColour(2, LbColorT3->palette().color(QPalette::WindowText));

    QPalette palette = Panel4->palette();
    palette.setColor(QPalette::Window, colourFromInt(fon));
    Panel4->setPalette(palette);
    GraphM1->setBackgroundColour(colourFromInt(fon));

    setTextColour(LbGirdColor, colourFromInt(gird));
    GraphM1->setGridColour(colourFromInt(gird));
}

// Sets maxX from the X-scale bar, then recomputes the Y range, which also resets the zoom.
void ChartWindow::finishStartup()
{
    GraphM1->setMaxX(windowLength());
    ScrollBarGainYChange();
}

// Bar positions go first, so their change handlers run before the colours are applied and the
// ranges are finalised.
void ChartWindow::applyStartup(const StartupSettings &settings)
{
    applyBarPositions(settings.gainY, settings.posY, settings.xScale);
    applyColours(settings.colorT1, settings.colorT2, settings.colorT3, settings.colorFon, settings.colorGird);
    finishStartup();
}

// Same order as applyBarPositions: gain, position, X scale.
ChartWindow::BarPositions ChartWindow::barPositions() const
{
    return {ScrollBarGainY->value(), ScrollBarPosY->value(), ScrollBarXScale->value()};
}

// Example: red 255, green 128, blue 0 gives 255 + 32768 = 33023. Alpha is not stored.
int ChartWindow::colourToInt(const QColor &colour)
{
    return colour.red() + 256 * colour.green() + 65536 * colour.blue();
}

QColor ChartWindow::colourFromInt(int value)
{
    // Reverses colourToInt: 33023 gives red 255, green 128, blue 0. Bits above the lowest 24 are
    // ignored.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

void ChartWindow::setTextColour(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// Installed only on the legend captions. Left presses are swallowed, and a release counts as a
// click only when it lands inside the caption's rectangle. Other events and buttons go to the
// default filter.
bool ChartWindow::eventFilter(QObject *watched, QEvent *event)
{
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool release = event->type() == QEvent::MouseButtonRelease;
    if (!press && !release)
        return QObject::eventFilter(watched, event);
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return QObject::eventFilter(watched, event);
    auto *label = qobject_cast<QLabel *>(watched);
    if (!label)
        return QObject::eventFilter(watched, event);
    if (press)
        return true;
    // A click is a release over the label that was pressed.
    if (!label->rect().contains(mouse->position().toPoint()))
        return true;
    if (label == LbColorT1)
        LbColorT1Click();
    else if (label == LbColorT2)
        LbColorT2Click();
    else if (label == LbColorT3)
        LbColorT3Click();
    else if (label == LbColorFon)
        LbColorFonClick();
    else if (label == LbGirdColor)
        LbGirdColorClick();
    return true;
}
