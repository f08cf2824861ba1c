#include "main_window.h"

#include "about_box.h"
#include "alarm_limits.h"
#include "alarm_signals.h"
#include "application.h"
#include "chart_window.h"
#include "graph_m.h"
#include "com_led.h"
#include "form_log.h"
#include "log_view.h"
#include "main_window_layout.h"
#include "core/app_error.h"
#include "core/config.h"
#include "core/locations.h"
#include "platform/alarm_sound.h"
#include "platform/app_icon.h"
#include "platform/serial_link.h"
#include "platform/termination_signals.h"
#include "platform/tray_icon.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QGroupBox>
#include <QSessionManager>
#include <QStatusBar>
#include <QWindow>

namespace {
QString qtFilter(const QString &filter)
{
    // The program names its filters "name|pattern"; Qt wants "name (pattern)".
    const int bar = filter.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return filter;
    return filter.left(bar) + QStringLiteral(" (") + filter.mid(bar + 1) + QLatin1Char(')');
}

TForm1::Dialogs::Answer askQuestion(QWidget *parent, const QString &caption, const QString &text, bool withCancel)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, parent);
    box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    QAbstractButton *no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    QAbstractButton *cancel = withCancel ? box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole) : nullptr;
    box.setEscapeButton(withCancel ? cancel : no);
    box.exec();
    if (box.clickedButton() == no)
        return TForm1::Dialogs::Answer::No;
    if (cancel && box.clickedButton() == cancel)
        return TForm1::Dialogs::Answer::Cancel;
    return TForm1::Dialogs::Answer::Yes;
}

TForm1::Dialogs realDialogs()
{
    TForm1::Dialogs d;
    d.saveFile = [](QWidget *parent, const QString &filter, const QString &fileName) -> std::optional<QString> {
        QFileDialog dialog(parent);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(qtFilter(filter));
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        // The program asks its own question about an existing file.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.selectFile(fileName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    };
    d.question = askQuestion;
    d.inform = [](QWidget *parent, const QString &caption, const QString &text) {
        QMessageBox::information(parent, caption, text, QMessageBox::Ok);
    };
    return d;
}
} // namespace

TForm1::Paths TForm1::Paths::beside_executable()
{
    const Locations locations = SetUpRunningProgramLocations();
    return {locations.configPath, locations.dataDir, locations.logFolders};
}

TForm1::TForm1(const Edition &edition, QWidget *parent)
    : TForm1(edition, Paths::beside_executable(), parent)
{
}

TForm1::TForm1(const Edition &edition, const Paths &paths, QWidget *parent)
    : QMainWindow(parent), m_edition(edition), m_paths(paths), m_dialogs(realDialogs()),
      m_alarms(edition.hasNoDataSound)
{
    setWindowTitle(QStringLiteral("Монитор инкубатора"));
    setWindowIcon(AppIcon());
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));

    ComPort1 = new SerialLink(this);
    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setNameFilter(qtFilter(QStringLiteral("wav|*.wav")));
    // The loader runs the shared open dialog, which keeps the last file chosen
    // with it (also the alarm sound chosen in the settings dialog).
    m_dialogs.openFile = [this](QWidget *, const QString &filter, const QString &) -> std::optional<QString> {
        OpenDialog1->setNameFilter(qtFilter(filter));
        if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty())
            return std::nullopt;
        return OpenDialog1->selectedFiles().constFirst();
    };
    buildWidgets();
    buildMenus();
    buildTray();

    connect(ComPort1, &SerialLink::bytesArrived, this, &TForm1::ComPort1RxChar);
    connect(ComPort1, &SerialLink::deliveryFailed, this, &TForm1::reportDeliveryFailure);
    connect(ComPort1, &SerialLink::connectionLost, this, [this](const QString &error) {
        StatusBar1->showMessage(QStringLiteral("Связь с портом %1 потеряна (%2), повторное подключение…")
                                    .arg(ComPort1->portName(), error));
    });
    connect(ComPort1, &SerialLink::connectedChanged, this, [this](bool connected) {
        if (connected)
            StatusBar1->clearMessage();
    });

    TimerSaveFile.setTimerType(Qt::VeryCoarseTimer);
    connect(&TimerSaveFile, &QTimer::timeout, this, &TForm1::TimerSaveFileTimer);

    m_paintClock.start();
    m_paintTimer.setSingleShot(true);
    connect(&m_paintTimer, &QTimer::timeout, this, [this] {
        QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    });
    qApp->installEventFilter(this);

    m_termination = new TerminationSignals(this);
    connect(m_termination, &TerminationSignals::terminationRequested, this, &TForm1::SystemEnding);
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { SystemEnding(); });
    }
}

