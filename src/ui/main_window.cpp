#include "main_window.h"

#include "about_dialog.h"
#include "alarm_limit_edits.h"
#include "alarm_signals.h"
#include "application.h"
#include "chart_panel.h"
#include "dropped_frames_label.h"
#include "log_view.h"
#include "main_window_layout.h"
#include "port_control.h"
#include "recurring_text_label.h"
#include "repaint_throttle.h"
#include "report_window.h"
#include "settings_dialog.h"
#include "core/acquisition.h"
#include "core/app_error.h"
#include "core/config.h"
#include "core/edition.h"
#include "core/log_text.h"
#include "core/problem_log.h"
#include "core/record_line.h"
#include "core/window_place.h"
#include "platform/alarm_sound.h"
#include "platform/app_icon.h"
#include "platform/autostart.h"
#include "platform/ending_deadline.h"
#include "platform/notifier.h"
#include "platform/serial_link.h"
#include "platform/taskbar_attention.h"
#include "platform/termination_signals.h"
#include "platform/tray_icon.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSessionManager>
#include <QStatusBar>
#include <QThread>
#include <QTimer>

namespace {

constexpr int StatusBarHeight = 19;

const QString NoNotificationAreaText =
    QStringLiteral("Область уведомлений (трей) не найдена: окно не будет прятаться в трей.");

// The program names its filters "name|pattern"; Qt wants "name (pattern)".
QString qtFilter(const QString &filter)
{
    const int bar = filter.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return filter;
    return filter.left(bar) + QStringLiteral(" (") + filter.mid(bar + 1) + QLatin1Char(')');
}

MainWindow::Dialogs::Answer askQuestion(QWidget *parent, const QString &caption, const QString &text, bool withCancel)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, parent);
    box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    QAbstractButton *no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    QAbstractButton *cancel = withCancel ? box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole) : nullptr;
    box.setEscapeButton(withCancel ? cancel : no);
    box.exec();
    if (box.clickedButton() == no)
        return MainWindow::Dialogs::Answer::No;
    if (cancel && box.clickedButton() == cancel)
        return MainWindow::Dialogs::Answer::Cancel;
    return MainWindow::Dialogs::Answer::Yes;
}

std::optional<QString> askSaveFile(QWidget *parent, const QString &filter, const QString &fileName)
{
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
}

// The copy commands of the menu "Правка", with the Cyrillic Т of their captions.
struct ColumnCopy
{
    const char *caption;
    RecordField field;
};
constexpr ColumnCopy ColumnCopies[] = {
    {"Копировать в буфер обмена Т1", RecordField::T1},
    {"Копировать в буфер обмена Т2", RecordField::T2},
    {"Копировать в буфер обмена Т3", RecordField::T3},
    {"Копировать в буфер обмена HM", RecordField::HM},
};

void changeEnables(AlarmMonitor &alarms, const std::function<void(AlarmEnables &)> &change)
{
    AlarmEnables enables = alarms.enables();
    change(enables);
    alarms.setEnables(enables);
}

} // namespace

MainWindow::MainWindow(const Edition &edition, const ProgramPaths &paths, QWidget *parent)
    : QMainWindow(parent)
    , m_edition(edition)
    , m_paths(paths)
    , m_acquisition(new Acquisition(edition, paths, this))
    , m_problems(new ProblemLog(edition.programName, this))
    , m_recovery(paths.dataFolder, paths.logFolders)
{
    setWindowTitle(IncumonApplication::title());
    setWindowIcon(AppIcon());
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));

    m_dialogs.saveFile = askSaveFile;
    m_dialogs.openFile = [this](QWidget *, const QString &filter, const QString &) -> std::optional<QString> {
        const std::unique_ptr<QFileDialog> dialog = makeOpenDialog();
        dialog->setNameFilter(qtFilter(filter));
        if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
            return std::nullopt;
        return dialog->selectedFiles().constFirst();
    };
    m_dialogs.question = askQuestion;
    m_dialogs.inform = [](QWidget *parent, const QString &caption, const QString &text) {
        QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
        box.exec();
    };

    buildControls();
    buildMenus();
    buildTray();
    connectParts();
    new RepaintThrottle(this);
}

