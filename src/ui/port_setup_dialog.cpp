/*
 * Builds the serial port setup dialog: an editable port list filled from the system's ports, and
 * fixed lists for speed, data bits, stop bits, parity and flow control, each preset from the
 * current parameters. getParams builds the dialog with the present ports, refreshes the list each
 * time its popup opens through the portListOpening signal, and returns the chosen parameters only
 * when OK is pressed. chosenParams starts from the parameters passed in, so anything the dialog
 * does not show passes through unchanged. Port entries carry the bare path as text and a
 * description that only the opened list and tooltips show.
 */
#include "port_setup_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QAbstractItemView>
#include <QScrollBar>
#include <QSerialPortInfo>
#include <QStyledItemDelegate>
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
    // The fallback is matched exactly and with case; if it is also absent, the index stays -1 and
    // the list starts with nothing selected.
    if (index < 0)
        index = box->findText(fallback);
    box->setCurrentIndex(index);
    return box;
}

// Each entry's text is its bare path (what the edit shows and the dialog
// returns); the opened list shows the description beside it.
constexpr int DescriptionRole = Qt::UserRole + 1;

// Changes only the drawn text of an entry; the item text stays the bare path, so selecting it puts
// only the path in the edit field.
class PortItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString description = index.data(DescriptionRole).toString();
        if (!description.isEmpty())
            option->text += QStringLiteral("  \u2014  ") + description;
    }
};

// Asks its dialog for a fresh list each time it opens, and opens wide enough
// for the longest entry.
class PortComboBox : public QComboBox
{
public:
    explicit PortComboBox(PortSetupDialog *dialog) : QComboBox(dialog), m_dialog(dialog) {}

    void showPopup() override
    {
        // Emitted first so the entries are already refreshed when the width below is measured.
        emit m_dialog->portListOpening();
        QAbstractItemView *list = view();
        // Width of the widest entry as drawn, including its description, plus the frame on both
        // sides and room for a scroll bar.
        list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth()
                              + list->verticalScrollBar()->sizeHint().width());
        QComboBox::showPopup();
    }

private:
    PortSetupDialog *m_dialog;
};

} // namespace

PortSetupDialog::PortSetupDialog(const SerialParams &current, const QList<Port> &ports, QWidget *parent)
    : QDialog(parent), m_current(current)
{
    setWindowTitle(QStringLiteral("Setup"));

    m_port = new PortComboBox(this);
    m_port->setObjectName(QStringLiteral("ComboBoxPort"));
    m_port->setEditable(true);
    // A typed path is not added as a list entry; it stays only as edit text.
    m_port->setInsertPolicy(QComboBox::NoInsert);
    m_port->setItemDelegate(new PortItemDelegate(m_port));
    // Set before setPorts, which reads the current text as the choice to keep.
    m_port->setEditText(current.port);
    setPorts(ports);
    // Room for 14 characters even when the list is empty.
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
    // The dialog takes its contents' size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

SerialParams PortSetupDialog::chosenParams() const
{
    // Starting from the current parameters keeps whatever the dialog does not edit.
    SerialParams params = m_current;
    const QString port = m_port->currentText().trimmed();
    // An empty or blank port field keeps the previous port.
    if (!port.isEmpty())
        params.port = port;
    params.baudRate = m_baudRate->currentText();
    params.dataBits = m_dataBits->currentText();
    params.stopBits = m_stopBits->currentText();
    params.parity = m_parity->currentText();
    const QString flow = m_flowControl->currentText();
    // The flow list's texts map onto the enum here; a text matching none of them leaves the flow
    // as it was.
    if (flow == QLatin1String("Hardware"))
        params.flow = SerialParams::Flow::Hardware;
    else if (flow == QLatin1String("Software"))
        params.flow = SerialParams::Flow::Software;
    else if (flow == QLatin1String("None"))
        params.flow = SerialParams::Flow::None;
    // "Custom" leaves the handshake as it is.
    return params;
}

void PortSetupDialog::setPorts(const QList<Port> &ports)
{
    // A typed path or a port that is absent now stays as the text.
    const QString chosen = m_port->currentText();
    // Clearing an editable combo box also clears its edit text, which is why the choice was read
    // first.
    m_port->clear();
    for (const Port &port : ports) {
        m_port->addItem(port.path);
        const int index = m_port->count() - 1;
        m_port->setItemData(index, port.description, DescriptionRole);
        if (!port.description.isEmpty())
            m_port->setItemData(index, port.description, Qt::ToolTipRole);
    }
    // An exact, case-sensitive match selects the entry; with no match the index -1 blanks the
    // field and the saved text is put back.
    const int index = m_port->findText(chosen);
    m_port->setCurrentIndex(index);
    if (index < 0)
        m_port->setEditText(chosen);
}

// Example: "USB Serial", "FTDI", "A1" gives "USB Serial, FTDI, S/N A1"; with description "FTDI
// USB" and manufacturer "ftdi", the manufacturer is left out. All three blank gives an empty
// string.
QString PortSetupDialog::describe(const QString &description, const QString &manufacturer,
                                  const QString &serialNumber)
{
    QStringList parts;
    if (!description.trimmed().isEmpty())
        parts << description.trimmed();
    if (!manufacturer.trimmed().isEmpty() && !description.contains(manufacturer.trimmed(), Qt::CaseInsensitive))
        parts << manufacturer.trimmed();
    if (!serialNumber.trimmed().isEmpty())
        parts << QStringLiteral("S/N ") + serialNumber.trimmed();
    return parts.join(QStringLiteral(", "));
}

QList<PortSetupDialog::Port> PortSetupDialog::systemPorts()
{
    QList<Port> ports;
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos)
        ports.append({info.systemLocation(), describe(info.description(), info.manufacturer(), info.serialNumber())});
    // Sorting without case puts equal paths next to each other, which std::unique needs, since it
    // only removes adjacent duplicates.
    std::sort(ports.begin(), ports.end(),
              [](const Port &a, const Port &b) { return a.path.compare(b.path, Qt::CaseInsensitive) < 0; });
    // Duplicates are compared exactly; the first of each run is kept.
    ports.erase(std::unique(ports.begin(), ports.end(),
                            [](const Port &a, const Port &b) { return a.path == b.path; }),
                ports.end());
    return ports;
}

std::optional<SerialParams> PortSetupDialog::getParams(const SerialParams &current, QWidget *parent)
{
    // The first list is read at construction, so the closed list already shows the present ports.
    PortSetupDialog dialog(current, systemPorts(), parent);
    // The connection has the dialog as context, so it ends with the stack dialog and the captured
    // reference never outlives it.
    connect(&dialog, &PortSetupDialog::portListOpening, &dialog, [&dialog] { dialog.setPorts(systemPorts()); });
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosenParams();
}
