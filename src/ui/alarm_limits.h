#pragma once

#include "core/alarm_monitor.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <functional>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QWidget;

// The six alarm-limit edits of the main window in their three group boxes,
// and their handlers. The limits they produce are written into the
// AlarmMonitor given at construction, which must outlive this object.
//
// The group boxes are created as children of the given parent, 97 x 73 each
// with their labels and edits placed inside; the caller positions the groups
// (and sets their anchors). The edits are found by their order in edits(),
// which is also the order Enter walks.
//
// Typed characters are filtered, pasted text is not; the exit handlers run
// when the focus moves to another control of the window, not when the whole
// window loses activation.
class AlarmLimitEdits : public QObject
{
    Q_OBJECT
public:
    explicit AlarmLimitEdits(QWidget *parent, AlarmMonitor &monitor);

    QGroupBox *GroupBox1 = nullptr;   // "Т1 Тревога"
    QGroupBox *GroupBox2 = nullptr;   // "Т2 Тревога"
    QGroupBox *GroupBox3 = nullptr;   // "Влажность"
    QLabel *Label2 = nullptr;         // "Выше" / "Ниже" pairs, one per group
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *Label7 = nullptr;
    QLineEdit *EditT1H = nullptr;
    QLineEdit *EditT1L = nullptr;
    QLineEdit *EditT2H = nullptr;
    QLineEdit *EditT2L = nullptr;
    QLineEdit *EditT3H = nullptr;
    QLineEdit *EditT3L = nullptr;

    // EditT1H, EditT1L, EditT2H, EditT2L, EditT3H, EditT3L.
    std::array<QLineEdit *, 6> edits() const;

    // Start-up: writes the six texts from configuration values (tenths of a
    // degree, then percent); the change handler then sets the limits. No range
    // check: a negative value stays as it is.
    void setLimitsFromConfig(int t1hi, int t1low, int t2hi, int t2low, int t3hi, int t3low);

    // The limits as they stand in memory, for the close batch.
    AlarmLimits limits() const;

    // Range messages; by default a QMessageBox with an OK button titled with
    // the application's display name. Replaceable, so tests never block.
    void setMessageBox(std::function<void(const QString &text)> show);
    // Failures of EditT1HExit caught by the focus handling; by default the
    // application's general error box.
    void setErrorReporter(std::function<void(const QString &text)> report);

    // Handlers. The key filters return the character to insert, or nothing
    // when it is refused. EditT1HExit throws AppError when the completed text
    // cannot be converted (the edit keeps the completed text).
    std::optional<QChar> EditT1HKeyPress(QLineEdit *sender, QChar key);
    std::optional<QChar> EditT3HKeyPress(QLineEdit *sender, QChar key);
    void EditT1HExit(QLineEdit *sender);
    void EditT3HExit(QLineEdit *sender);
    void EditT1HChange();
    void EditT1HKeyDown(QLineEdit *sender, int key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QGroupBox *makeGroup(QWidget *parent, const QString &title, QLabel *&upperLabel, QLabel *&lowerLabel,
                         QLineEdit *&upper, QLineEdit *&lower, const QString &designUpper,
                         const QString &designLower, const char *upperName, const char *lowerName);
    int indexOf(const QObject *edit) const;
    static bool isTemperature(int index) { return index < 4; }
    void runExit(QLineEdit *edit);

    AlarmMonitor &m_monitor;
    std::array<QPointer<QLineEdit>, 6> m_edits;
    std::function<void(const QString &)> m_showMessage;
    std::function<void(const QString &)> m_reportError;
};