TForm1::~TForm1()
{
    // The alarm timers call back into widgets; stop them before those go.
    delete m_alarmSignals;
    m_alarmSignals = nullptr;
}

void TForm1::buildWidgets()
{
    m_central = new QWidget(this);
    setCentralWidget(m_central);
    m_central->installEventFilter(this);

    m_chart = new ChartWindow(m_central, m_log, m_edition);
    m_chart->setRegionalFormat(m_regional);
    m_chart->setColorKeyWriter([this](const QString &key, int colour) {
        Config config(m_paths.config);
        if (key == ChartWindow::KeyT1)
            config.writeInt(ConfigKey::ColorT1, colour);
        else if (key == ChartWindow::KeyT2)
            config.writeInt(ConfigKey::ColorT2, colour);
        else if (key == ChartWindow::KeyT3)
            config.writeInt(ConfigKey::ColorT3, colour);
        else if (key == ChartWindow::KeyFon)
            config.writeInt(ConfigKey::ColorFon, colour);
        else if (key == ChartWindow::KeyGird)
            config.writeInt(ConfigKey::ColorGird, colour);
    });
    place(m_chart->GraphM1, "GraphM1");
    place(m_chart->ScrollBarGainY, "ScrollBarGainY");
    place(m_chart->ScrollBarPosY, "ScrollBarPosY");
    place(m_chart->ScrollBarAllGraf, "ScrollBarAllGraf");
    place(m_chart->LabelBeginPoint, "LabelBeginPoint");
    place(m_chart->ScrollBarXScale, "ScrollBarXScale");
    place(m_chart->LabelEndPoint, "LabelEndPoint");
    place(m_chart->Label1, "Label1");
    place(m_chart->SpBtnDetails, "SpBtnDetails");
    place(m_chart->LbCurrentStr, "LbCurrentStr");
    place(m_chart->Panel4, "Panel4");
    m_chart->LabelEndPoint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    Memo1 = new LogView(m_central);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setLog(&m_log);
    place(Memo1, "Memo1");

    m_limits = new AlarmLimitEdits(m_central, m_alarms);
    place(m_limits->GroupBox1, "GroupBox1");
    place(m_limits->GroupBox2, "GroupBox2");
    place(m_limits->GroupBox3, "GroupBox3");

    auto makePanel = [this](const char *name) {
        auto *panel = new QLabel(m_central);
        panel->setObjectName(QLatin1String(name));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setAlignment(Qt::AlignCenter);
        panel->setAutoFillBackground(true);
        // A long humidity text breaks at its blanks instead of being cut.
        panel->setWordWrap(true);
        place(panel, name);
        return panel;
    };
    Panel1 = makePanel("Panel1");
    QFont bigger = Panel1->font();
    bigger.setPointSize(10);
    Panel1->setFont(bigger);
    Panel2 = makePanel("Panel2");
    Panel3 = makePanel("Panel3");

    SpBtnOpenCom = new QPushButton(QStringLiteral("Старт"), m_central);
    SpBtnOpenCom->setObjectName(QStringLiteral("SpBtnOpenCom"));
    SpBtnOpenCom->setFlat(true);
    place(SpBtnOpenCom, "SpBtnOpenCom");
    connect(SpBtnOpenCom, &QPushButton::clicked, this, &TForm1::SpBtnOpenComClick);

    ComLed1 = new TComLed(m_central);
    ComLed1->setObjectName(QStringLiteral("ComLed1"));
    ComLed1->follow(ComPort1);
    place(ComLed1, "ComLed1");

    SpBtnSettingCom = new QPushButton(m_central);
    SpBtnSettingCom->setObjectName(QStringLiteral("SpBtnSettingCom"));
    SpBtnSettingCom->setFlat(true);
    SpBtnSettingCom->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    SpBtnSettingCom->setVisible(false);
    place(SpBtnSettingCom, "SpBtnSettingCom");
    connect(SpBtnSettingCom, &QPushButton::clicked, this, &TForm1::SpBtnSettingComClick);

    Button1 = new QPushButton(QStringLiteral("button1"), m_central);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setVisible(false);
    place(Button1, "Button1");
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(19);
    setStatusBar(StatusBar1);

    m_soundPlayer = new WavAlarmPlayer(this);
    m_alarmSignals = new AlarmSignals(m_alarms, *m_soundPlayer, this);
    m_alarmSignals->setPanels(Panel1, Panel2, Panel3);
    m_alarmSignals->setBalloonHandler([this](const QString &title, const QString &text, int seconds) {
        TrayIcon1->ShowTrayBalloon(title, text, TrayIcon::BalloonIcon::Warning, seconds);
    });
    m_alarmSignals->setFlashHandler([this] { QApplication::alert(this, 1); });
    m_alarmSignals->setWatchdogHooks([this] { m_frames.reset(); },
                                     [this] { return ComPort1->isConnected(); },
                                     [this] { return ComPort1->portName(); });

    const QSize central = DesignCentralSize(m_edition.layout);
    const QSize minimum = MinimumCentralSize(m_edition.layout);
    m_central->setMinimumSize(minimum);
    resize(central.width(), central.height() + 19 + 20);
    applyLayout();
}

