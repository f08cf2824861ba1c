#pragma once

#include <QLabel>

// A permanent text of the status bar that says how many frames of a line that
// never rests were dropped because no frame boundary was confirmed when they
// came (after junk on the line, or when the port opened in the middle of the
// stream). Hidden while there are none, so that a paced line shows nothing.
class DroppedFramesLabel : public QLabel
{
    Q_OBJECT
public:
    explicit DroppedFramesLabel(QWidget *parent = nullptr);

public slots:
    void showCount(qint64 total);
};
