#include "alarm_limit_edits.h"

#include "core/app_error.h"
#include "core/limit_text.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace {

constexpr QSize GroupSize{97, 73};
constexpr QRect UpperEditPlace{48, 16, 37, 21};
constexpr QRect LowerEditPlace{48, 44, 37, 21};
constexpr QPoint UpperLabelPlace{12, 20};
constexpr QPoint LowerLabelPlace{12, 48};

// The three groups with the designed names of their controls and the texts
// the edits hold until the stored limits are shown.
struct Group
{
    const char *name;
    const char *title;
    const char *upperLabel;
    const char *lowerLabel;
    const char *upperEdit;
    const char *lowerEdit;
    const char *upperText;
    const char *lowerText;
};

// Т1 and Т2 with the Cyrillic letter Т.
constexpr Group Groups[3] = {
    {"GroupBox1", "Т1 Тревога", "Label2", "Label3", "EditT1H", "EditT1L", "39,0", "39,0"},
    {"GroupBox2", "Т2 Тревога", "Label4", "Label5", "EditT2H", "EditT2L", "39,0", "39,0"},
    {"GroupBox3", "Влажность", "Label6", "Label7", "EditT3H", "EditT3L", "90", "40"},
};

// The character a key press types, as the character filters see it; nothing
// for keys that type none (Delete, arrows, shortcuts such as Ctrl+V), which
// pass untouched.
std::optional<QChar> typedCharacter(const QKeyEvent &key)
{
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return std::nullopt;
    if (key.key() == Qt::Key_Backspace)
        return KeyBackspace;
    const QString text = key.text();
    if (text.isEmpty())
        return std::nullopt;
    const QChar first = text.at(0);
    if (first.unicode() < 0x20 || first.unicode() == 0x7f)
        return std::nullopt;
    if (text.size() > 1)
        return QChar(QChar::ReplacementCharacter);   // refused by both filters
    return first;
}

void setTextIfDifferent(QLineEdit *edit, const QString &text)
{
    if (edit->text() != text)
        edit->setText(text);
}

QLabel *makeLabel(QGroupBox *group, const char *name, const QString &text, QPoint place)
{
    auto *label = new QLabel(text, group);
    label->setObjectName(QLatin1String(name));
    label->move(place);
    label->adjustSize();
    return label;
}

QLineEdit *makeEdit(QGroupBox *group, const char *name, const char *text, const QRect &place)
{
    auto *edit = new QLineEdit(QString::fromUtf8(text), group);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(place);
    return edit;
}

} // namespace

AlarmLimitEdits::AlarmLimitEdits(QWidget *parent, AlarmMonitor &monitor)
    : QObject(parent)
    , m_monitor(monitor)
{
    for (int group = 0; group < 3; ++group)
        makeGroup(parent, group);
    // The texts above never become limits: those stay 0 until the stored
    // limits are shown.
    for (QLineEdit *edit : edits()) {
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textChanged, this, &AlarmLimitEdits::readLimits);
    }
}

QGroupBox *AlarmLimitEdits::makeGroup(QWidget *parent, int group)
{
    const Group &g = Groups[group];
    auto *box = new QGroupBox(QString::fromUtf8(g.title), parent);
    box->setObjectName(QLatin1String(g.name));
    box->resize(GroupSize);
    makeLabel(box, g.upperLabel, QStringLiteral("Выше"), UpperLabelPlace);
    makeLabel(box, g.lowerLabel, QStringLiteral("Ниже"), LowerLabelPlace);
    m_edits[2 * group] = makeEdit(box, g.upperEdit, g.upperText, UpperEditPlace);
    m_edits[2 * group + 1] = makeEdit(box, g.lowerEdit, g.lowerText, LowerEditPlace);
    return box;
}

std::array<QLineEdit *, 6> AlarmLimitEdits::edits() const
{
    std::array<QLineEdit *, 6> edits{};
    for (int k = 0; k < 6; ++k)
        edits[k] = m_edits[k];
    return edits;
}

