/*
 * Checks PortSetupDialog built from SerialParams and a fixed list of three ports, reading its
 * widgets back by object name. The port list is editable and its items hold bare paths, while the
 * popup's delegate shows each path with its description; ShownText reads that delegate text
 * without painting anything. chosenParams turns the widget choices back into SerialParams and
 * keeps what the lists cannot express: the custom baud number, the flow when Custom is picked, and
 * the port when the edit is empty. Opening the popup emits portListOpening, and setPorts called
 * from there replaces the items while the edit text stays; describe and systemPorts are checked as
 * static helpers.
 */
#include "ui/port_setup_dialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QtTest>

namespace {

// Finds a child combo box by object name, or null if the dialog has none.
QComboBox *List(const PortSetupDialog &dialog, const char *name)
{
    return dialog.findChild<QComboBox *>(QLatin1String(name));
}

// Item texts in row order as the model holds them, not as the delegate shows them.
QStringList Items(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

using Port = PortSetupDialog::Port;
// One port with no description and two with one, so both display forms are covered; row 1 is the
// port that initialChoices expects to be selected.
const QList<Port> Ports{{QStringLiteral("/dev/ttyS0"), QString()},
                        {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("FT232R USB UART, FTDI, S/N A50285BI")},
                        {QStringLiteral("/dev/ttyUSB1"), QStringLiteral("CP2102 USB to UART Bridge Controller")}};
// The bare paths of Ports in the same order, which is what the port list's items must hold.
const QStringList PortPaths{QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyUSB1")};

// The text a list's own delegate shows for a row.
QString ShownText(const QComboBox *box, int row)
{
    // Reaches the delegate's protected step through a pointer to its base's member.
    struct Peek : QStyledItemDelegate
    {
        using QStyledItemDelegate::initStyleOption;
    };
    // The delegate is taken from the popup view; if it is not a QStyledItemDelegate, the marker
    // string makes the comparison fail with a readable message.
    const auto *delegate = qobject_cast<const QStyledItemDelegate *>(box->view()->itemDelegate());
    if (!delegate)
        return QStringLiteral("<no styled delegate>");
    // initStyleOption fills option.text with what the delegate would draw for that index in the
    // box's model column, including any displayText override, without painting.
    QStyleOptionViewItem option;
    (delegate->*(&Peek::initStyleOption))(&option, box->model()->index(row, box->modelColumn()));
    return option.text;
}

} // namespace

class TestPortSetupDialog : public QObject
{
    Q_OBJECT
private slots:
    void looksAsSpecified();
    void initialChoices_data();
    void initialChoices();
    void portTypedOrAbsent();
    void chosenParams_data();
    void chosenParams();
    void okAndCancel();
    void describe_data();
    void describe();
    void listShowsDescriptions();
    void listRefreshedWhenOpened();
    void systemPortsSorted();
};

// Besides the titles and items, the group title's surrounding spaces and the order of the form
// labels are compared exactly, and only the port list may be editable.
void TestPortSetupDialog::looksAsSpecified()
{
    PortSetupDialog dialog(SerialParams(), Ports);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Setup"));
    const auto *group = dialog.findChild<QGroupBox *>();
    QVERIFY(group);
    QCOMPARE(group->title(), QStringLiteral(" Settings "));

    QStringList labels;
    const auto *form = qobject_cast<QFormLayout *>(group->layout());
    QVERIFY(form);
    for (int row = 0; row < form->rowCount(); ++row)
        labels << qobject_cast<QLabel *>(form->itemAt(row, QFormLayout::LabelRole)->widget())->text();
    QCOMPARE(labels, (QStringList{"Port", "Baud rate", "Data bits", "Stop bits", "Parity", "Flow control"}));

    QCOMPARE(Items(List(dialog, "ComboBoxBaudRate")),
             (QStringList{"Custom", "110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400",
                          "56000", "57600", "115200", "128000", "256000"}));
    QCOMPARE(Items(List(dialog, "ComboBoxDataBits")), (QStringList{"5", "6", "7", "8"}));
    QCOMPARE(Items(List(dialog, "ComboBoxStopBits")), (QStringList{"1", "1.5", "2"}));
    QCOMPARE(Items(List(dialog, "ComboBoxParity")), (QStringList{"None", "Odd", "Even", "Mark", "Space"}));
    QCOMPARE(Items(List(dialog, "ComboBoxFlowControl")), (QStringList{"Hardware", "Software", "None", "Custom"}));
    QCOMPARE(Items(List(dialog, "ComboBoxPort")), PortPaths);
    QVERIFY(List(dialog, "ComboBoxPort")->isEditable());
    for (const char *name : {"ComboBoxBaudRate", "ComboBoxDataBits", "ComboBoxStopBits", "ComboBoxParity",
                             "ComboBoxFlowControl"})
        QVERIFY(!List(dialog, name)->isEditable());

    QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("ButtonOK"))->text(), QStringLiteral("OK"));
    QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("ButtonCancel"))->text(), QStringLiteral("Cancel"));
}