// A file dialog keeps a model of the folder it shows, with a thread of its own,
// change notifications for every file written there (the daily statistics
// among them) and some megabytes, for as long as it exists; the program runs
// for weeks and opens a file now and then. So every use gets a dialog of its
// own that goes when it closes. Qt remembers the folder the last one was left
// in, whether the log's or the sound's, and opens the next one there; every
// use sets its own filter.
std::unique_ptr<QFileDialog> MainWindow::makeOpenDialog()
{
    auto dialog = std::make_unique<QFileDialog>(this);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    return dialog;
}

MainWindow::~MainWindow()
{
    // The alarm timers reach into the panels; stop them before those go.
    delete m_alarmSignals;
    m_alarmSignals = nullptr;
    if (m_ending)
        IncumonApplication::setUnattended(false);
}

void MainWindow::buildControls()
{
    auto *central = new QWidget(this);
    setCentralWidget(central);

    m_chart = new ChartPanel(central, m_acquisition->recordLog(), m_edition);
    m_chart->setRegionalFormat(m_acquisition->regionalFormat());

    m_logView = new LogView(central);
    m_logView->setObjectName(QStringLiteral("Memo1"));
    m_logView->setLog(&m_acquisition->recordLog());

    m_limits = new AlarmLimitEdits(central, m_acquisition->alarms());
    connect(m_limits, &AlarmLimitEdits::rangeMessage, this, [this](const QString &text) {
        QMessageBox box(QMessageBox::NoIcon, IncumonApplication::title(), text, QMessageBox::Ok, this);
        box.exec();
    });
    connect(m_limits, &AlarmLimitEdits::failed, this, &IncumonApplication::showGeneralError);

    for (std::size_t i = 0; i < m_panels.size(); ++i) {
        auto *panel = new RecurringTextLabel(central);
        panel->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setAlignment(Qt::AlignCenter);
        // A long humidity text breaks at its blanks instead of being cut.
        panel->setWordWrap(true);
        if (i == 0) {
            QFont bigger = panel->font();
            bigger.setPointSize(10);
            panel->setFont(bigger);
        }
        m_panels[i] = panel;
    }

    m_port = new PortControl(central);

    // Makes frames that always pass the checksum; not shown to the user.
    auto *testFrameButton = new QPushButton(QStringLiteral("button1"), central);
    testFrameButton->setObjectName(QStringLiteral("Button1"));
    testFrameButton->setVisible(false);
    connect(testFrameButton, &QPushButton::clicked, m_acquisition, &Acquisition::processTestFrame);

    auto *statusBar = new QStatusBar(this);
    statusBar->setObjectName(QStringLiteral("StatusBar1"));
    statusBar->setFixedHeight(StatusBarHeight);
    setStatusBar(statusBar);

    m_alarmPlayer = new WavAlarmPlayer(this);
    m_alarmSignals = new AlarmSignals(m_acquisition->alarms(), *m_alarmPlayer, this);
    m_alarmSignals->setPanels(m_panels[0], m_panels[1], m_panels[2]);

    new MainWindowLayout(central, m_edition.layout);
    central->setMinimumSize(MainWindowLayout::minimumSize(m_edition.layout));
    const QSize design = MainWindowLayout::designSize(m_edition.layout);
    resize(design.width(), design.height() + StatusBarHeight + 20);
}