void AlarmLimitEdits::showLimits(const AlarmLimits &limits)
{
    m_edits[0]->setText(FormatTemperatureLimit(limits.T1_HI));
    m_edits[1]->setText(FormatTemperatureLimit(limits.T1_LOW));
    m_edits[2]->setText(FormatTemperatureLimit(limits.T2_HI));
    m_edits[3]->setText(FormatTemperatureLimit(limits.T2_LOW));
    m_edits[4]->setText(FormatHumidityLimit(limits.T3_HI));
    m_edits[5]->setText(FormatHumidityLimit(limits.T3_LOW));
    // A text equal to the one before raises no change; read them all once.
    readLimits();
}

void AlarmLimitEdits::leaveTemperatureEdit(QLineEdit *edit)
{
    setTextIfDifferent(edit, CompleteTemperatureText(edit->text()));
    if (const std::optional<QString> message = CheckCompletedTemperature(edit->text())) {
        emit rangeMessage(*message);
        setTextIfDifferent(edit, TemperatureReplacement);
    }
}

void AlarmLimitEdits::leaveHumidityEdit(QLineEdit *edit)
{
    if (const std::optional<QString> message = CheckHumidityText(edit->text())) {
        emit rangeMessage(*message);
        setTextIfDifferent(edit, HumidityReplacement);
    }
}

void AlarmLimitEdits::readLimits()
{
    std::array<QString, 6> texts;
    for (int k = 0; k < 6; ++k) {
        if (!m_edits[k])
            return;   // the window is being torn down
        texts[k] = m_edits[k]->text();
    }
    AlarmLimits limits = m_monitor.limits();
    ApplyLimitTexts(texts, limits);
    m_monitor.setLimits(limits);
}

void AlarmLimitEdits::focusNextEdit(QLineEdit *current)
{
    QWidget *window = current ? current->window() : nullptr;
    int position = 6;
    for (int k = 0; k < 6; ++k) {
        QLineEdit *edit = m_edits[k];
        if (!edit)
            return;
        QPalette palette = edit->palette();
        palette.setBrush(QPalette::Base, QApplication::palette(edit).base());
        edit->setPalette(palette);
        // The window's focus widget rather than hasFocus(): the same while the
        // window is active, and still right while a test drives it inactive.
        if (position == 6 && (edit->hasFocus() || (window && window->focusWidget() == edit)))
            position = k;
    }
    QLineEdit *next = position >= 5 ? m_edits[0] : m_edits[position + 1];
    next->setFocus(Qt::TabFocusReason);
}

int AlarmLimitEdits::indexOf(const QObject *edit) const
{
    for (int k = 0; k < 6; ++k) {
        if (m_edits[k] && m_edits[k] == edit)
            return k;
    }
    return -1;
}

void AlarmLimitEdits::leaveEdit(QLineEdit *edit)
{
    if (!isTemperature(indexOf(edit))) {
        leaveHumidityEdit(edit);
        return;
    }
    // The failure is reported from here rather than unwinding through Qt's
    // focus change, which is half done at this point.
    try {
        leaveTemperatureEdit(edit);
    } catch (const AppError &error) {
        emit failed(error.message());
    } catch (const std::exception &error) {
        emit failed(QString::fromLocal8Bit(error.what()));
    }
}

bool AlarmLimitEdits::eventFilter(QObject *watched, QEvent *event)
{
    const int index = indexOf(watched);
    if (index < 0)
        return QObject::eventFilter(watched, event);
    QLineEdit *edit = m_edits[index];

    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            focusNextEdit(edit);
            return true;   // its character would be refused anyway
        }
        const std::optional<QChar> typed = typedCharacter(*key);
        if (!typed)
            return false;
        const std::optional<QChar> accepted = isTemperature(index)
            ? FilterTemperatureKey(*typed, edit->text(), edit->hasSelectedText())
            : FilterHumidityKey(*typed);
        if (!accepted)
            return true;
        if (*accepted == *typed)
            return false;
        edit->insert(QString(*accepted));   // a full stop typed as a comma
        return true;
    }

    if (event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Switching to another window or opening a menu leaves the focus
        // where it was within this window: that is not leaving the edit.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            leaveEdit(edit);
    }
    return false;
}