void TForm1::place(QWidget *widget, const char *name)
{
    const ControlPlace where = MainWindowPlace(m_edition.layout, QLatin1String(name));
    if (widget->objectName().isEmpty())
        widget->setObjectName(QLatin1String(name));
    m_placed.append({widget, where.rect, where.anchors});
    widget->setGeometry(where.rect);
}

void TForm1::applyLayout()
{
    const QSize design = DesignCentralSize(m_edition.layout);
    const QSize actual = m_central->size();
    for (const Placed &p : std::as_const(m_placed)) {
        if (p.widget)
            p.widget->setGeometry(AnchoredGeometry(p.design, p.anchors, design, actual));
    }
}

QAction *TForm1::addAction(QMenu *menu, const char *name, const QString &caption, void (TForm1::*handler)())
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return action;
}

void TForm1::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    QMenu *file = bar->addMenu(QStringLiteral("Файл"));
    addAction(file, "NLoad1", QStringLiteral("Открыть.."), &TForm1::NLoad1Click);
    file->addAction(QStringLiteral("Сохранить как.."))->setObjectName(QStringLiteral("NSave1"));
    connect(file->actions().constLast(), &QAction::triggered, this, [this] { NSave1Click(); });
    file->addSeparator();
    addAction(file, "N1", QStringLiteral("Выход"), &TForm1::N1Click);

    QMenu *edit = bar->addMenu(QStringLiteral("Правка"));
    QAction *reset = edit->addAction(QStringLiteral("Сброс тревоги"));
    reset->setObjectName(QStringLiteral("N21"));
    connect(reset, &QAction::triggered, this, [this] { m_alarmSignals->N21Click(); });
    edit->addSeparator();
    addAction(edit, "NCopyT1", QStringLiteral("Копировать в буфер обмена Т1"), &TForm1::NCopyT1Click);
    addAction(edit, "NCopyT2", QStringLiteral("Копировать в буфер обмена Т2"), &TForm1::NCopyT2Click);
    addAction(edit, "NCopyT3", QStringLiteral("Копировать в буфер обмена Т3"), &TForm1::NCopyT3Click);
    addAction(edit, "NCopyHM", QStringLiteral("Копировать в буфер обмена HM"), &TForm1::NCopyHMClick);
    edit->addSeparator();
    addAction(edit, "NClear", QStringLiteral("Очистить"), &TForm1::NClearClick);

    QMenu *analysis = bar->addMenu(QStringLiteral("Анализ"));
    addAction(analysis, "N13", QStringLiteral("Перевороты лотков"), &TForm1::N13Click);
    addAction(analysis, "N14", QStringLiteral("Влажность"), &TForm1::N14Click);
    addAction(analysis, "N15", QStringLiteral("Разность T1 T2"), &TForm1::N15Click);
    addAction(analysis, "N16", QStringLiteral("Включение нагрева"), &TForm1::N16Click);
    addAction(analysis, "N17", QStringLiteral("Звуковой сигнал"), &TForm1::N17Click);
    addAction(analysis, "N18", QStringLiteral("Аварийное охлаждение"), &TForm1::N18Click);
    addAction(analysis, "N19", QStringLiteral("Аварийное реле"), &TForm1::N19Click);
    analysis->addSeparator();
    addAction(analysis, "N23", QStringLiteral("Справка"), &TForm1::N23Click);

    QMenu *settings = bar->addMenu(QStringLiteral("Настройки"));
    addAction(settings, "NComPort", QStringLiteral("Ком порт"), &TForm1::NComPortClick);
    addAction(settings, "N3", QStringLiteral("Настройки"), &TForm1::N3Click);
    settings->addSeparator();
    addAction(settings, "NFont", QStringLiteral("Шрифт"), &TForm1::NFontClick);
    settings->addSeparator();
    addAction(settings, "NAbout", QStringLiteral("О программе"), &TForm1::NAboutClick);
}

