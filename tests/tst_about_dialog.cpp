#include "core/daily_stats.h"
#include "core/edition.h"
#include "ui/about_dialog.h"
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <QtTest>

#include "test_support.h"

namespace {
// Catches what the box hands to the desktop, so no browser ever starts.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

// A point just inside a label's left end, so long link texts do not push it
// past the box's edge.
QPoint onLabel(const QLabel *label)
{
    return label->pos() + QPoint(4, label->height() / 2);
}

bool looksHot(const QLabel *label)
{
    return AboutDialog::isHot(label) && label->palette().color(QPalette::WindowText) == QColor(Qt::blue);
}

bool looksCold(const QLabel *label)
{
    return !AboutDialog::isHot(label) && label->palette().color(QPalette::WindowText) == QColor(Qt::black);
}
} // namespace

class TestAboutDialog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void contents();
    void textsFit_data();
    void textsFit();
    void openLogFolder_data();
    void openLogFolder();
    void pathClickKeepsBox();
    void hoverLightsOneLink_data();
    void hoverLightsOneLink();
    void linkToLinkKeepsBothLit();
    void backgroundClickCloses();
    void linkClickOpensItsTextAndStays();
    void openedFromMainWindow();

private:
    ProgramPaths paths() const
    {
        return {m_dir->filePath(QStringLiteral("incumon.ini")), m_dir->path()};
    }
    void showBox();
    // A spot of the box's own background, away from every label and the note.
    QPoint background() const { return QPoint(290, 10); }
    void moveTo(const QPoint &pos) { QTest::mouseMove(m_box->windowHandle(), pos); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AboutDialog> m_box;
};

void TestAboutDialog::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_box = std::make_unique<AboutDialog>(paths());
}

void TestAboutDialog::cleanup()
{
    m_box.reset();
    m_dir.reset();
}

void TestAboutDialog::showBox()
{
    m_box->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_box.get()));
    QCOMPARE(m_box->childAt(background()), nullptr);
}

void TestAboutDialog::contents()
{
    QCOMPARE(m_box->windowTitle(), QStringLiteral("О программе"));
    // The designed size, grown only to hold the texts and the program's paths.
    QVERIFY(m_box->width() >= 298);
    QVERIFY(m_box->height() > 153);
    QCOMPARE(m_box->minimumSize(), m_box->maximumSize());
    const QList<QPair<const char *, QString>> texts{
        {"Label10", QStringLiteral("V1.21   24.04.2011")},
        {"Label8", QStringLiteral("Домашняя страничка")},
        {"Label1", QStringLiteral("В программе использованны следующие компоненты")},
        {"Label7", QStringLiteral("2D графики")},
    };
    for (const auto &[name, text] : texts) {
        const auto *label = m_box->findChild<QLabel *>(QLatin1String(name));
        QVERIFY2(label, name);
        QCOMPARE(label->text(), text);
    }
    QVERIFY(!m_box->links().isEmpty());
    for (const QLabel *link : m_box->links()) {
        QVERIFY2(looksCold(link), qPrintable(link->text()));
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    }
}

void TestAboutDialog::textsFit_data()
{
    QTest::addColumn<QString>("configFile");
    QTest::addColumn<QString>("dataFolder");
    QTest::addColumn<bool>("shortened");
    QTest::newRow("beside the executable") << "/opt/incumon/incumon.ini" << "/opt/incumon" << false;
    QTest::newRow("user's folders") << "/home/пётр/.config/incumon/incumon-tall.ini"
                                    << "/home/пётр/.local/share/incumon" << false;
    const QString deep = QStringLiteral("/media/пётр/USB-ФЛЕШКА/Инкубаторы/Сарай номер два/монитор/");
    QTest::newRow("far too long") << deep + "incumon.ini" << deep + "данные" << true;
}

