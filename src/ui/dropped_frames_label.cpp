/*
 * Builds the status-bar label for frames dropped before synchronisation. It starts hidden, and
 * showCount rewrites its text with each total and shows it only while the total is above zero.
 */
#include "dropped_frames_label.h"

DroppedFramesLabel::DroppedFramesLabel(QWidget *parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("LabelDroppedFrames"));
    setToolTip(QStringLiteral("Кадры потока без пауз, пришедшие, пока не было найдено начало кадра "
                              "(после помехи на линии или при открытии порта посреди потока). "
                              "Они не показаны и не записаны в журнал."));
    hide();
}

void DroppedFramesLabel::showCount(qint64 total)
{
    // The text is updated even while hidden, so it is already current when a later total shows the
    // label.
    setText(QStringLiteral("Отброшено кадров без синхронизации: %1").arg(total));
    setVisible(total > 0);
}