void TForm1::buildTray()
{
    TrayIcon1 = new TrayIcon(AppIcon(), this);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    addAction(PopupMenu1, "N4", QStringLiteral("Показать"), &TForm1::N4Click);
    addAction(PopupMenu1, "N5", QStringLiteral("Скрыть"), &TForm1::N5Click);
    PopupMenu1->addSeparator();
    addAction(PopupMenu1, "N7", QStringLiteral("Выход"), &TForm1::N7Click);
    TrayIcon1->setPopupMenu(PopupMenu1);
    connect(TrayIcon1, &TrayIcon::clicked, this, &TForm1::TrayIcon1Click);
    connect(TrayIcon1, &TrayIcon::doubleClicked, this, &TForm1::TrayIcon1DblClick);
    connect(TrayIcon1, &TrayIcon::balloonClicked, this, &TForm1::TrayIcon1BalloonHintClick);
}

// ---------------------------------------------------------------- start-up

void TForm1::start()
{
    TrayIcon1Startup();
    try {
        FormCreate();
    } catch (const AppError &error) {
        // The window still opens; the steps after the failing one are skipped.
        IncumonApplication::showGeneralError(error.message());
    } catch (const std::exception &error) {
        IncumonApplication::showGeneralError(QString::fromLocal8Bit(error.what()));
    }
    if (!m_startHidden) {
        if (m_maximized)
            showMaximized();
        else
            show();
    }
}

void TForm1::TrayIcon1Startup()
{
    m_startHidden = Config(m_paths.config).readStartInTray();
}