// Whatever the fonts at hand, every text shows whole and apart from the
// others, the designed columns stay columns, and a path too long for the box
// is shortened with the whole of it in its tooltip.
void TestAboutDialog::textsFit()
{
    QFETCH(QString, configFile);
    QFETCH(QString, dataFolder);
    QFETCH(bool, shortened);
    AboutDialog box({configFile, dataFolder});
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const QStringList problems = testsupport::UnreadableTexts(box);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));

    auto label = [&box](const char *name) { return box.findChild<QLabel *>(QLatin1String(name)); };
    const QLabel *configPath = label("LabelConfigPath");
    const QLabel *logPath = label("LabelLogPath");
    QVERIFY(configPath && logPath);
    QCOMPARE(configPath->toolTip(), QDir::toNativeSeparators(configFile));
    QCOMPARE(logPath->toolTip(), QDir::toNativeSeparators(LogFolderPath(dataFolder)));
    QCOMPARE(configPath->text() != configPath->toolTip(), shortened);
    if (!shortened)
        QCOMPARE(logPath->text(), logPath->toolTip());

    // The addresses keep one column, right of every name before them.
    QCOMPARE(label("Label3")->x(), label("Label2")->x());
    QCOMPARE(label("Label4")->x(), label("Label2")->x());
    QVERIFY(label("Label2")->x() >= 88);
    for (const char *name : {"Label10", "Label8", "Label1", "Label7", "Label6", "Label5"})
        QCOMPARE(label(name)->x(), name == QByteArray("Label10") ? 100 : 8);
    QCOMPARE(label("Label8")->y(), 28);
    QCOMPARE(label("Label9")->y(), label("Label8")->y());
    const auto *note = box.findChild<QLineEdit *>(QStringLiteral("Edit1"));
    QCOMPARE(note->cursorPosition(), 0); // read from its first word
    QVERIFY(note->geometry().top() > label("Label5")->geometry().bottom());
}

void TestAboutDialog::openLogFolder_data()
{
    QTest::addColumn<QString>("dataFolder"); // below the test's folder
    QTest::addColumn<bool>("withParents");
    QTest::addColumn<bool>("opened");
    QTest::newRow("beside the executable") << "" << false << true;
    QTest::newRow("user's folder, made the whole way") << "share/incumon" << true << true;
    // A portable copy's folder that went away with its medium is not made anew.
    QTest::newRow("vanished medium") << "gone" << false << false;
}

// "Открыть папку журналов" makes the folder where it may and hands it to the
// desktop's file manager; where it cannot, the user is told and nothing opens.
void TestAboutDialog::openLogFolder()
{
    QFETCH(QString, dataFolder);
    QFETCH(bool, withParents);
    QFETCH(bool, opened);
    const QString data = dataFolder.isEmpty() ? m_dir->path() : m_dir->filePath(dataFolder);
    AboutDialog box({data + QStringLiteral("/incumon.ini"), data,
                     withParents ? LogFolderCreation::WithParents : LogFolderCreation::LogOnly});
    box.show();
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    QString told;
    if (!opened) {
        testsupport::OnNextModal<QMessageBox>(this, [&told](QMessageBox *message) {
            told = message->text();
            message->accept();
        });
    }
    box.findChild<QPushButton *>(QStringLiteral("ButtonOpenLog"))->click();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    const QString folder = LogFolderPath(data);
    QCOMPARE(QFileInfo(folder).isDir(), opened);
    QCOMPARE(recorder.urls, opened ? QList<QUrl>{QUrl::fromLocalFile(folder)} : QList<QUrl>{});
    QCOMPARE(told.isEmpty(), opened);
    if (!opened)
        QVERIFY2(told.contains(QDir::toNativeSeparators(folder)), qPrintable(told));
    QVERIFY(box.isVisible());
}

// A press on a path (to select it) is no click on the background.
void TestAboutDialog::pathClickKeepsBox()
{
    showBox();
    const QLabel *path = m_box->findChild<QLabel *>(QStringLiteral("LabelLogPath"));
    QTest::mouseClick(m_box->windowHandle(), Qt::LeftButton, {}, onLabel(path));
    QVERIFY(m_box->isVisible());
}

