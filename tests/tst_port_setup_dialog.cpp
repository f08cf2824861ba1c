#include "ui/port_setup_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

QComboBox *List(const PortSetupDialog &dialog, const char *name)
{
    return dialog.findChild<QComboBox *>(QLatin1String(name));
}

QStringList Items(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

const QStringList Ports{QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyUSB1")};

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
    void systemPortsSorted();
};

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
    QCOMPARE(Items(List(dialog, "ComboBoxPort")), Ports);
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

    QCOMPARE(List(dialog, "ComboBoxPort")->currentIndex(), 1);
    QCOMPARE(List(dialog, "ComboBoxBaudRate")->currentText().toLower(), baudRate.toLower());
    QCOMPARE(List(dialog, "ComboBoxDataBits")->currentText(), dataBits);
    QCOMPARE(List(dialog, "ComboBoxStopBits")->currentText(), stopBits);
    QCOMPARE(List(dialog, "ComboBoxParity")->currentText().toLower(), parity.toLower());
    QCOMPARE(List(dialog, "ComboBoxFlowControl")->currentText(), flowText);
}

void TestPortSetupDialog::portTypedOrAbsent()
{
    SerialParams current;
    current.port = QStringLiteral("COM1"); // the value at creation, not a port of this system
    PortSetupDialog dialog(current, Ports);
    QComboBox *port = List(dialog, "ComboBoxPort");
    QCOMPARE(port->currentText(), QStringLiteral("COM1"));
    QCOMPARE(port->count(), Ports.size());
    QCOMPARE(dialog.chosenParams().port, QStringLiteral("COM1"));

    port->setEditText(QStringLiteral("  /dev/pts/5 "));
    QCOMPARE(dialog.chosenParams().port, QStringLiteral("/dev/pts/5"));
    port->setEditText(QString()); // nothing typed: the port stays as it was
    QCOMPARE(dialog.chosenParams().port, QStringLiteral("COM1"));
    port->setCurrentIndex(2);
    QCOMPARE(dialog.chosenParams().port, QStringLiteral("/dev/ttyUSB1"));
}

void TestPortSetupDialog::chosenParams_data()
{
    QTest::addColumn<int>("currentFlow");
    QTest::addColumn<QString>("flowChoice");
    QTest::addColumn<int>("expectedFlow");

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
    QCOMPARE(chosen.baudRate, QStringLiteral("Custom"));
    QCOMPARE(chosen.customBaudRate, 31250);
    QCOMPARE(chosen.dataBits, QStringLiteral("7"));
    QCOMPARE(chosen.stopBits, QStringLiteral("1.5"));
    QCOMPARE(chosen.parity, QStringLiteral("Space"));
    QCOMPARE(int(chosen.flow), expectedFlow);
}

void TestPortSetupDialog::okAndCancel()
{
    for (const char *button : {"ButtonOK", "ButtonCancel"}) {
        PortSetupDialog dialog(SerialParams(), Ports);
        dialog.show();
        QTest::mouseClick(dialog.findChild<QPushButton *>(QLatin1String(button)), Qt::LeftButton);
        QCOMPARE(dialog.result(), qstrcmp(button, "ButtonOK") == 0 ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
    }
}

void TestPortSetupDialog::systemPortsSorted()
{
    const QStringList ports = PortSetupDialog::systemPorts();
    for (int i = 1; i < ports.size(); ++i)
        QVERIFY(ports[i - 1].compare(ports[i], Qt::CaseInsensitive) <= 0);
    for (const QString &port : ports)
        QVERIFY2(port.startsWith(QLatin1Char('/')), qPrintable(port));
}

QTEST_MAIN(TestPortSetupDialog)
#include "tst_port_setup_dialog.moc"
