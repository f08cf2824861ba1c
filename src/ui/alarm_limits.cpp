/*
 * Builds the three group boxes of alarm-limit edits and routes their keyboard and focus events
 * through one event filter. The constructor creates the widgets with makeGroup, records the six
 * edits in m_edits in the order of edits(), and connects every edit's textChanged to
 * EditT1HChange, which rereads all six texts into the AlarmMonitor at once. eventFilter sends
 * typed characters to the key filters, Enter to the focus walk, and a focus loss to runExit, which
 * picks the temperature or humidity exit handler by the edit's index. Range messages and caught
 * failures go through the replaceable m_showMessage and m_reportError callbacks set in the
 * constructor.
 */
#include "alarm_limits.h"

#include "core/app_error.h"
#include "core/limit_text.h"
#include "ui/application.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

namespace {

// Pixel geometry inside each group box: both edits sit at x 48, the lower one 28 pixels below the
// upper, each label 4 pixels below the top of its edit.
constexpr QSize GroupSize{97, 73};
constexpr QRect UpperEditPlace{48, 16, 37, 21};
constexpr QRect LowerEditPlace{48, 44, 37, 21};
constexpr QPoint UpperLabelPlace{12, 20};
constexpr QPoint LowerLabelPlace{12, 48};

// The character a key press types, as the character filters see it; nothing
// for keys that type none (Delete, arrows, shortcuts such as Ctrl+V), which
// pass untouched.
std::optional<QChar> typedCharacter(const QKeyEvent &key)
{
    // A key with Control, Alt or Meta is a shortcut rather than typing, so Qt handles it as usual;
    // this is how Ctrl+V pastes without passing the filters.
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return std::nullopt;
    // Backspace is reported as KeyBackspace so the filters can rule on it; its text is a control
    // character and would otherwise be dropped by the test below.
    if (key.key() == Qt::Key_Backspace)
        return KeyBackspace;
    const QString text = key.text();
    if (text.isEmpty())
        return std::nullopt;
    const QChar first = text.at(0);
    // Control characters and DEL type nothing visible (Tab, Escape), so the key is left to Qt.
    if (first.unicode() < 0x20 || first.unicode() == 0x7f)
        return std::nullopt;
    // Several characters from one key press, as an input method may send, are turned into a single
    // character so the whole press is swallowed rather than inserted unchecked.
    if (text.size() > 1)
        return QChar(QChar::ReplacementCharacter);   // refused by both filters
    return first;
}

// Writes only when the text differs, so a completion or replacement that yields what the edit
// already holds leaves it untouched.
void setTextIfDifferent(QLineEdit *edit, const QString &text)
{
    if (edit->text() != text)
        edit->setText(text);
}

} // namespace

// The parent is both this object's QObject parent and the widget parent of the groups, so all of
// it goes when the window goes.
AlarmLimitEdits::AlarmLimitEdits(QWidget *parent, AlarmMonitor &monitor)
    : QObject(parent)
    , m_monitor(monitor)
{
    // makeGroup fills the label and edit fields through its reference parameters, so they are set
    // once it returns; the label object names are given afterwards, below.
    GroupBox1 = makeGroup(parent, QStringLiteral("Т1 Тревога"), Label2, Label3, EditT1H, EditT1L,
                          QStringLiteral("39,0"), QStringLiteral("39,0"), "EditT1H", "EditT1L");
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox2 = makeGroup(parent, QStringLiteral("Т2 Тревога"), Label4, Label5, EditT2H, EditT2L,
                          QStringLiteral("39,0"), QStringLiteral("39,0"), "EditT2H", "EditT2L");
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox3 = makeGroup(parent, QStringLiteral("Влажность"), Label6, Label7, EditT3H, EditT3L,
                          QStringLiteral("90"), QStringLiteral("40"), "EditT3H", "EditT3L");
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3->setObjectName(QStringLiteral("Label3"));
    Label4->setObjectName(QStringLiteral("Label4"));
    Label5->setObjectName(QStringLiteral("Label5"));
    Label6->setObjectName(QStringLiteral("Label6"));
    Label7->setObjectName(QStringLiteral("Label7"));

    // m_edits holds QPointers so that the handlers can tell when an edit has already been
    // destroyed during teardown.
    m_edits = {EditT1H, EditT1L, EditT2H, EditT2L, EditT3H, EditT3L};
    // The design texts above never become limits: those stay 0 until start-up
    // writes the configured texts.
    for (QLineEdit *edit : edits()) {
        // As event filter of each edit, this object sees its key presses and focus losses before
        // the edit does.
        edit->installEventFilter(this);
        // All six edits share one change handler, because it reads every text together.
        connect(edit, &QLineEdit::textChanged, this, &AlarmLimitEdits::EditT1HChange);
    }

    // The default box is modal and parented to the edits' window while EditT1H exists; exec()
    // blocks until OK, so the exit handler writes the replacement text only after the user has
    // closed it.
    m_showMessage = [this](const QString &text) {
        QWidget *owner = EditT1H ? EditT1H->window() : nullptr;
        QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok, owner);
        box.exec();
    };
    m_reportError = [](const QString &text) { IncumonApplication::showGeneralError(text); };
}

