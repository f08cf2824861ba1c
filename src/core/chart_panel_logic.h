#pragma once

#include "regional.h"

#include <QString>
#include <QStringView>
#include <optional>

// The rules of the chart panel that need no widgets: window length, first
// line, the Y range of the two vertical bars, the history bar's arithmetic and
// the reading and writing of temperatures for the chart.
namespace chartpanel {

// Bars' design values.
constexpr int XScaleMaximum = 1000;
constexpr int XScaleDesign = 100;
constexpr int GainYMaximum = 240;
constexpr int GainYDesign = 120;
constexpr int PosYMaximum = 400;
constexpr int PosYDesign = 200;
constexpr int HistoryLargeChange = 100;

// Number of record lines the chart spans: the length bar's position + 50.
constexpr int WindowLength(int xScalePosition) { return xScalePosition + 50; }

// Index of the window's first line when it ends at endLine; negative while the
// log is shorter than the window.
constexpr int FirstLine(int endLine, int length) { return endLine - length + 1; }

// The begin label is only rewritten once the end line lies at least L + 2 lines
// into the log (so the first line is at index 3 or later).
constexpr bool BeginLabelUpdates(int endLine, int length) { return endLine - length - 1 > 0; }

struct YRange
{
    double minY = 0.0;
    double maxY = 0.0;
};

// Y range of the two vertical bars: A = (posYMaximum - posY) / 10,
// G = gainY / 10, min = A - 20 + G, max = A + 30 - G.
YRange YRangeOf(int posY, int gainY, int posYMaximum = PosYMaximum);

// End line shown at history position P when the bar's maximum is M and the log
// holds n lines: n - 1 - (M - P).
constexpr int HistoryEndLine(int lineCount, int maximum, int position)
{
    return lineCount - 1 - (maximum - position);
}

// Where a scroll movement to position may go: not beyond the last line, and not
// below the bar's minimum 0.
constexpr int ClampHistoryPosition(int position, int lineCount)
{
    if (lineCount - 1 < position)
        return lineCount - 1 < 0 ? 0 : lineCount - 1;
    return position;
}

// The history bar's hint: the text of line P, CR LF, "строка P, всего n".
QString HistoryHint(const QString &linePText, int position, int lineCount);

// A T1/T2/T3 field read back as a number by the rules that wrote it: optional
// blanks, optional sign, digits with at most one regional decimal symbol, an
// optional exponent, optional blanks. Anything else (also an empty field, "nan",
// "inf", a point under a comma locale) gives nothing.
std::optional<double> ParseTemperature(QStringView text, const RegionalFormat &format);

// value in the picture "00.0": at least two integer digits, one decimal, the
// regional decimal symbol; a value that rounds to zero carries no sign. Empty
// for non-finite values.
QString FormatTemperature00(double value, const RegionalFormat &format);

} // namespace chartpanel
