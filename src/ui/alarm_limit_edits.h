#pragma once

#include "core/alarm_monitor.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <optional>

class QGroupBox;
class QLineEdit;
class QWidget;

// The six alarm-limit edits of the main window in their three group boxes
// ("Т1 Тревога", "Т2 Тревога", "Влажность"), each with an upper ("Выше") and
// a lower ("Ниже") limit. Every change of a text goes into the AlarmMonitor
// given at construction, which must outlive this object.
//
// The group boxes are created as children of the given parent, 97 x 73 each
// with their labels and edits placed inside; the caller places the groups
// (object names GroupBox1 to GroupBox3). Enter moves to the next edit in the
// order of edits().
//
// Typed characters are filtered, pasted text is not. Leaving an edit for
// another control of the window completes and checks its text (switching to
// another window is not leaving it); a value out of range is announced by
// rangeMessage and replaced.
class AlarmLimitEdits : public QObject
{
    Q_OBJECT
public:
    explicit AlarmLimitEdits(QWidget *parent, AlarmMonitor &monitor);

    // T1 upper and lower, T2 upper and lower, humidity upper and lower (object
    // names EditT1H, EditT1L, EditT2H, EditT2L, EditT3H, EditT3L).
    std::array<QLineEdit *, 6> edits() const;

    // Writes the texts for the stored limits (tenths of a degree, then
    // percent); the monitor takes them from the texts as from typing. No range
    // check: a negative value stays as it is.
    void showLimits(const AlarmLimits &limits);

    // What leaving an edit does, for the edit given. The temperature version
    // throws AppError when the completed text cannot be read (the edit keeps
    // the completed text); on the focus change that failure goes to failed().
    void leaveTemperatureEdit(QLineEdit *edit);
    void leaveHumidityEdit(QLineEdit *edit);

signals:
    // A limit out of range: the receiver shows the text and returns once the
    // user has read it; the edit then gets its replacement text.
    void rangeMessage(const QString &text);
    // Leaving a temperature edit failed (see leaveTemperatureEdit).
    void failed(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QGroupBox *makeGroup(QWidget *parent, int group);
    void readLimits();
    void focusNextEdit(QLineEdit *current);
    void leaveEdit(QLineEdit *edit);
    int indexOf(const QObject *edit) const;
    static bool isTemperature(int index) { return index < 4; }

    AlarmMonitor &m_monitor;
    std::array<QPointer<QLineEdit>, 6> m_edits;
};