// All labels and edits are children of the new group box, which is a child of parent, so Qt owns
// them; the design texts are only their first texts.
QGroupBox *AlarmLimitEdits::makeGroup(QWidget *parent, const QString &title, QLabel *&upperLabel,
                                      QLabel *&lowerLabel, QLineEdit *&upper, QLineEdit *&lower,
                                      const QString &designUpper, const QString &designLower,
                                      const char *upperName, const char *lowerName)
{
    auto *group = new QGroupBox(title, parent);
    group->resize(GroupSize);
    upperLabel = new QLabel(QStringLiteral("Выше"), group);
    upperLabel->move(UpperLabelPlace);
    // The labels get only a position, so adjustSize gives them the size of their caption.
    upperLabel->adjustSize();
    lowerLabel = new QLabel(QStringLiteral("Ниже"), group);
    lowerLabel->move(LowerLabelPlace);
    lowerLabel->adjustSize();
    upper = new QLineEdit(designUpper, group);
    upper->setObjectName(QLatin1String(upperName));
    upper->setGeometry(UpperEditPlace);
    lower = new QLineEdit(designLower, group);
    lower->setObjectName(QLatin1String(lowerName));
    lower->setGeometry(LowerEditPlace);
    return group;
}

// Same order as m_edits, so an index from indexOf names the same edit here.
std::array<QLineEdit *, 6> AlarmLimitEdits::edits() const
{
    return {EditT1H, EditT1L, EditT2H, EditT2L, EditT3H, EditT3L};
}

// Each setText that changes a text raises textChanged, so EditT1HChange may run several times on a
// mix of old and new texts; the last call below settles the monitor on all six new ones.
void AlarmLimitEdits::setLimitsFromConfig(int t1hi, int t1low, int t2hi, int t2low, int t3hi, int t3low)
{
    EditT1H->setText(FormatTemperatureLimit(t1hi));
    EditT1L->setText(FormatTemperatureLimit(t1low));
    EditT2H->setText(FormatTemperatureLimit(t2hi));
    EditT2L->setText(FormatTemperatureLimit(t2low));
    EditT3H->setText(FormatHumidityLimit(t3hi));
    EditT3L->setText(FormatHumidityLimit(t3low));
    // A text equal to the design text raises no change; read them all once.
    EditT1HChange();
}

// The monitor's limits, not a fresh reading of the texts.
AlarmLimits AlarmLimitEdits::limits() const
{
    return m_monitor.limits();
}

// An empty function passed here makes the next range message throw std::bad_function_call.
void AlarmLimitEdits::setMessageBox(std::function<void(const QString &)> show)
{
    m_showMessage = std::move(show);
}

void AlarmLimitEdits::setErrorReporter(std::function<void(const QString &)> report)
{
    m_reportError = std::move(report);
}

// The temperature filter is given the current text and whether part of it is selected, so its
// decision can depend on what the character would join or replace.
std::optional<QChar> AlarmLimitEdits::EditT1HKeyPress(QLineEdit *sender, QChar key)
{
    return FilterTemperatureKey(key, sender->text(), sender->hasSelectedText());
}

// The humidity filter judges the character alone.
std::optional<QChar> AlarmLimitEdits::EditT3HKeyPress(QLineEdit *, QChar key)
{
    return FilterHumidityKey(key);
}