void TestPortSetupDialog::initialChoices_data()
{
    QTest::addColumn<QString>("baudRate");
    QTest::addColumn<QString>("dataBits");
    QTest::addColumn<QString>("stopBits");
    QTest::addColumn<QString>("parity");
    QTest::addColumn<int>("flow");
    QTest::addColumn<QString>("flowText");

    // Baud rate and parity are compared ignoring case, so the last row checks that lowercase
    // values still select the matching item.
    QTest::newRow("creation values") << "4800" << "8" << "1" << "None" << int(SerialParams::Flow::None) << "None";
    QTest::newRow("custom rate, hardware") << "Custom" << "7" << "1.5" << "Mark" << int(SerialParams::Flow::Hardware)
                                           << "Hardware";
    QTest::newRow("fast, software") << "256000" << "5" << "2" << "Space" << int(SerialParams::Flow::Software)
                                    << "Software";
    QTest::newRow("other letter case") << "custom" << "6" << "2" << "even" << int(SerialParams::Flow::None) << "None";
}

void TestPortSetupDialog::initialChoices()
{
    QFETCH(QString, baudRate);
    QFETCH(QString, dataBits);
    QFETCH(QString, stopBits);
    QFETCH(QString, parity);
    QFETCH(int, flow);
    QFETCH(QString, flowText);

    SerialParams current;
    current.port = QStringLiteral("/dev/ttyUSB0");
    current.baudRate = baudRate;
    current.dataBits = dataBits;
    current.stopBits = stopBits;
    current.parity = parity;
    current.flow = static_cast<SerialParams::Flow>(flow);
    PortSetupDialog dialog(current, Ports);

    // Index 1 in Ports is /dev/ttyUSB0, the port set in current.
    QCOMPARE(List(dialog, "ComboBoxPort")->currentIndex(), 1);
    QCOMPARE(List(dialog, "ComboBoxBaudRate")->currentText().toLower(), baudRate.toLower());
    QCOMPARE(List(dialog, "ComboBoxDataBits")->currentText(), dataBits);
    QCOMPARE(List(dialog, "ComboBoxStopBits")->currentText(), stopBits);
    QCOMPARE(List(dialog, "ComboBoxParity")->currentText().toLower(), parity.toLower());
    // Flow is an enum, so its check compares the item text that stands for that value.
    QCOMPARE(List(dialog, "ComboBoxFlowControl")->currentText(), flowText);
}

void TestPortSetupDialog::portTypedOrAbsent()
{
    SerialParams current;
    current.port = QStringLiteral("COM1"); // the value at creation, not a port of this system
    PortSetupDialog dialog(current, Ports);
    QComboBox *port = List(dialog, "ComboBoxPort");
    QCOMPARE(port->currentText(), QStringLiteral("COM1"));
    // A port missing from the list is shown in the edit but not added as an item, so the count
    // stays three.
    QCOMPARE(port->count(), Ports.size());
    QCOMPARE(dialog.chosenParams().port, QStringLiteral("COM1"));

    // Typed text is trimmed before it becomes the port, so the surrounding spaces are dropped.
    port->setEditText(QStringLiteral("  /dev/pts/5 "));
    QCOMPARE(dialog.chosenParams().port, QStringLiteral("/dev/pts/5"));
    port->setEditText(QString()); // nothing typed: the port stays as it was
    QCOMPARE(dialog.chosenParams().port, QStringLiteral("COM1"));
    // Choosing a row replaces the edited text with that row's path.
    port->setCurrentIndex(2);
    QCOMPARE(dialog.chosenParams().port, QStringLiteral("/dev/ttyUSB1"));
}

