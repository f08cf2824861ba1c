#include "form_log.h"

#include "core/config.h"
#include "ui/log_view.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDialog>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWindow>

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#include <immintrin.h>
#define INCUMON_ZERO_UPPER 1
#endif

namespace {
constexpr QSize OuterSize(543, 455);

#ifdef INCUMON_ZERO_UPPER
// Kept out of line: at a call every vector register is the caller's to lose, so
// no value of ours can sit in the halves this clears.
__attribute__((target("avx"), noinline)) void zeroUpperHalves()
{
    _mm256_zeroupper();
}
#endif

// Qt's raster painting (filling images, rectangles, lines) leaves the upper
// halves of the AVX registers in use, and a report is built right after the
// window was put together or a menu was painted. Until something clears them,
// every SSE instruction of the string code that builds the report pays a
// transition penalty: on an AVX-512 processor opening the window on a report of
// 1.8 million lines took 2.4 times as long. Clearing costs nothing otherwise.
void clearVectorState()
{
#ifdef INCUMON_ZERO_UPPER
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        zeroUpperHalves();
#endif
}
} // namespace

FormLogSettings FormLogSettings::fromConfigFile(const QString &path)
{
    FormLogSettings settings;
    settings.loadFont = [path](const QFont &designFont) {
        const FontSetting stored = Config(path).readReportFont();
        QFont font = designFont;
        if (stored.name)
            font.setFamily(*stored.name);
        // A size edited by hand to zero or less would be refused by QFont anyway.
        if (stored.size && *stored.size > 0)
            font.setPointSize(*stored.size);
        return font;
    };
    settings.storeFont = [path](const QString &family, int pointSize) {
        Config(path).writeReportFont(family, pointSize);
    };
    return settings;
}

TFormLog::TFormLog(const RecordLog &log, ReportKind &reportKind, FormLogSettings settings, QWidget *parent)
    : QDialog(parent), m_log(log), m_reportKind(reportKind), m_settings(std::move(settings))
{
    setWindowTitle(QStringLiteral("Данные"));
    setModal(true);

    auto *menuBar = new QMenuBar(this);
    QMenu *analysis = menuBar->addMenu(QStringLiteral("Анализ"));
    addItem(analysis, "N2", QStringLiteral("Перевороты лотков"), &TFormLog::N2Click);
    addItem(analysis, "N3", QStringLiteral("Влажность"), &TFormLog::N3Click);
    addItem(analysis, "N4", QStringLiteral("Разность T1 T2"), &TFormLog::N4Click);
    addItem(analysis, "N5", QStringLiteral("Включение нагрева"), &TFormLog::N5Click);
    addItem(analysis, "N6", QStringLiteral("Звуковой сигнал"), &TFormLog::N6Click);
    addItem(analysis, "N7", QStringLiteral("Аварийное охлаждение"), &TFormLog::N7Click);
    addItem(analysis, "N8", QStringLiteral("Аварийное реле"), &TFormLog::N8Click);
    analysis->addSeparator();
    addItem(analysis, "N10", QStringLiteral("Выход"), &TFormLog::N10Click);
    QMenu *edit = menuBar->addMenu(QStringLiteral("Правка"));
    addItem(edit, "N12", QStringLiteral("Копировать все"), &TFormLog::N12Click);
    edit->addSeparator();
    addItem(edit, "N13", QStringLiteral("Шрифт"), &TFormLog::N13Click);

    Memo1 = new LogView(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setLog(&m_report);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setFont(designFont());

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menuBar);
    layout->addWidget(Memo1, 1);
    layout->addWidget(StatusBar1);

    // The size is the outer one, frame included. Where the platform knows the
    // frame before the window is shown (Windows does), the client area is made
    // that much smaller; QDialog centres the window on its parent when shown.
    create();
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    resize(OuterSize.width() - frame.left() - frame.right(), OuterSize.height() - frame.top() - frame.bottom());

    FormCreate();
}

QFont TFormLog::designFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    return font;
}

QAction *TFormLog::addItem(QMenu *menu, const char *name, const QString &caption, void (TFormLog::*handler)())
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    connect(action, &QAction::triggered, this, handler);
    return action;
}

void TFormLog::FormCreate()
{
    if (m_settings.loadFont)
        Memo1->setFont(m_settings.loadFont(designFont()));
    BuildReport();
}

void TFormLog::chooseReport(ReportKind kind)
{
    m_reportKind = kind;
    BuildReport();
}

void TFormLog::N2Click() { chooseReport(ReportKind::Trays); }
void TFormLog::N3Click() { chooseReport(ReportKind::Humidifier); }
void TFormLog::N4Click() { chooseReport(ReportKind::DiffT1T2); }
void TFormLog::N5Click() { chooseReport(ReportKind::Heater); }
void TFormLog::N6Click() { chooseReport(ReportKind::SoundAlarm); }
void TFormLog::N7Click() { chooseReport(ReportKind::Cooling); }
void TFormLog::N8Click() { chooseReport(ReportKind::Relay); }

void TFormLog::N10Click()
{
    close();
}

void TFormLog::N12Click()
{
    // Selecting brings the end into view; the text stays where the user reads it.
    QScrollBar *vertical = Memo1->verticalScrollBar();
    QScrollBar *horizontal = Memo1->horizontalScrollBar();
    const int top = vertical->value();
    const int left = horizontal->value();
    Memo1->selectAll();
    vertical->setValue(top);
    horizontal->setValue(left);
    // Set even when there is nothing to select, so the clipboard never keeps
    // older text under this command's name.
    QApplication::clipboard()->setText(Memo1->selectedText());
}

void TFormLog::N13Click()
{
    std::optional<QFont> chosen;
    if (m_settings.chooseFont) {
        chosen = m_settings.chooseFont(Memo1->font(), this);
    } else {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, Memo1->font(), this);
        if (ok)
            chosen = font;
    }
    if (!chosen)
        return;
    // Only the name and the size are taken over; style and the rest stay.
    QFont font = Memo1->font();
    font.setFamily(chosen->family());
    if (chosen->pointSize() > 0)
        font.setPointSize(chosen->pointSize());
    Memo1->setFont(font);
    if (m_settings.storeFont)
        m_settings.storeFont(font.family(), font.pointSize());
}

void TFormLog::BuildReport()
{
    // An unknown letter gives no lines, so the memo is left empty, without heading.
    Memo1->setUpdatesEnabled(false);
    clearVectorState();
    showReport(::BuildReport(m_reportKind, m_log));
    Memo1->setUpdatesEnabled(true);
}

void TFormLog::showReport(QStringList lines)
{
    // Away from the view while filling, so it does not follow a million appends
    // one by one; taken back, it starts at the top with the caret at the start,
    // as a memo given new text does.
    Memo1->setLog(nullptr);
    m_report.clear();
    for (QString &line : lines) {
        m_report.append(line);
        line = QString(); // let each line go once stored: a long report is held only once
    }
    // The store's changed mark means nothing for a report.
    m_report.setModified(false);
    Memo1->setLog(&m_report);
}