// Completes first and checks the completed text afterwards; if the check throws, the completed
// text stays in the edit.
void AlarmLimitEdits::EditT1HExit(QLineEdit *sender)
{
    setTextIfDifferent(sender, CompleteTemperatureText(sender->text()));
    // Reads the text back, so it is the completed text that is checked.
    if (const std::optional<QString> message = CheckCompletedTemperature(sender->text())) {
        m_showMessage(*message);
        setTextIfDifferent(sender, TemperatureReplacement);
    }
}

void AlarmLimitEdits::EditT3HExit(QLineEdit *sender)
{
    // Humidity has no completion step; the text is checked as typed.
    if (const std::optional<QString> message = CheckHumidityText(sender->text())) {
        m_showMessage(*message);
        setTextIfDifferent(sender, HumidityReplacement);
    }
}

// The six texts are applied onto a copy of the monitor's current limits and the copy is written
// back, so the monitor always receives a whole set.
void AlarmLimitEdits::EditT1HChange()
{
    std::array<QString, 6> texts;
    for (int k = 0; k < 6; ++k) {
        // Any destroyed edit stops the update, so no limit is built from a partial set of texts.
        if (!m_edits[k])
            return;   // the window is being torn down
        texts[k] = m_edits[k]->text();
    }
    AlarmLimits limits = m_monitor.limits();
    ApplyLimitTexts(texts, limits);
    m_monitor.setLimits(limits);
}

// Besides moving on, every edit's background is reset to the application palette's base colour;
// position 6 means no focused edit has been found yet.
void AlarmLimitEdits::EditT1HKeyDown(QLineEdit *sender, int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    QWidget *window = sender ? sender->window() : nullptr;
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
    // Example: focus on EditT2H (index 2) moves to EditT2L (3); focus on EditT3L (5) or on no edit
    // (6) wraps to EditT1H.
    QLineEdit *next = position >= 5 ? m_edits[0] : m_edits[position + 1];
    // All six pointers were checked non-null in the loop; the tab reason makes the current edit's
    // FocusOut run its exit handler.
    next->setFocus(Qt::TabFocusReason);
}

// Returns -1 for any object that is not one of the live edits, null included.
int AlarmLimitEdits::indexOf(const QObject *edit) const
{
    for (int k = 0; k < 6; ++k) {
        if (m_edits[k] && m_edits[k] == edit)
            return k;
    }
    return -1;
}

// Indices 0 to 3 are the temperature edits, 4 and 5 the humidity edits.
void AlarmLimitEdits::runExit(QLineEdit *edit)
{
    const int index = indexOf(edit);
    if (!isTemperature(index)) {
        EditT3HExit(edit);
        return;
    }
    // The failure goes to the general error box from here rather than
    // unwinding through Qt's focus change, which is half done at this point.
    try {
        EditT1HExit(edit);
    } catch (const AppError &error) {
        // Exceptions of other types are not caught here.
        m_reportError(error.message());
    } catch (const std::exception &error) {
        m_reportError(QString::fromLocal8Bit(error.what()));
    }
}

bool AlarmLimitEdits::eventFilter(QObject *watched, QEvent *event)
{
    const int index = indexOf(watched);
    // Objects other than the six edits are passed on untouched.
    if (index < 0)
        return QObject::eventFilter(watched, event);
    QLineEdit *edit = m_edits[index];

    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Enter is consumed after the focus walk, so the edit never sees it.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            EditT1HKeyDown(edit, key->key());
            return true;   // its character would be refused anyway
        }
        const std::optional<QChar> typed = typedCharacter(*key);
        // Keys that type nothing (Delete, arrows, shortcuts) go to the edit unchanged.
        if (!typed)
            return false;
        const std::optional<QChar> accepted =
            isTemperature(index) ? EditT1HKeyPress(edit, *typed) : EditT3HKeyPress(edit, *typed);
        // A refused character is swallowed.
        if (!accepted)
            return true;
        // An unchanged character, Backspace included, is left to the edit so its own insertion,
        // deletion and undo apply.
        if (*accepted == *typed)
            return false;
        // insert() replaces any selection, as typing would.
        edit->insert(QString(*accepted));   // a full stop typed as a comma
        return true;
    }

    if (event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Switching to another window or opening a menu leaves the focus
        // where it was within this window: that is not leaving the edit.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            runExit(edit);
    }
    // False in every case here so the edit still gets its own focus-out handling.
    return false;
}
