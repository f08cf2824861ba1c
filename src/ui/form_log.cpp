#include <QElapsedTimer>
#include <cstdio>
#include "form_log.h"

#include "core/config.h"
#include "ui/log_view.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDialog>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWindow>

namespace {
constexpr QSize OuterSize(543, 455);
}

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
    Memo1->selectAll();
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
    QElapsedTimer T; T.start();
    Memo1->setUpdatesEnabled(false);
    fprintf(stderr, "disable %lld\n", T.restart());
    QStringList L = ::BuildReport(m_reportKind, m_log);
    fprintf(stderr, "build %lld\n", T.restart());
    showReport(std::move(L));
    fprintf(stderr, "show %lld\n", T.restart());
    Memo1->setUpdatesEnabled(true);
    fprintf(stderr, "enable %lld\n", T.restart());
}

void TFormLog::showReport(QStringList lines)
{
    // Away from the view while filling, so it does not follow a million appends
    // one by one; taken back, it starts at the top with the caret at the start,
    // as a memo given new text does.
    QElapsedTimer T; T.start();
    Memo1->setLog(nullptr);
    fprintf(stderr, " detach %lld\n", T.restart());
    m_report.clear();
    fprintf(stderr, " clear %lld\n", T.restart());
    for (QString &line : lines) {
        m_report.append(line);
        line = QString(); // let each line go once stored: a long report is held only once
    }
    // The store's changed mark means nothing for a report.
    fprintf(stderr, " append %lld\n", T.restart());
    m_report.setModified(false);
    Memo1->setLog(&m_report);
    fprintf(stderr, " attach %lld\n", T.restart());
}