void TForm1::FormCreate()
{
    // The icon stays for the whole run, whatever the window does.
    TrayIcon1->setIconVisible(true);
    // One reading of the file in the batch's order; the port stays closed.
    const Config config(m_paths.config);
    const StartupSettings s = config.readStartup(ComPort1->params(), m_edition);
    ComPort1->applyParams(s.serial);
    // Place, tray option, state.
    applyWindowPlace(s);
    m_minimizeToTray = s.minToTray;
    m_maximized = s.initMax;
    if (s.initMax)
        setWindowState(windowState() | Qt::WindowMaximized);
    // Bars (clamped to their ranges; a changed position runs its handler).
    m_chart->applyBarPositions(s.gainY, s.posY, s.xScale);
    // Limit edits; each write runs the change handler that sets the limits.
    m_limits->setLimitsFromConfig(s.t1High, s.t1Low, s.t2High, s.t2Low, s.t3High, s.t3Low);
    // Sound, its repeat, the enables, the no-data sound.
    m_alarmSignals->setAlarmSound(s.alarmSound);
    m_alarmSignals->setSoundInterval(s.timeSound);
    AlarmEnables enables = m_alarms.enables();
    enables.AlarmEnabledT1 = s.alarmEnabledT1;
    enables.AlarmEnabledT2 = s.alarmEnabledT2;
    enables.AlarmEnabledHM = s.alarmEnabledHM;
    if (m_edition.hasNoDataSound)
        enables.NoDataSound = s.noDataSound;
    m_alarms.setEnables(enables);
    // Colours of the curves, background and grid.
    m_chart->applyColours(s.colorT1, s.colorT2, s.colorT3, s.colorFon, s.colorGird);
    // The record log's font.
    QFont memoFont = Memo1->font();
    if (s.fontName)
        memoFont.setFamily(*s.fontName);
    if (s.fontSize && *s.fontSize > 0)
        memoFont.setPointSize(*s.fontSize);
    Memo1->setFont(memoFont);
    // Open the port at start, as the Start button would.
    if (s.openStart)
        SpBtnOpenComClick();
    // No-data balloon, decimation, statistics.
    enables.NoDataSignal = s.noDataSignal;
    m_alarms.setEnables(enables);
    SkipData = s.skipData;
    SkipCounter = s.skipData;
    setStatsPeriod(s.statsPeriod);
    // Horizontal extent and vertical range of the chart.
    m_chart->finishStartup();
}

void TForm1::applyWindowPlace(const StartupSettings &s)
{
    QSize size(s.width, s.height);
    const QSize minimum = minimumSizeHint().expandedTo(QSize(557, m_edition.minimumHeight));
    size = size.expandedTo(minimum);
    QRect wanted(QPoint(s.left, s.top), size);
    // A place off every screen (a monitor since removed, a hand-edited file)
    // would open the window where nobody can see it.
    bool visible = false;
    const auto screens = QGuiApplication::screens();
    for (const QScreen *screen : screens) {
        if (screen->availableGeometry().intersected(wanted).width() >= 50
            && screen->availableGeometry().intersected(wanted).height() >= 30)
            visible = true;
    }
    if (!visible && !screens.isEmpty()) {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        wanted.moveTopLeft(area.topLeft() + QPoint(100, 100));
        if (!area.contains(wanted.topLeft()))
            wanted.moveTopLeft(area.topLeft());
    }
    resize(wanted.size());
    move(wanted.topLeft());
}

// ---------------------------------------------------------------- close