void TestAboutDialog::hoverLightsOneLink_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < AboutDialog(ProgramPaths()).links().size(); ++i)
        QTest::addRow("link %d", i) << i;
}

// The mouse over one link lights that link only; the background puts it out.
void TestAboutDialog::hoverLightsOneLink()
{
    QFETCH(int, index);
    showBox();
    const QList<QLabel *> links = m_box->links();
    moveTo(background());
    moveTo(onLabel(links[index]));
    for (int i = 0; i < links.size(); ++i)
        QVERIFY2(i == index ? looksHot(links[i]) : looksCold(links[i]), qPrintable(links[i]->text()));
    moveTo(background());
    for (const QLabel *link : links)
        QVERIFY2(looksCold(link), qPrintable(link->text()));
}

// Straight from one link onto the next, without crossing the background:
// nothing cools the first one.
void TestAboutDialog::linkToLinkKeepsBothLit()
{
    showBox();
    const QList<QLabel *> links = m_box->links();
    QVERIFY(links.size() >= 2);
    moveTo(onLabel(links[0]));
    moveTo(onLabel(links[1]));
    QVERIFY(looksHot(links[0]));
    QVERIFY(looksHot(links[1]));
    moveTo(background());
    QVERIFY(looksCold(links[0]));
    QVERIFY(looksCold(links[1]));
}

void TestAboutDialog::backgroundClickCloses()
{
    QTimer::singleShot(0, this, [this] {
        QTRY_VERIFY_WITH_TIMEOUT(m_box->isVisible(), 5000);
        QTest::mouseClick(m_box->windowHandle(), Qt::LeftButton, {}, background());
    });
    m_box->exec(); // returns only once the click closed the box
    QVERIFY(!m_box->isVisible());
}

// A click on a link hands its text to the desktop and does not close the box
// (the press must not count as a click on the background).
void TestAboutDialog::linkClickOpensItsTextAndStays()
{
    showBox();
    UrlRecorder recorder;
    QStringList schemes;
    for (const QLabel *link : m_box->links()) {
        const QString scheme = QUrl(link->text()).scheme();
        QVERIFY2(!scheme.isEmpty(), qPrintable(link->text()));
        if (!schemes.contains(scheme)) {
            schemes << scheme;
            QDesktopServices::setUrlHandler(scheme, &recorder, "open");
        }
    }
    const QLabel *link = m_box->links().constLast();
    QTest::mouseClick(m_box->windowHandle(), Qt::LeftButton, {}, onLabel(link));
    for (const QString &scheme : std::as_const(schemes))
        QDesktopServices::unsetUrlHandler(scheme);
    QCOMPARE(recorder.urls, QList<QUrl>{QUrl(link->text())});
    QVERIFY(m_box->isVisible());
}

// "О программе" opens a new box, modal and centred on the main window, and
// destroys it once closed.
void TestAboutDialog::openedFromMainWindow()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MainWindow window(Edition::wide(), {dir.filePath(QStringLiteral("incumon.ini")), dir.path()});
    window.start();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QString title;
    QPoint offCentre(1000, 1000);
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AboutDialog *>(QApplication::activeModalWidget()), 5000);
        auto *box = qobject_cast<AboutDialog *>(QApplication::activeModalWidget());
        title = box->windowTitle();
        offCentre = box->frameGeometry().center() - window.frameGeometry().center();
        QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {}, background());
    });
    testsupport::MenuItem(window, QStringLiteral("Настройки"), QStringLiteral("О программе"))->trigger();
    QCOMPARE(title, QStringLiteral("О программе"));
    QVERIFY2(offCentre.manhattanLength() <= 20, qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));
    QVERIFY(window.findChildren<AboutDialog *>().isEmpty());
}

QTEST_MAIN(TestAboutDialog)
#include "tst_about_dialog.moc"