void MainWindow::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    QMenu *file = bar->addMenu(QStringLiteral("Файл"));
    connect(file->addAction(QStringLiteral("Открыть..")), &QAction::triggered, this, &MainWindow::loadLog);
    connect(file->addAction(QStringLiteral("Сохранить как..")), &QAction::triggered, this, &MainWindow::saveLog);
    file->addSeparator();
    connect(file->addAction(QStringLiteral("Выход")), &QAction::triggered, this, &QWidget::close);

    QMenu *edit = bar->addMenu(QStringLiteral("Правка"));
    connect(edit->addAction(QStringLiteral("Сброс тревоги")), &QAction::triggered, m_alarmSignals,
            &AlarmSignals::resetAllAlarms);
    edit->addSeparator();
    for (const ColumnCopy &copy : ColumnCopies) {
        connect(edit->addAction(QString::fromUtf8(copy.caption)), &QAction::triggered, this,
                [this, field = copy.field] { copyColumn(field); });
    }
    edit->addSeparator();
    connect(edit->addAction(QStringLiteral("Очистить")), &QAction::triggered, this, [this] {
        m_chart->clearCurves();
        m_acquisition->recordLog().clear();
    });

    QMenu *analysis = bar->addMenu(QStringLiteral("Анализ"));
    for (const ReportChoice &choice : ReportChoices()) {
        connect(analysis->addAction(QString::fromUtf8(choice.caption)), &QAction::triggered, this,
                [this, kind = choice.kind] { openReport(kind); });
    }
    analysis->addSeparator();
    connect(analysis->addAction(QStringLiteral("Справка")), &QAction::triggered, this,
            [this] { m_dialogs.inform(this, IncumonApplication::title(), OutputLegendText()); });

    QMenu *settings = bar->addMenu(QStringLiteral("Настройки"));
    connect(settings->addAction(QStringLiteral("Ком порт")), &QAction::triggered, m_port, &PortControl::chooseParams);
    connect(settings->addAction(QStringLiteral("Настройки")), &QAction::triggered, this, &MainWindow::openSettings);
    settings->addSeparator();
    connect(settings->addAction(QStringLiteral("Шрифт")), &QAction::triggered, this, &MainWindow::chooseLogFont);
    settings->addSeparator();
    connect(settings->addAction(QStringLiteral("О программе")), &QAction::triggered, this, [this] {
        AboutDialog about(m_paths, this);
        about.exec();
    });
}

void MainWindow::buildTray()
{
    m_tray = new TrayIcon(AppIcon(), this);
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PopupMenu1"));
    connect(menu->addAction(QStringLiteral("Показать")), &QAction::triggered, this, &MainWindow::showMainWindow);
    connect(menu->addAction(QStringLiteral("Скрыть")), &QAction::triggered, this, &QWidget::hide);
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Выход")), &QAction::triggered, this, &QWidget::close);
    m_tray->setPopupMenu(menu);
    // A single click brings the program forward; a hidden window stays hidden.
    connect(m_tray, &TrayIcon::clicked, this, &MainWindow::bringToFront);
    connect(m_tray, &TrayIcon::doubleClicked, this, &MainWindow::showMainWindow);
    connect(m_tray, &TrayIcon::availabilityChanged, this, &MainWindow::onTrayAvailabilityChanged);

    m_notifier = new Notifier(*m_tray, QDBusConnection::sessionBus(), m_edition.programName, this);
    connect(m_notifier, &Notifier::clicked, this, &MainWindow::showMainWindow);
    m_attention = new TaskbarAttention(*this, this);
    connect(m_tray, &TrayIcon::hintWanted, this, [this] { m_tray->setHint(TrayHintText(latestPanelTexts())); });
}

void MainWindow::connectParts()
{
    SerialLink &link = m_port->link();
    connect(&link, &SerialLink::bytesArrived, m_acquisition, &Acquisition::deliver);
    // Frames keep arriving every second: a modal box per frame would bury the
    // user, so a failure stands in the status bar until the next one.
    auto showStatus = [this](const QString &text) { statusBar()->showMessage(text); };
    connect(&link, &SerialLink::deliveryFailed, this, showStatus);
    connect(m_port, &PortControl::statusMessage, this, showStatus);
    connect(m_port, &PortControl::statusCleared, this, [this] { statusBar()->clearMessage(); });
    connect(m_port, &PortControl::startingOrStopping, m_acquisition, &Acquisition::discardPartialFrame);
    connect(m_port, &PortControl::portStateChanged, m_acquisition, &Acquisition::setPortState);
    connect(m_port, &PortControl::noticeRequested, this, &MainWindow::showNotice);

    connect(m_acquisition, &Acquisition::readingDecoded, this, &MainWindow::showReading);
    connect(m_acquisition, &Acquisition::checksumFailed, this, [this] {
        showNotice(texts::ChecksumBalloonTitle, texts::ChecksumBalloonText, texts::ChecksumBalloonSeconds);
    });
    connect(m_acquisition, &Acquisition::lineFiled, this, &MainWindow::onLineFiled);
    connect(m_acquisition, &Acquisition::deliveryFailed, this, showStatus);
    connect(m_acquisition, &Acquisition::noDataNotice, this,
            [this](const AlarmBalloon &notice) { showAlarmNotice(notice.title, notice.text, notice.seconds); });
    auto *droppedFrames = new DroppedFramesLabel(statusBar());
    statusBar()->addPermanentWidget(droppedFrames);
    connect(m_acquisition, &Acquisition::framesWithoutBoundaryChanged, droppedFrames, &DroppedFramesLabel::showCount);

    connect(m_alarmSignals, &AlarmSignals::noticeRequested, this, &MainWindow::showAlarmNotice);
    connect(m_alarmSignals, &AlarmSignals::flashRequested, m_attention, &TaskbarAttention::invert);

    connect(m_chart, &ChartPanel::colourChosen, this,
            [this](ConfigKey key, int colour) { Config(m_paths.configFile).writeInt(key, colour); });
    connect(m_chart, &ChartPanel::redrawFailed, this, &IncumonApplication::showGeneralError);

    auto *termination = new TerminationSignals(this);
    connect(termination, &TerminationSignals::terminationRequested, this, &MainWindow::endWithSession);
    // The commit comes first and the logout may still be cancelled; only the
    // session manager's word that the session is over makes the program quit.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { saveForSessionEnd(); });
    if (auto *app = qobject_cast<IncumonApplication *>(QCoreApplication::instance()))
        connect(app, &IncumonApplication::quitRequested, this, &MainWindow::endWithSession);

    connectProblemLog();
}

