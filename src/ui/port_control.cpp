/*
 * Drives the serial link from the main window's Start/Stop button, port settings button and port
 * lamp, and reports what happens as signals rather than showing anything itself. The constructor
 * creates the link and the three controls, wires the buttons to startOrStop and chooseParams and
 * the lamp to the link's connected state. Open failures go out as a notice (noticeRequested) plus,
 * where there is more to say, a status text built by openFailureStatus. The last failure and port
 * whose text was shown are kept so the link's repeated reopen failures do not repeat the same
 * text.
 */
#include "port_control.h"

#include "port_lamp.h"
#include "port_setup_dialog.h"
#include "core/app_error.h"
#include "platform/serial_link.h"

#include <QPushButton>
#include <QStyle>

#include <pwd.h>
#include <unistd.h>

namespace {
const QString StartCaption = QStringLiteral("Старт");
const QString StopCaption = QStringLiteral("Стоп");
} // namespace

// The link is a child of this object and the controls are children of parent, so Qt's parent
// ownership deletes them.
PortControl::PortControl(QWidget *parent)
    : QObject(parent)
    , m_link(new SerialLink(this))
{
    m_startStopButton = new QPushButton(StartCaption, parent);
    m_startStopButton->setObjectName(QStringLiteral("SpBtnOpenCom"));
    m_startStopButton->setFlat(true);
    connect(m_startStopButton, &QPushButton::clicked, this, &PortControl::startOrStop);

    m_lamp = new PortLamp(parent);
    m_lamp->setObjectName(QStringLiteral("ComLed1"));
    // The lamp follows the link's own connected signal, not the button, so it reflects the real
    // port state.
    m_lamp->follow(m_link);

    m_settingsButton = new QPushButton(parent);
    m_settingsButton->setObjectName(QStringLiteral("SpBtnSettingCom"));
    m_settingsButton->setFlat(true);
    m_settingsButton->setIcon(parent->style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    // Created hidden; it only gets a name so the window layout can place it.
    m_settingsButton->setVisible(false);
    connect(m_settingsButton, &QPushButton::clicked, this, &PortControl::chooseParams);

    // The system's own words for a pulled adapter ("Resource temporarily
    // unavailable") tell the user nothing; they go to the problem log.
    connect(m_link, &SerialLink::connectionLost, this, [this] {
        emit statusMessage(QStringLiteral("Порт %1: устройство отключено, жду его подключения…").arg(m_link->portName()));
    });
    // Retries repeat every few seconds; a new text is emitted only when the reason or the port
    // differs from what was last shown.
    connect(m_link, &SerialLink::reopenFailed, this, [this](SerialLink::OpenFailure why) {
        // A plugged-in adapter this user may not open, or another port chosen
        // meanwhile, is worth a new text.
        if (why != m_shownFailure || m_link->portName() != m_shownPort)
            showOpenFailure(true);
    });
    // Each real open or close refreshes the port state, and a real open also clears any waiting
    // text.
    connect(m_link, &SerialLink::connectedChanged, this, [this](bool connected) {
        announceState();
        if (connected)
            emit statusCleared();
    });
}

const SerialParams &PortControl::params() const
{
    return m_link->params();
}

void PortControl::applyParams(const SerialParams &params)
{
    m_link->applyParams(params);
    // The port name may have changed, so listeners are told again.
    announceState();
}

void PortControl::startOrStop()
{
    // Sent before the link changes, so receivers drop a half-gathered frame before bytes of the
    // new session arrive.
    emit startingOrStopping();
    try {
        if (!m_link->isWantedOpen()) {
            m_startStopButton->setText(StopCaption);
            m_link->open();
        } else {
            // Read before close, because it says whether the link was still awaiting a port; only
            // then is there a waiting text to clear.
            const bool waiting = !m_link->isConnected();
            m_startStopButton->setText(StartCaption);
            m_link->close();
            // Nothing is awaited any more.
            if (waiting)
                emit statusCleared();
        }
    } catch (const std::exception &) {
        m_startStopButton->setText(StartCaption);
        reportCannotOpen();
        // Not waiting: of the reasons, only missing rights give a status text here, the others
        // leave the notice alone.
        showOpenFailure(false);
    }
}

void PortControl::openAtStart()
{
    emit startingOrStopping();
    // The caption is set before trying, so it says Stop also when the link ends up waiting for the
    // port.
    m_startStopButton->setText(StopCaption);
    try {
        m_link->openOrWait();
    } catch (const std::exception &) {
        reportCannotOpen();
        showOpenFailure(true);
    }
}

QString PortControl::openFailureStatus(SerialLink::OpenFailure why, const QString &port, bool waiting,
                                       const QString &userName)
{
    using Why = SerialLink::OpenFailure;
    // Example: Busy with waiting false gives an empty text; Busy with waiting true names the port
    // and says it is awaited. NoRights gives its advice whether waiting or not.
    switch (why) {
    case Why::None:
        return {};
    case Why::NoRights:
        return QStringLiteral("Нет прав на порт %1: добавьте пользователя в группу dialout "
                              "(sudo usermod -a -G dialout %2) и войдите в систему заново")
            .arg(port, userName.isEmpty() ? QStringLiteral("$USER") : userName);
    case Why::Missing:
        return waiting ? QStringLiteral("Порт %1 не найден, жду его подключения…").arg(port) : QString();
    case Why::Busy:
        return waiting ? QStringLiteral("Порт %1 занят другой программой, жду его освобождения…").arg(port) : QString();
    case Why::Other:
        break;
    }
    return waiting ? QStringLiteral("Не могу открыть порт %1, пробую снова…").arg(port) : QString();
}

QString PortControl::userName()
{
    // The account the program runs as, whatever USER says (su, setpriv).
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may return -1 when there is no limit, so a fixed 16384-byte buffer is used then.
    QByteArray buffer(size > 0 ? size : 16384, Qt::Uninitialized);
    passwd entry{};
    passwd *found = nullptr;
    // Success needs both a zero return and a non-null result; a missing entry returns zero with a
    // null result, and both cases fall back to USER.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), size_t(buffer.size()), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return qEnvironmentVariable("USER");
}

void PortControl::showOpenFailure(bool waiting)
{
    // Recorded before the text is built so the reopenFailed handler can compare the next failure
    // with this one.
    m_shownFailure = m_link->lastOpenFailure();
    m_shownPort = m_link->portName();
    const QString text = openFailureStatus(m_shownFailure, m_shownPort, waiting, userName());
    if (!text.isEmpty())
        emit statusMessage(text);
}

void PortControl::chooseParams()
{
    const std::optional<SerialParams> chosen = PortSetupDialog::getParams(m_link->params(), m_startStopButton->window());
    if (!chosen)
        return;
    try {
        m_link->applyParams(*chosen);
    } catch (const AppError &) {
        // A new port that cannot be opened leaves the link closed.
        m_startStopButton->setText(StartCaption);
        reportCannotOpen();
        showOpenFailure(false);
    }
    // Sent after success and after failure alike, since the port name may have changed either way.
    announceState();
}

void PortControl::close()
{
    m_link->close();
}

void PortControl::reportCannotOpen()
{
    emit noticeRequested(QStringLiteral("Внимание!"), QStringLiteral("Не могу открыть порт: ") + m_link->portName(), 50);
}

void PortControl::announceState()
{
    emit portStateChanged(m_link->isConnected(), m_link->portName());
}
