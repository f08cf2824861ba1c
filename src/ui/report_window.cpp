#include "report_window.h"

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

ReportWindow::ReportWindow(const RecordLog &log, ReportKind kind, QString configFile, QWidget *parent)
    : QDialog(parent), m_log(log), m_kind(kind), m_configFile(std::move(configFile))
{
    setWindowTitle(QStringLiteral("Данные"));
    setModal(true);

    QMenuBar *menuBar = buildMenus();
    m_view = new LogView(this);
    m_view->setObjectName(QStringLiteral("Memo1"));
    m_view->setLog(&m_report);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font = designFont();
    const FontSetting stored = Config(m_configFile).readReportFont();
    if (stored.name)
        font.setFamily(*stored.name);
    // A size edited by hand to zero or less would be refused by QFont anyway.
    if (stored.size && *stored.size > 0)
        font.setPointSize(*stored.size);
    m_view->setFont(font);

    auto *statusBar = new QStatusBar(this);
    statusBar->setObjectName(QStringLiteral("StatusBar1"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menuBar);
    layout->addWidget(m_view, 1);
    layout->addWidget(statusBar);

    // The size is the outer one, frame included. Where the platform knows the
    // frame before the window is shown (Windows does), the client area is made
    // that much smaller; QDialog centres the window on its parent when shown.
    create();
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    resize(OuterSize.width() - frame.left() - frame.right(), OuterSize.height() - frame.top() - frame.bottom());

    showReport(m_kind);
}

QFont ReportWindow::designFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    return font;
}

QMenuBar *ReportWindow::buildMenus()
{
    auto *menuBar = new QMenuBar(this);
    QMenu *analysis = menuBar->addMenu(QStringLiteral("Анализ"));
    for (const ReportChoice &choice : ReportChoices()) {
        connect(analysis->addAction(QString::fromUtf8(choice.caption)), &QAction::triggered, this,
                [this, kind = choice.kind] { showReport(kind); });
    }
    analysis->addSeparator();
    connect(analysis->addAction(QStringLiteral("Выход")), &QAction::triggered, this, &QDialog::close);
    QMenu *edit = menuBar->addMenu(QStringLiteral("Правка"));
    connect(edit->addAction(QStringLiteral("Копировать все")), &QAction::triggered, this, &ReportWindow::copyAll);
    edit->addSeparator();
    connect(edit->addAction(QStringLiteral("Шрифт")), &QAction::triggered, this, &ReportWindow::chooseFont);
    return menuBar;
}

void ReportWindow::copyAll()
{
    // Selecting brings the end into view; the text stays where the user reads it.
    QScrollBar *vertical = m_view->verticalScrollBar();
    QScrollBar *horizontal = m_view->horizontalScrollBar();
    const int top = vertical->value();
    const int left = horizontal->value();
    m_view->selectAll();
    vertical->setValue(top);
    horizontal->setValue(left);
    // Set even when there is nothing to select, so the clipboard never keeps
    // older text under this command's name.
    QApplication::clipboard()->setText(m_view->selectedText());
}

void ReportWindow::chooseFont()
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, m_view->font(), this);
    if (!ok)
        return;
    // Only the name and the size are taken over; style and the rest stay.
    QFont font = m_view->font();
    font.setFamily(chosen.family());
    if (chosen.pointSize() > 0)
        font.setPointSize(chosen.pointSize());
    m_view->setFont(font);
    Config(m_configFile).writeReportFont(font.family(), font.pointSize());
}

void ReportWindow::showReport(ReportKind kind)
{
    m_kind = kind;
    // An unknown letter gives no lines, so the view is left empty, without heading.
    m_view->setUpdatesEnabled(false);
    clearVectorState();
    fillView(BuildReport(m_kind, m_log));
    m_view->setUpdatesEnabled(true);
}

void ReportWindow::fillView(QStringList lines)
{
    // Away from the view while filling, so it does not follow a million appends
    // one by one; taken back, it starts at the top with the caret at the start,
    // as a view given new text does.
    m_view->setLog(nullptr);
    m_report.clear();
    for (QString &line : lines) {
        m_report.append(line);
        line = QString(); // let each line go once stored: a long report is held only once
    }
    // The store's changed mark means nothing for a report.
    m_report.setModified(false);
    m_view->setLog(&m_report);
}