// What the program carries on through without a word to the user still goes to
// standard error, so that a missing stretch of the daily file can be explained.
void MainWindow::connectProblemLog()
{
    SerialLink &link = m_port->link();
    connect(m_acquisition, &Acquisition::statisticsFailed, m_problems, [this](const QString &reason) {
        m_problems->report(QStringLiteral("daily-file"),
                           QStringLiteral("ежедневный файл не записан (%1), строки ждут следующей записи").arg(reason));
    });
    auto deliveryFailed = [this](const QString &message) {
        m_problems->report(QStringLiteral("delivery"), QStringLiteral("принятые данные не обработаны: ") + message);
    };
    connect(m_acquisition, &Acquisition::deliveryFailed, m_problems, deliveryFailed);
    connect(m_acquisition, &Acquisition::framesWithoutBoundaryChanged, m_problems, [this](qint64 total) {
        m_problems->report(QStringLiteral("frame-boundary"),
                           QStringLiteral("поток без пауз: начало кадра не найдено, отброшено кадров с начала работы: %1")
                               .arg(total));
    });
    connect(&link, &SerialLink::deliveryFailed, m_problems, deliveryFailed);
    connect(&link, &SerialLink::connectionLost, m_problems, [this, &link](const QString &error) {
        m_problems->report(QStringLiteral("port-lost"),
                           QStringLiteral("порт %1: устройство отключено (%2)").arg(link.portName(), error));
    });
    connect(&link, &SerialLink::reopenFailed, m_problems,
            [this, &link](SerialLink::OpenFailure why, const QString &error) {
                QString text = QStringLiteral("порт не открывается: ") + error;
                if (why == SerialLink::OpenFailure::NoRights)
                    text += QStringLiteral("; ")
                        + PortControl::openFailureStatus(why, link.portName(), true, PortControl::userName());
                m_problems->report(QStringLiteral("port-reopen"), text);
            });
}

// ---------------------------------------------------------------- start-up

