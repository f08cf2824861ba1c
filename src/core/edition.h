#pragma once

#include <QString>

// The two programs built from these sources differ only in the data held here:
// which layout the main window takes, whether the no-data sound option exists,
// a caption, a minimum height and the value ranges of the hidden test frame.
enum class Layout { Wide, Tall };

struct ByteRange
{
    int low = 0;
    int high = 0;
};

struct Edition
{
    Layout layout = Layout::Wide;
    QString programName;          // executable name, also in the window caption
    bool hasNoDataSound = true;   // the SignalOffDataSound option and NoDataAlarm
    QString detailsCaption;       // caption of the chart's point-marks button
    int minimumHeight = 400;      // outer pixels; minimum width is 557 in both
    // Random ranges of the test frame, bytes 0 to 6, inclusive.
    ByteRange testFrame[7];

    static const Edition &wide();
    static const Edition &tall();
};
