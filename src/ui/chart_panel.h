#pragma once

#include "core/config.h"
#include "core/regional.h"

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QString>

#include <array>
#include <optional>
#include <vector>

class ChartWidget;
class QFrame;
class QLabel;
class QScrollBar;
class QToolButton;
class QWidget;
class RecordLog;
struct Edition;

// The chart part of the main window: the chart over a window of record-log
// lines, the history, length, gain and position bars, the times of the first
// and last line shown, the current line, the temperature under the mouse,
// the point-marks button and the colour legend.
//
// Its controls are children of the parent widget passed in, which owns them;
// the main window places them by their object names (the designed control
// names: GraphM1, ScrollBarAllGraf, ...). The parent widget and the record log
// must outlive this object.
class ChartPanel : public QObject
{
    Q_OBJECT
public:
    // The five colours of the legend, in the order of the legend.
    enum class Part { T1, T2, T3, Background, Grid };

    struct BarPositions
    {
        int gainY = 0;
        int posY = 0;
        int xScale = 0;
    };

    ChartPanel(QWidget *parent, const RecordLog &log, const Edition &edition);

    void setRegionalFormat(const RegionalFormat &format);

    // How many lines the chart spans: the length bar's position + 50.
    int windowLength() const;

    // Refills the three curves with the windowLength() lines that end at line
    // `last` (which may be -1 or lie beyond the log) and sets the time labels.
    // Throws AppError naming the line (counted from 1) and the text when a T1,
    // T2 or T3 field is not a number; the curves then keep the points added
    // before it, as one change of the chart.
    void plotWindow(int last);

    // A record line was appended: the history bar goes to the end (from the
    // second line on) and the chart shows the newest line. Throws like
    // plotWindow; the line is in the log all the same.
    void showNewestLine();
    // A file was loaded into the log: the chart shows its last line, the
    // history bar goes to the end, the X range becomes the window length and
    // the zoom goes back to the start. A failed redraw throws and leaves the
    // bar and the zoom.
    void showLoadedLog();
    // Empties the three curves (the bars and labels stay).
    void clearCurves();

    // Settings, in the order the main window applies them at start: bar
    // positions (nothing leaves a bar where it is; values are clamped to each
    // bar's range; a moved bar takes effect as if the user had moved it), the
    // colours, then the X and Y ranges that follow from the bars.
    void applyBarPositions(std::optional<int> gainY, std::optional<int> posY, std::optional<int> xScale);
    void applyColours(const ChartColours &colours);
    void applyAxisRanges();
    BarPositions barPositions() const;

    // Configuration integers: red + 256 * green + 65536 * blue. Bits above the
    // 24 colour bits are ignored on the way in.
    static int colourToInt(const QColor &colour);
    static QColor colourFromInt(int value);

public slots:
    // The colour dialog for one part of the legend; a chosen colour is shown
    // at once and then announced by colourChosen (whose receiver may throw
    // AppError when it cannot store it: the colour stays on screen).
    void chooseColour(ChartPanel::Part part);

signals:
    void colourChosen(ConfigKey key, int colour);
    // A redraw the user started with the history bar failed; emitted once the
    // bar's movement has finished, at most once per turn of the event loop.
    void redrawFailed(const QString &message);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls(QWidget *parent, const Edition &edition);
    void connectControls();
    void onHistoryBarAction();
    void onHistoryBarMoved();
    void onLengthBarMoved();
    void applyYRange();
    void showTemperatureAt(const QPoint &pixel);
    void moveHistoryToEnd(int count);
    void resetZoom();
    QColor colourOf(Part part) const;
    void setColour(Part part, const QColor &colour);

    const RecordLog &m_log;
    RegionalFormat m_format = RegionalFormat::fromSystem();

    // The values of the lines last plotted, by line number from
    // m_plottedFirst on (nothing for an empty line), valid while the log's
    // rewrite count is m_plottedRewrites: a window that moves on by a line
    // reads only the new line instead of all of them.
    using LineValues = std::array<double, 3>; // T1, T2, T3
    std::vector<std::optional<LineValues>> m_plotted;
    int m_plottedFirst = 0;
    quint64 m_plottedRewrites = 0;

    ChartWidget *m_chart = nullptr;
    QScrollBar *m_historyBar = nullptr;
    QScrollBar *m_lengthBar = nullptr;
    QScrollBar *m_gainBar = nullptr;
    QScrollBar *m_positionBar = nullptr;
    QLabel *m_firstTime = nullptr;
    QLabel *m_lastTime = nullptr;
    QLabel *m_currentLine = nullptr;
    QLabel *m_temperature = nullptr;
    QToolButton *m_pointMarksButton = nullptr;
    QFrame *m_legend = nullptr;
    std::array<QLabel *, 5> m_legendLabels{}; // indexed by Part

    bool m_scrolling = false;
    bool m_redrawFailurePending = false;
};