void MainWindow::start()
{
    // Hidden without a notification area, the window could never be reached.
    m_startHidden = Config(m_paths.configFile).readStartInTray() && m_tray->isAvailable();
    if (!m_tray->isAvailable())
        tellNoNotificationArea();
    try {
        restoreSettings();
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
    tellAboutRecoveryFiles();
}

// The record log of a run that had to end unattended waits in a file of its
// own; the user hears of it once.
void MainWindow::tellAboutRecoveryFiles()
{
    const QStringList files = m_recovery.takeUntold();
    if (files.isEmpty())
        return;
    QStringList shown;
    for (const QString &file : files)
        shown.append(QDir::toNativeSeparators(file));
    const QString text = files.size() == 1
        ? QStringLiteral("Несохранённый журнал прошлого сеанса записан в файл %1").arg(shown.constFirst())
        : QStringLiteral("Несохранённые журналы прошлых сеансов записаны в файлы %1").arg(shown.join(QStringLiteral(", ")));
    showNotice(QStringLiteral("Журнал сохранён"), text, 50);
    statusBar()->showMessage(text);
}

void MainWindow::restoreSettings()
{
    // The icon stays for the whole run, whatever the window does.
    m_tray->setIconVisible(true);
    const StartupSettings s = Config(m_paths.configFile).readStartup(m_port->params(), m_edition);
    m_port->applyParams(s.serial);
    applyWindowPlace(s);
    m_minimizeToTray = s.minToTray;
    m_maximized = s.initMax;
    if (s.initMax)
        setWindowState(windowState() | Qt::WindowMaximized);
    // A bar moved here takes effect as if the user had moved it.
    m_chart->applyBarPositions(s.gainY, s.posY, s.xScale);
    // The limits come from the texts, as when typed.
    m_limits->showLimits(s.limits);
    m_alarmSignals->setAlarmSound(s.alarmSound);
    m_alarmSignals->setSoundInterval(s.timeSound);
    AlarmMonitor &alarms = m_acquisition->alarms();
    // The no-data notice is switched on only once the port had its chance to open.
    AlarmEnables enables = s.enables;
    enables.NoDataSignal = alarms.enables().NoDataSignal;
    alarms.setEnables(enables);
    m_chart->applyColours(s.colours);
    QFont logFont = m_logView->font();
    if (s.fontName)
        logFont.setFamily(*s.fontName);
    if (s.fontSize && *s.fontSize > 0)
        logFont.setPointSize(*s.fontSize);
    m_logView->setFont(logFont);
    if (s.openStart)
        m_port->openAtStart();
    alarms.setEnables(s.enables);
    m_acquisition->restartDecimation(s.skipData);
    m_acquisition->setStatisticsPeriod(s.statsPeriod);
    m_chart->applyAxisRanges();
}

void MainWindow::applyWindowPlace(const StartupSettings &s)
{
    // A place off every screen (a monitor since removed, a hand-edited file)
    // would open the window where nobody can see it, and a size beyond the
    // screen's makes the window system and the painting fail.
    const QSize minimum = minimumSizeHint().expandedTo(QSize(557, m_edition.minimumHeight));
    QList<QRect> areas;
    const auto screens = QGuiApplication::screens();
    for (const QScreen *screen : screens)
        areas.append(screen->availableGeometry());
    const QRect place = FitWindowPlace(s.left, s.top, s.width, s.height, minimum, areas,
                                       int(screens.indexOf(QGuiApplication::primaryScreen())));
    resize(place.size());
    move(place.topLeft());
}

// ---------------------------------------------------------------- close

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_ending) {
        event->accept();
        return;
    }
    if (!confirmClose()) {
        event->ignore();
        return;
    }
    // The session may have ended while a question was open; it did the rest.
    if (!m_ending) {
        // A recovery file written for a logout that was then cancelled is no
        // news once the user closes the program in order.
        m_recovery.withdraw();
        saveSettings();
    }
    event->accept();
    endProgram();
}

bool MainWindow::confirmClose()
{
    m_acquisition->writeDailyStatistics();
    if (m_acquisition->recordLog().isModified()) {
        const auto answer = m_dialogs.question(this, QStringLiteral("Завершение работы"),
                                               QStringLiteral("Сохранить статистику?"), true);
        if (m_ending)
            return true;
        if (answer == Dialogs::Answer::Cancel)
            return false;
        if (answer == Dialogs::Answer::Yes) {
            SaveOutcome outcome = SaveOutcome::Cancelled;
            try {
                outcome = saveLog();
            } catch (const AppError &error) {
                IncumonApplication::showGeneralError(error.message());
                return false;
            }
            if (m_ending)
                return true;
            // The user asked to keep the log: a cancelled or refused save must
            // not throw it away.
            if (outcome != SaveOutcome::Saved)
                return false;
        }
    }
    m_port->close();
    // Lines filed while the question was open, and the last reading the port
    // handed over as it closed, belong in the day's file too.
    if (!m_acquisition->pendingStatistics().isEmpty())
        m_acquisition->writeDailyStatistics();
    return true;
}

void MainWindow::saveSettings()
{
    if (m_settingsSaved)
        return;
    m_settingsSaved = true;
    try {
        writeSettings();
    } catch (const AppError &error) {
        // Reported, and the program still ends: a window that can never be
        // closed because its folder is read-only helps nobody.
        IncumonApplication::showGeneralError(error.message());
    }
}

