#include "port_setup_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// fallback is chosen when current is none of the choices.
QComboBox *MakeList(const QString &name, const QStringList &choices, const QString &current,
                    const QString &fallback, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItems(choices);
    // Stored texts compare without regard to letter case.
    int index = box->findText(current, Qt::MatchFixedString);
    if (index < 0)
        index = box->findText(fallback);
    box->setCurrentIndex(index);
    return box;
}

} // namespace

PortSetupDialog::PortSetupDialog(const SerialParams &current, const QStringList &ports, QWidget *parent)
    : QDialog(parent), m_current(current)
{
    setWindowTitle(QStringLiteral("Setup"));

    m_port = new QComboBox(this);
    m_port->setObjectName(QStringLiteral("ComboBoxPort"));
    m_port->setEditable(true);
    m_port->setInsertPolicy(QComboBox::NoInsert);
    m_port->addItems(ports);
    const int portIndex = m_port->findText(current.port);
    m_port->setCurrentIndex(portIndex);
    if (portIndex < 0)
        m_port->setEditText(current.port); // a typed path or a port that is absent now
    m_port->setMinimumContentsLength(14);

    m_baudRate = MakeList(QStringLiteral("ComboBoxBaudRate"), SerialParams::baudRateChoices(), current.baudRate,
                          QStringLiteral("9600"), this);
    m_dataBits = MakeList(QStringLiteral("ComboBoxDataBits"), SerialParams::dataBitsChoices(), current.dataBits,
                          QStringLiteral("8"), this);
    m_stopBits = MakeList(QStringLiteral("ComboBoxStopBits"), SerialParams::stopBitsChoices(), current.stopBits,
                          QStringLiteral("1"), this);
    m_parity = MakeList(QStringLiteral("ComboBoxParity"), SerialParams::parityChoices(), current.parity,
                        QStringLiteral("None"), this);
    m_flowControl = MakeList(QStringLiteral("ComboBoxFlowControl"), SerialParams::flowChoices(),
                             SerialParams::flowText(current.flow), QStringLiteral("None"), this);

    auto *group = new QGroupBox(QStringLiteral(" Settings "), this);
    auto *form = new QFormLayout(group);
    form->addRow(QStringLiteral("Port"), m_port);
    form->addRow(QStringLiteral("Baud rate"), m_baudRate);
    form->addRow(QStringLiteral("Data bits"), m_dataBits);
    form->addRow(QStringLiteral("Stop bits"), m_stopBits);
    form->addRow(QStringLiteral("Parity"), m_parity);
    form->addRow(QStringLiteral("Flow control"), m_flowControl);

    // Plain buttons, not a standard button box, so their texts stay exactly
    // "OK" and "Cancel" whatever translation is loaded.
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ButtonOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("ButtonCancel"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

SerialParams PortSetupDialog::chosenParams() const
{
    SerialParams params = m_current;
    const QString port = m_port->currentText().trimmed();
    if (!port.isEmpty())
        params.port = port;
    params.baudRate = m_baudRate->currentText();
    params.dataBits = m_dataBits->currentText();
    params.stopBits = m_stopBits->currentText();
    params.parity = m_parity->currentText();
    const QString flow = m_flowControl->currentText();
    if (flow == QLatin1String("Hardware"))
        params.flow = SerialParams::Flow::Hardware;
    else if (flow == QLatin1String("Software"))
        params.flow = SerialParams::Flow::Software;
    else if (flow == QLatin1String("None"))
        params.flow = SerialParams::Flow::None;
    // "Custom" leaves the handshake as it is.
    return params;
}

QStringList PortSetupDialog::systemPorts()
{
    QStringList ports;
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos)
        ports << info.systemLocation();
    std::sort(ports.begin(), ports.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    ports.removeDuplicates();
    return ports;
}

std::optional<SerialParams> PortSetupDialog::getParams(const SerialParams &current, QWidget *parent)
{
    PortSetupDialog dialog(current, systemPorts(), parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosenParams();
}