void TForm1::closeEvent(QCloseEvent *event)
{
    if (m_ending) {
        event->accept();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
    endProgram();
}

bool TForm1::FormCloseQuery()
{
    TimerSaveFileTimer();
    if (m_log.isModified()) {
        const auto answer = m_dialogs.question(this, QStringLiteral("Завершение работы"),
                                               QStringLiteral("Сохранить статистику?"), true);
        if (answer == Dialogs::Answer::Cancel)
            return false;
        if (answer == Dialogs::Answer::Yes) {
            SaveOutcome outcome = SaveOutcome::Cancelled;
            try {
                outcome = NSave1Click();
            } catch (const AppError &error) {
                IncumonApplication::showGeneralError(error.message());
                return false;
            }
            // The user asked to keep the log: a cancelled or refused save must
            // not throw it away.
            if (outcome != SaveOutcome::Saved)
                return false;
        }
    }
    ComPort1->close();
    return true;
}

void TForm1::FormClose()
{
    if (m_closeBatchWritten)
        return;
    m_closeBatchWritten = true;
    CloseSettings s;
    s.serial = ComPort1->params();
    s.top = pos().y();
    s.left = pos().x();
    s.width = width();
    s.height = height();
    s.maximized = m_maximized;
    const ChartWindow::BarPositions bars = m_chart->barPositions();
    s.gainY = bars.gainY;
    s.posY = bars.posY;
    s.xScale = bars.xScale;
    const AlarmLimits limits = m_alarms.limits();
    s.t1High = limits.T1_HI;
    s.t1Low = limits.T1_LOW;
    s.t2High = limits.T2_HI;
    s.t2Low = limits.T2_LOW;
    s.t3High = limits.T3_HI;
    s.t3Low = limits.T3_LOW;
    s.alarmSound = m_alarmSignals->alarmSound();
    try {
        Config(m_paths.config).writeClose(s);
    } catch (const AppError &error) {
        // Reported, and the program still ends: a window that can never be
        // closed because its folder is read-only helps nobody.
        IncumonApplication::showGeneralError(error.message());
    }
}

void TForm1::endProgram()
{
    m_ending = true;
    if (m_alarmSignals) {
        m_alarmSignals->TimerAlarm.stop();
        m_alarmSignals->TimerAlarmSound.stop();
        m_alarmSignals->TimerSignalOFFData.stop();
    }
    TimerSaveFile.stop();
    TrayIcon1->setIconVisible(false);
    hide();
    QCoreApplication::quit();
}

void TForm1::SystemEnding()
{
    if (m_ending)
        return;
    TimerSaveFileTimer();
    ComPort1->close();
    FormClose();
    endProgram();
}

void TForm1::N1Click()
{
    close();
}

void TForm1::N7Click()
{
    close();
}

// ---------------------------------------------------------------- tray and window state

void TForm1::showMainWindow()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    if (!isVisible()) {
        if (m_maximized)
            showMaximized();
        else
            showNormal();
    }
    bringToFront();
}

void TForm1::bringToFront()
{
    if (!isVisible())
        return;
    raise();
    activateWindow();
}

void TForm1::N4Click()
{
    showMainWindow();
}

void TForm1::N5Click()
{
    hide();
}

void TForm1::TrayIcon1Click()
{
    // Brings the program forward; a hidden window stays hidden.
    bringToFront();
}

void TForm1::TrayIcon1DblClick()
{
    showMainWindow();
}

void TForm1::TrayIcon1BalloonHintClick()
{
    showMainWindow();
}

void TForm1::TrayIcon1MouseMove()
{
    updateTrayHint();
}

void TForm1::updateTrayHint()
{
    TrayIcon1->setHint(QStringLiteral("T1=") + Panel1->text() + QLatin1Char('\r') + QStringLiteral("T2=")
                       + Panel2->text() + QLatin1Char('\r') + QStringLiteral("T3=") + Panel3->text());
}

void TForm1::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange) {
        // The saved state is the one before minimising or hiding.
        if (!(windowState() & Qt::WindowMinimized))
            m_maximized = windowState() & Qt::WindowMaximized;
        else if (m_minimizeToTray && !m_ending)
            QTimer::singleShot(0, this, [this] {
                if (isMinimized())
                    hide();
            });
    } else if (event->type() == QEvent::LocaleChange) {
        m_regional = RegionalFormat::fromSystem();
        m_chart->setRegionalFormat(m_regional);
    }
    QMainWindow::changeEvent(event);
}