void MainWindow::writeSettings()
{
    CloseSettings s;
    s.serial = m_port->params();
    s.top = pos().y();
    s.left = pos().x();
    s.width = width();
    s.height = height();
    s.maximized = m_maximized;
    const ChartPanel::BarPositions bars = m_chart->barPositions();
    s.gainY = bars.gainY;
    s.posY = bars.posY;
    s.xScale = bars.xScale;
    s.limits = m_acquisition->alarms().limits();
    s.alarmSound = m_alarmSignals->alarmSound();
    Config(m_paths.configFile).writeClose(s);
}

void MainWindow::endProgram()
{
    m_ending = true;
    if (m_alarmSignals)
        m_alarmSignals->stop();
    m_acquisition->stop();
    // The notice goes with the program, as a balloon goes with its icon.
    m_notifier->withdraw();
    m_tray->setIconVisible(false);
    hide();
    QCoreApplication::quit();
}

// The session ends (logout, shutdown, SIGTERM, SIGHUP): nobody can answer a
// question, so nothing may wait for one. The port hands over what it gathered,
// the pending statistics and the settings are written, a changed record log
// goes to a recovery file, and the program ends; whatever fails on the way is
// written to standard error, and the deadline ends the process if anything
// hangs.
void MainWindow::endWithSession()
{
    if (m_ending)
        return;
    m_ending = true;
    EndingDeadline::start();
    IncumonApplication::setUnattended(true);
    auto step = [this](const QString &kind, const auto &work) {
        try {
            work();
        } catch (const AppError &error) {
            m_problems->report(kind, error.message());
        } catch (const std::exception &error) {
            m_problems->report(kind, QString::fromLocal8Bit(error.what()));
        }
    };
    step(QStringLiteral("port"), [this] { m_port->close(); });
    step(QStringLiteral("daily-file"), [this] { m_acquisition->writeDailyStatistics(); });
    step(QStringLiteral("recovery"), [this] { saveRecoveryFile(); });
    if (!m_settingsSaved) {
        m_settingsSaved = true;
        step(QStringLiteral("settings"), [this] { writeSettings(); });
    }
    endProgram();
}

void MainWindow::saveForSessionEnd()
{
    if (m_ending)
        return;
    m_acquisition->writeDailyStatistics();
    saveRecoveryFile();
    try {
        writeSettings();
    } catch (const AppError &error) {
        m_problems->report(QStringLiteral("settings"), error.message());
    }
}

// A changed record log to this run's recovery file; a failure goes to the problem log.
void MainWindow::saveRecoveryFile()
{
    const RecordLog &log = m_acquisition->recordLog();
    QString error;
    if (log.isModified() && !m_recovery.save(log, QDateTime::currentDateTime(), &error))
        m_problems->report(QStringLiteral("recovery"), QStringLiteral("несохранённый журнал не записан: ") + error);
}

// ---------------------------------------------------------------- tray and window state

void MainWindow::showMainWindow()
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

void MainWindow::bringToFront()
{
    if (!isVisible())
        return;
    raise();
    activateWindow();
}

void MainWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange) {
        // The saved state is the one before minimising or hiding.
        if (!(windowState() & Qt::WindowMinimized)) {
            m_maximized = windowState() & Qt::WindowMaximized;
            catchUpOnScreen();
        } else if (minimizesToTray() && !m_ending)
            QTimer::singleShot(0, this, [this] {
                if (isMinimized())
                    hide();
            });
    } else if (event->type() == QEvent::LocaleChange) {
        const RegionalFormat regional = RegionalFormat::fromSystem();
        m_acquisition->setRegionalFormat(regional);
        m_chart->setRegionalFormat(regional);
    }
    QMainWindow::changeEvent(event);
}

bool MainWindow::minimizesToTray() const
{
    return m_minimizeToTray && m_tray->isAvailable();
}

void MainWindow::onTrayAvailabilityChanged(bool available)
{
    if (available)
        return; // the icon docks by itself, and minimising goes to the tray again
    tellNoNotificationArea();
    // A window hidden in a notification area that went away must come back.
    if (!isVisible() && !m_ending)
        showMainWindow();
}

