#pragma once

#include "core/regional.h"

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QScrollBar;
class QToolButton;
class QWidget;
class RecordLog;
class ChartWidget;
struct Edition;

// The chart window of the main window: the chart GraphM1 over a stretch of the
// record log, the history, length, gain and position bars, the two time labels,
// the current-line label, the temperature readout, the point-marks button and
// the colour legend, with their handlers.
//
// The controls are created as children of the parent widget passed in, which
// owns them and places them (the main window's layout); they are public so it
// can. The parent widget and the record log must outlive this object. Handlers
// that the main window calls for its own steps (filing, loading, clearing,
// start-up) are public too.
class ChartWindow : public QObject
{
    Q_OBJECT
public:
    // Section Color keys, as the colour labels write them.
    static const QString KeyT1;
    static const QString KeyT2;
    static const QString KeyT3;
    static const QString KeyFon;
    static const QString KeyGird;

    // Runs the colour dialog with initial; nothing on Cancel.
    using ColorChooser = std::function<std::optional<QColor>(const QColor &initial)>;
    // Writes a chosen colour to key (one of the Key* names) of section Color. It may
    // throw AppError when the file cannot be written; the colour is on screen already.
    using ColorKeyWriter = std::function<void(const QString &key, int colour)>;
    // Shows the failure of a redraw the user started with the history bar.
    using ErrorReporter = std::function<void(const QString &text)>;

    ChartWindow(QWidget *parent, RecordLog &log, const Edition &edition);

    // The controls, children of the parent widget.
    ChartWidget *GraphM1 = nullptr;
    QScrollBar *ScrollBarAllGraf = nullptr;
    QScrollBar *ScrollBarXScale = nullptr;
    QScrollBar *ScrollBarGainY = nullptr;
    QScrollBar *ScrollBarPosY = nullptr;
    QLabel *LabelBeginPoint = nullptr;
    QLabel *LabelEndPoint = nullptr;
    QLabel *LbCurrentStr = nullptr;
    QLabel *Label1 = nullptr;
    QToolButton *SpBtnDetails = nullptr;
    QFrame *Panel4 = nullptr;
    QLabel *LbColorT1 = nullptr;
    QLabel *LbColorT2 = nullptr;
    QLabel *LbColorT3 = nullptr;
    QLabel *LbColorFon = nullptr;
    QLabel *LbGirdColor = nullptr;

    void setRegionalFormat(const RegionalFormat &format);
    void setColorChooser(ColorChooser chooser) { m_chooseColor = std::move(chooser); }
    void setColorKeyWriter(ColorKeyWriter writer) { m_writeColorKey = std::move(writer); }
    // Default: the application's general error box, shown after the bar movement
    // has finished.
    void setScrollErrorReporter(ErrorReporter reporter) { m_reportScrollError = std::move(reporter); }

    // Window length L: the length bar's position + 50.
    int windowLength() const;

    // Refills the three curves with the window of L lines ending at line a (which
    // may be -1 or lie outside the log). Throws AppError naming the line (counted
    // from 1) and the text when a T1, T2 or T3 field is not a number; the curves
    // then keep the points added before it and the update bracket is closed.
    void PlotWindow(int a);

    // Handlers, connected to their controls; public for the main window's own
    // calls and for tests.
    void ScrollBarAllGrafScroll();   // works on the bar's sliderPosition(); may throw
    void ScrollBarAllGrafChange();
    void ScrollBarXScaleChange();
    void ScrollBarGainYChange();
    void SpBtnDetailsClick();
    void GraphM1MouseMove(const QPoint &pixel);
    void LbColorT1Click();
    void LbColorT2Click();
    void LbColorT3Click();
    void LbColorFonClick();
    void LbGirdColorClick();

    // Filing step and loading step: when the log holds at least two lines, the
    // history bar's maximum and then its position become count - 1.
    void historyToEnd(int count);
    // After a record line was appended: historyToEnd, then PlotWindow with the
    // newest line. Throws like PlotWindow (the line is filed already).
    void lineFiled();
    // After a file was loaded into the log: PlotWindow with the newest line, then
    // historyToEnd, then MaxXValue := L and the zoom back to 101 percent. A failed
    // redraw throws and skips the last two steps.
    void logLoaded();
    // Empties the three curves in one update bracket (history bar and labels stay).
    void clearCurves();

    // Start-up, in the main window's order: bar positions (nullopt leaves a bar
    // where it is; values are clamped to each bar's range; a changed position runs
    // the bar's handler), colours as configuration integers, then finishStartup
    // (MaxXValue := L and the Y range handler).
    void applyBarPositions(std::optional<int> gainY, std::optional<int> posY, std::optional<int> xScale);
    void applyColours(int t1, int t2, int t3, int fon, int gird);
    void finishStartup();

    // All three start-up steps at once, for callers without steps in between.
    struct StartupSettings
    {
        std::optional<int> gainY;
        std::optional<int> posY;
        std::optional<int> xScale;
        int colorT1 = 0;
        int colorT2 = 16711680;
        int colorT3 = 8421440;
        int colorFon = 16777215;
        int colorGird = 12632256;
    };
    void applyStartup(const StartupSettings &settings);

    struct BarPositions
    {
        int gainY = 0;
        int posY = 0;
        int xScale = 0;
    };
    // The three positions the main window writes at close.
    BarPositions barPositions() const;

    // Configuration integers: red + 256 * green + 65536 * blue. Bits above the
    // 24 colour bits are ignored on the way in.
    static int colourToInt(const QColor &colour);
    static QColor colourFromInt(int value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls(QWidget *parent, const Edition &edition);
    void connectHandlers();
    // One pattern for the five colour labels.
    void pickColour(const QColor &current, const QString &key, const std::function<void(const QColor &)> &apply);
    static void setTextColour(QLabel *label, const QColor &colour);
    static void setBarPosition(QScrollBar *bar, std::optional<int> position);
    void resetZoom();

    RecordLog &m_log;
    RegionalFormat m_format = RegionalFormat::fromSystem();
    ColorChooser m_chooseColor;
    ColorKeyWriter m_writeColorKey;
    ErrorReporter m_reportScrollError;
    bool m_scrolling = false;
    bool m_scrollErrorPending = false;
};