void TestPortSetupDialog::chosenParams_data()
{
    QTest::addColumn<int>("currentFlow");
    QTest::addColumn<QString>("flowChoice");
    QTest::addColumn<int>("expectedFlow");

    // Custom has no flow value in SerialParams; choosing it keeps the current flow, which the last
    // two rows check for Hardware and for Software.
    const int none = int(SerialParams::Flow::None);
    const int hardware = int(SerialParams::Flow::Hardware);
    const int software = int(SerialParams::Flow::Software);
    QTest::newRow("None to Hardware") << none << "Hardware" << hardware;
    QTest::newRow("Hardware to Software") << hardware << "Software" << software;
    QTest::newRow("Software to None") << software << "None" << none;
    QTest::newRow("Custom keeps Hardware") << hardware << "Custom" << hardware;
    QTest::newRow("Custom keeps Software") << software << "Custom" << software;
}

void TestPortSetupDialog::chosenParams()
{
    QFETCH(int, currentFlow);
    QFETCH(QString, flowChoice);
    QFETCH(int, expectedFlow);

    SerialParams current;
    current.port = QStringLiteral("/dev/ttyS0");
    // A custom rate is set here so that, after Custom is picked, the check shows the number
    // carried over from current rather than taken from the list.
    current.customBaudRate = 31250;
    current.flow = static_cast<SerialParams::Flow>(currentFlow);
    PortSetupDialog dialog(current, Ports);
    QCOMPARE(dialog.chosenParams(), current); // untouched lists give the current values back

    List(dialog, "ComboBoxBaudRate")->setCurrentText(QStringLiteral("Custom"));
    List(dialog, "ComboBoxDataBits")->setCurrentText(QStringLiteral("7"));
    List(dialog, "ComboBoxStopBits")->setCurrentText(QStringLiteral("1.5"));
    List(dialog, "ComboBoxParity")->setCurrentText(QStringLiteral("Space"));
    List(dialog, "ComboBoxFlowControl")->setCurrentText(flowChoice);

    const SerialParams chosen = dialog.chosenParams();
    QCOMPARE(chosen.port, QStringLiteral("/dev/ttyS0"));
    // Custom stays the baud-rate text, and the number travels separately in customBaudRate.
    QCOMPARE(chosen.baudRate, QStringLiteral("Custom"));
    QCOMPARE(chosen.customBaudRate, 31250);
    QCOMPARE(chosen.dataBits, QStringLiteral("7"));
    QCOMPARE(chosen.stopBits, QStringLiteral("1.5"));
    QCOMPARE(chosen.parity, QStringLiteral("Space"));
    QCOMPARE(int(chosen.flow), expectedFlow);
}