void MainWindow::tellNoNotificationArea()
{
    if (m_toldNoNotificationArea)
        return;
    m_toldNoNotificationArea = true;
    statusBar()->showMessage(NoNotificationAreaText);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    catchUpOnScreen();
}

bool MainWindow::isOnScreen() const
{
    return isVisible() && !isMinimized();
}

void MainWindow::catchUpOnScreen()
{
    if (!isOnScreen())
        return;
    if (m_panelsBehind)
        showPanels(latestPanelTexts());
    if (m_chartBehind) {
        m_chartBehind = false;
        showNewestLineOnChart();
    }
}

void MainWindow::showNotice(const QString &title, const QString &text, int seconds)
{
    m_notifier->show(title, text, seconds, Notifier::Urgency::Normal);
}

// The alarms and the no-data watchdog: the desktop may show these above
// everything else and keep them until seen.
void MainWindow::showAlarmNotice(const QString &title, const QString &text, int seconds)
{
    m_notifier->show(title, text, seconds, Notifier::Urgency::Critical);
}

// ---------------------------------------------------------------- readings

void MainWindow::showReading(const Reading &reading)
{
    m_latestReading = reading;
    const bool onScreen = isOnScreen();
    // Where the notification area asks for the tooltip just before showing it,
    // it is made then (hintWanted); where it shows it without asking, it
    // follows every reading.
    const bool followHint = !m_tray->asksForHint();
    if (!onScreen)
        m_panelsBehind = true;
    if (!onScreen && !followHint)
        return;
    const PanelTexts texts = MakePanelTexts(reading, m_acquisition->regionalFormat());
    if (onScreen)
        showPanels(texts);
    if (followHint)
        m_tray->setHint(TrayHintText(texts));
}

void MainWindow::showPanels(const PanelTexts &texts)
{
    m_panelsBehind = false;
    m_panels[0]->setText(texts.panel1);
    m_panels[1]->setText(texts.panel2);
    m_panels[2]->setText(texts.panel3);
}

// What the panels show, or would show were the window on screen.
PanelTexts MainWindow::latestPanelTexts() const
{
    if (!m_latestReading)
        return {m_panels[0]->text(), m_panels[1]->text(), m_panels[2]->text()};
    return MakePanelTexts(*m_latestReading, m_acquisition->regionalFormat());
}

void MainWindow::onLineFiled()
{
    if (!isOnScreen()) {
        m_chartBehind = true;
        return;
    }
    showNewestLineOnChart();
}

void MainWindow::showNewestLineOnChart()
{
    // A line the chart cannot read is reported like a failed delivery; the
    // line is in the log all the same.
    try {
        m_chart->showNewestLine();
    } catch (const AppError &error) {
        showChartProblem(error.message());
        m_problems->report(QStringLiteral("chart"), error.message());
        return;
    }
    clearChartProblem();
}

void MainWindow::showChartProblem(const QString &message)
{
    m_chartProblem = message;
    statusBar()->showMessage(message);
}

// A redraw that works again makes the chart's last complaint stale; any other
// message standing in the status bar stays.
void MainWindow::clearChartProblem()
{
    if (m_chartProblem.isEmpty())
        return;
    if (statusBar()->currentMessage() == m_chartProblem)
        statusBar()->clearMessage();
    m_chartProblem.clear();
}

// ---------------------------------------------------------------- record log files and clipboard

MainWindow::SaveOutcome MainWindow::saveLog()
{
    const QString defaultName = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".txt");
    const std::optional<QString> path = m_dialogs.saveFile(this, QStringLiteral("*.txt|*.txt"), defaultName);
    if (!path)
        return SaveOutcome::Cancelled;
    if (QFileInfo::exists(*path)
        && m_dialogs.question(this, QStringLiteral("Совпадение имен."), QStringLiteral("Такой файл есть.  Продолжить?"),
                              false)
            != Dialogs::Answer::Yes)
        return SaveOutcome::Refused;
    RecordLog &log = m_acquisition->recordLog();
    SaveRecordLogFile(*path, log); // throws: the general error box shows it, the mark stays
    log.setModified(false);
    return SaveOutcome::Saved;
}

