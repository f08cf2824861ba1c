#include "port_control.h"

#include "port_lamp.h"
#include "port_setup_dialog.h"
#include "core/app_error.h"
#include "platform/serial_link.h"

#include <QPushButton>
#include <QStyle>

namespace {
const QString StartCaption = QStringLiteral("Старт");
const QString StopCaption = QStringLiteral("Стоп");
} // namespace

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
    m_lamp->follow(m_link);

    m_settingsButton = new QPushButton(parent);
    m_settingsButton->setObjectName(QStringLiteral("SpBtnSettingCom"));
    m_settingsButton->setFlat(true);
    m_settingsButton->setIcon(parent->style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    m_settingsButton->setVisible(false);
    connect(m_settingsButton, &QPushButton::clicked, this, &PortControl::chooseParams);

    connect(m_link, &SerialLink::connectionLost, this, [this](const QString &error) {
        emit statusMessage(QStringLiteral("Связь с портом %1 потеряна (%2), повторное подключение…")
                               .arg(m_link->portName(), error));
    });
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
    announceState();
}

void PortControl::startOrStop()
{
    emit startingOrStopping();
    try {
        if (!m_link->isWantedOpen()) {
            m_startStopButton->setText(StopCaption);
            m_link->open();
        } else {
            m_startStopButton->setText(StartCaption);
            m_link->close();
        }
    } catch (const std::exception &) {
        m_startStopButton->setText(StartCaption);
        reportCannotOpen();
    }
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
    }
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