namespace {
// At most this many milliseconds between two repaints of the window while no
// one is using it: at the line's full rate every frame would otherwise repaint
// the chart, the log and three scroll bars, some fifty times a second.
constexpr qint64 DataPaintIntervalMs = 100;
// After a key, click, wheel turn or mouse move the window paints at once for
// this long, so typing, dragging and the readout under the mouse stay immediate.
constexpr qint64 InputQuietMs = 400;

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
        return true;
    default:
        return false;
    }
}
} // namespace

bool TForm1::event(QEvent *event)
{
    // The widget repaint machinery asks for a repaint of the whole window with
    // one UpdateRequest and asks no more until it has been served; holding it
    // back lets the changes of several frames reach the screen in one paint.
    if (event->type() == QEvent::UpdateRequest) {
        const qint64 now = m_paintClock.elapsed();
        const qint64 sincePaint = now - m_lastPaintMs;
        if (sincePaint < DataPaintIntervalMs && now - m_lastInputMs > InputQuietMs) {
            if (!m_paintTimer.isActive())
                m_paintTimer.start(static_cast<int>(DataPaintIntervalMs - sincePaint));
            return true;
        }
        m_lastPaintMs = now;
    }
    return QMainWindow::event(event);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (isUserInput(event->type()))
        m_lastInputMs = m_paintClock.elapsed();
    if (watched == m_central && event->type() == QEvent::Resize)
        applyLayout();
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- fonts, About, reports

void TForm1::NFontClick()
{
    QFontDialog dialog(Memo1->font(), this);
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    if (auto *buttons = dialog.findChild<QDialogButtonBox *>()) {
        QPushButton *apply = buttons->addButton(QStringLiteral("Применить"), QDialogButtonBox::ApplyRole);
        connect(apply, &QPushButton::clicked, this, [this, &dialog] { FontDialog1Apply(dialog.currentFont()); });
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QFont chosen = dialog.selectedFont();
    const int size = chosen.pointSize() > 0 ? chosen.pointSize() : Memo1->font().pointSize();
    Config(m_paths.config).writeMainFont(chosen.family(), size);
    FontDialog1Apply(chosen);
}

void TForm1::FontDialog1Apply(const QFont &font)
{
    // Only name and size: colour, style and effects of the dialog are not taken.
    QFont memoFont = Memo1->font();
    memoFont.setFamily(font.family());
    if (font.pointSize() > 0)
        memoFont.setPointSize(font.pointSize());
    Memo1->setFont(memoFont);
}

void TForm1::NAboutClick()
{
    TfAbout about(this);
    about.exec();
}

void TForm1::openReport(ReportKind kind)
{
    m_reportKind = kind;
    FormLogSettings settings;
    settings.loadFont = [this](const QFont &design) {
        const FontSetting stored = Config(m_paths.config).readReportFont();
        QFont font = design;
        if (stored.name)
            font.setFamily(*stored.name);
        if (stored.size && *stored.size > 0)
            font.setPointSize(*stored.size);
        return font;
    };
    settings.storeFont = [this](const QString &family, int size) {
        Config(m_paths.config).writeReportFont(family, size);
    };
    TFormLog report(m_log, m_reportKind, settings, this);
    report.exec();
}

void TForm1::N13Click()
{
    openReport(ReportKind::Trays);
}

void TForm1::N14Click()
{
    openReport(ReportKind::Humidifier);
}

void TForm1::N15Click()
{
    openReport(ReportKind::DiffT1T2);
}

void TForm1::N16Click()
{
    openReport(ReportKind::Heater);
}

void TForm1::N17Click()
{
    openReport(ReportKind::SoundAlarm);
}

void TForm1::N18Click()
{
    openReport(ReportKind::Cooling);
}

void TForm1::N19Click()
{
    openReport(ReportKind::Relay);
}