void MainWindow::loadLog()
{
    const std::optional<QString> path = m_dialogs.openFile(this, QStringLiteral("txt|*.txt"), QString());
    if (!path)
        return;
    QString error;
    // The file is read whole before the log is touched: a file that cannot be
    // read leaves the log, its changed mark and the chart as they were.
    if (!LoadRecordLogFile(*path, m_acquisition->recordLog(), &error))
        throw AppError(error);
    QThread::msleep(10);
    m_chart->showLoadedLog();
    clearChartProblem();
}

void MainWindow::copyColumn(RecordField field)
{
    const RecordLog &log = m_acquisition->recordLog();
    if (log.count() == 0)
        return;
    // As UTF-8 bytes under the plain-text type, which is what setText would
    // hand out on request anyway, without holding the column as UTF-16 first.
    auto *column = new QMimeData;
    column->setData(QStringLiteral("text/plain"), ColumnText(log, field));
    QGuiApplication::clipboard()->setMimeData(column);
}

// ---------------------------------------------------------------- fonts, reports, settings

void MainWindow::chooseLogFont()
{
    QFontDialog dialog(m_logView->font(), this);
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    if (auto *buttons = dialog.findChild<QDialogButtonBox *>()) {
        QPushButton *apply = buttons->addButton(QStringLiteral("Применить"), QDialogButtonBox::ApplyRole);
        connect(apply, &QPushButton::clicked, this, [this, &dialog] { applyLogFont(dialog.currentFont()); });
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QFont chosen = dialog.selectedFont();
    const int size = chosen.pointSize() > 0 ? chosen.pointSize() : m_logView->font().pointSize();
    Config(m_paths.configFile).writeMainFont(chosen.family(), size);
    applyLogFont(chosen);
}

void MainWindow::applyLogFont(const QFont &font)
{
    // Only name and size: colour, style and effects of the dialog are not taken.
    QFont logFont = m_logView->font();
    logFont.setFamily(font.family());
    if (font.pointSize() > 0)
        logFont.setPointSize(font.pointSize());
    m_logView->setFont(logFont);
}

void MainWindow::openReport(ReportKind kind)
{
    ReportWindow report(m_acquisition->recordLog(), kind, m_paths.configFile, this);
    report.exec();
}

void MainWindow::openSettings()
{
    // The preview has a player of its own, so it never cuts short a standing alarm.
    if (!m_previewPlayer)
        m_previewPlayer = new WavAlarmPlayer(this);
    const Autostart autostart;
    const std::unique_ptr<QFileDialog> soundDialog = makeOpenDialog();
    SettingsDialog dialog(m_edition, m_paths.configFile, autostart, QCoreApplication::applicationFilePath(),
                          m_alarmSignals->alarmSound(), *m_previewPlayer, *soundDialog, this);
    AlarmMonitor &alarms = m_acquisition->alarms();
    connect(&dialog, &SettingsDialog::noDataSignalConfirmed, this,
            [&alarms](bool on) { changeEnables(alarms, [on](AlarmEnables &e) { e.NoDataSignal = on; }); });
    connect(&dialog, &SettingsDialog::minimizeToTrayConfirmed, this, [this](bool on) { m_minimizeToTray = on; });
    connect(&dialog, &SettingsDialog::statisticsPeriodConfirmed, m_acquisition, &Acquisition::setStatisticsPeriod);
    connect(&dialog, &SettingsDialog::skipDataConfirmed, m_acquisition, &Acquisition::setSkipData);
    connect(&dialog, &SettingsDialog::alarmEnablesConfirmed, this, [&alarms](bool t1, bool t2, bool humidity) {
        changeEnables(alarms, [=](AlarmEnables &e) {
            e.AlarmEnabledT1 = t1;
            e.AlarmEnabledT2 = t2;
            e.AlarmEnabledHM = humidity;
        });
    });
    connect(&dialog, &SettingsDialog::noDataSoundConfirmed, this,
            [&alarms](bool on) { changeEnables(alarms, [on](AlarmEnables &e) { e.NoDataSound = on; }); });
    connect(&dialog, &SettingsDialog::alarmSoundConfirmed, m_alarmSignals, &AlarmSignals::setAlarmSound);
    connect(&dialog, &SettingsDialog::alarmSoundIntervalConfirmed, this, [this](int seconds) {
        // An unchanged repeat keeps counting.
        if (seconds != m_alarmSignals->soundInterval())
            m_alarmSignals->setSoundInterval(seconds);
    });
    dialog.exec();
}