void TestPortSetupDialog::okAndCancel()
{
    // Each button gets a fresh, shown dialog: OK must end with Accepted, Cancel with Rejected, and
    // both must hide the dialog.
    for (const char *button : {"ButtonOK", "ButtonCancel"}) {
        PortSetupDialog dialog(SerialParams(), Ports);
        dialog.show();
        QTest::mouseClick(dialog.findChild<QPushButton *>(QLatin1String(button)), Qt::LeftButton);
        QCOMPARE(dialog.result(), qstrcmp(button, "ButtonOK") == 0 ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
    }
}

void TestPortSetupDialog::describe_data()
{
    // Rows fix the joining rules: parts are joined by a comma and a space, the serial number is
    // trimmed and gets an S/N prefix, the manufacturer is left out only when the description
    // already contains it ignoring case, and all-empty input gives an empty string.
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("serialNumber");
    QTest::addColumn<QString>("shown");
    QTest::newRow("FTDI adapter") << "FT232R USB UART" << "FTDI" << "A50285BI" << "FT232R USB UART, FTDI, S/N A50285BI";
    QTest::newRow("maker in the name") << "Prolific USB-Serial Controller" << "Prolific Technology Inc." << ""
                                       << "Prolific USB-Serial Controller, Prolific Technology Inc.";
    QTest::newRow("maker named already") << "CP2102 USB to UART Bridge Controller (Silicon Labs)" << "silicon labs"
                                         << "0001" << "CP2102 USB to UART Bridge Controller (Silicon Labs), S/N 0001";
    QTest::newRow("serial number only") << "" << "" << " 12AB " << "S/N 12AB";
    QTest::newRow("on-board port") << "" << "" << "" << "";
}

void TestPortSetupDialog::describe()
{
    QFETCH(QString, description);
    QFETCH(QString, manufacturer);
    QFETCH(QString, serialNumber);
    QFETCH(QString, shown);
    QCOMPARE(PortSetupDialog::describe(description, manufacturer, serialNumber), shown);
}

// The opened list shows what the system tells of each port beside its path;
// what is chosen, and shown in the edit, is the bare path.
void TestPortSetupDialog::listShowsDescriptions()
{
    // A row shows the path, two spaces, an em dash, two spaces and the description; a port without
    // a description shows its path alone. The items themselves stay bare paths, so currentText and
    // chosenParams get only the path.
    PortSetupDialog dialog(SerialParams(), Ports);
    QComboBox *port = List(dialog, "ComboBoxPort");
    QCOMPARE(ShownText(port, 0), QStringLiteral("/dev/ttyS0"));
    QCOMPARE(ShownText(port, 1), QStringLiteral("/dev/ttyUSB0  \u2014  FT232R USB UART, FTDI, S/N A50285BI"));
    QCOMPARE(ShownText(port, 2), QStringLiteral("/dev/ttyUSB1  \u2014  CP2102 USB to UART Bridge Controller"));
    port->setCurrentIndex(1);
    QCOMPARE(port->currentText(), QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(dialog.chosenParams().port, QStringLiteral("/dev/ttyUSB0"));
}

// Opening the list asks for the ports anew: an adapter plugged in meanwhile
// shows up, one pulled out goes, and what was chosen or typed stays.
void TestPortSetupDialog::listRefreshedWhenOpened()
{
    const QList<Port> plugged{{QStringLiteral("/dev/ttyACM0"), QStringLiteral("Arduino Uno")},
                              {QStringLiteral("/dev/ttyUSB1"), QString()}};
    // Runs once with an edit text that is among the refreshed ports and once with one that is not,
    // so both must survive the refresh.
    for (const QString &before : {QStringLiteral("/dev/ttyUSB1"), QStringLiteral("/dev/pts/7")}) {
        PortSetupDialog dialog(SerialParams(), Ports);
        int asked = 0;
        // The slot counts emissions and calls setPorts from inside the signal, before the popup's
        // items are read.
        connect(&dialog, &PortSetupDialog::portListOpening, &dialog, [&] {
            ++asked;
            dialog.setPorts(plugged);
        });
        dialog.show();
        QComboBox *port = List(dialog, "ComboBoxPort");
        port->setEditText(before);
        // Setting the edit text emits nothing; only showPopup does, exactly once.
        QCOMPARE(asked, 0);
        port->showPopup();
        QCOMPARE(asked, 1);
        QCOMPARE(Items(port), (QStringList{"/dev/ttyACM0", "/dev/ttyUSB1"}));
        QCOMPARE(ShownText(port, 0), QStringLiteral("/dev/ttyACM0  \u2014  Arduino Uno"));
        // The edit text is what was typed before, although setPorts replaced every item.
        QCOMPARE(port->currentText(), before);
        QCOMPARE(dialog.chosenParams().port, before);
        // The opened list is wide enough for its longest entry.
        QVERIFY(port->view()->width() >= port->view()->sizeHintForColumn(0));
        port->hidePopup();
    }
}

void TestPortSetupDialog::systemPortsSorted()
{
    // systemPorts asks the running system, so the list may be empty; the checks hold each
    // neighbouring pair strictly ordered ignoring case, which also rules out duplicates, and every
    // path absolute.
    const QList<Port> ports = PortSetupDialog::systemPorts();
    for (int i = 1; i < ports.size(); ++i)
        QVERIFY(ports[i - 1].path.compare(ports[i].path, Qt::CaseInsensitive) < 0);
    for (const Port &port : ports)
        QVERIFY2(port.path.startsWith(QLatin1Char('/')), qPrintable(port.path));
}

QTEST_MAIN(TestPortSetupDialog)
#include "tst_port_setup_dialog.moc"
