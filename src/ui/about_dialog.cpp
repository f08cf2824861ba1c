#include "about_dialog.h"

#include "application.h"
#include "core/daily_stats.h"

#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>

#include <algorithm>

namespace {

enum class Kind { Text, Link, Path, Note, Button };

struct Item
{
    const char *name;
    const char *text; // a path's text comes from the program's paths
    int left;
    int top;
    Kind kind;
};

// The program has no home page of its own, and nothing is invented for it;
// the components named are the Qt modules really in use. The rows from 153
// down are not in the design: where the program keeps its files.
constexpr Item Items[] = {
    {"Label10", "V1.21   24.04.2011", 100, 8, Kind::Text},
    {"Label8", "Домашняя страничка", 8, 28, Kind::Text},
    {"Label9", "не указана", 128, 28, Kind::Text},
    {"Label1", "В программе использованны следующие компоненты", 8, 52, Kind::Text},
    {"Label7", "2D графики", 8, 72, Kind::Text},
    {"Label2", "https://doc.qt.io/qt-6/qpainter.html", 88, 72, Kind::Link},
    {"Label6", "Qt Serial Port", 8, 88, Kind::Text},
    {"Label3", "https://doc.qt.io/qt-6/qtserialport-index.html", 88, 88, Kind::Link},
    {"Label5", "Qt Widgets", 8, 104, Kind::Text},
    {"Label4", "https://doc.qt.io/qt-6/qsystemtrayicon.html", 88, 104, Kind::Link},
    {"Edit1", "Программа распространяется бесплатно.", 44, 128, Kind::Note},
    {"LabelConfigCaption", "Файл настроек:", 8, 153, Kind::Text},
    {"LabelConfigPath", nullptr, 104, 153, Kind::Path},
    {"LabelLogCaption", "Папка журналов:", 8, 169, Kind::Text},
    {"LabelLogPath", nullptr, 104, 169, Kind::Path},
    {"ButtonOpenLog", "Открыть папку журналов", 8, 187, Kind::Button},
};

const QSize DesignSize(298, 153);
constexpr QSize DesignNoteSize(201, 17);
// The box grows no wider than this; longer paths are shortened.
constexpr int WidestBox = 480;
// Room kept between texts of one row, and to the box's edges.
constexpr int Gap = 6;
constexpr int Edge = 8;
// A line edit keeps a margin on each side of its text and room for the cursor.
constexpr int NoteTextRoom = 2 * 2 + 2;

} // namespace

AboutDialog::AboutDialog(const ProgramPaths &paths, QWidget *parent)
    : QDialog(parent), m_paths(paths)
{
    setWindowTitle(QStringLiteral("О программе"));
    QFont font(QStringLiteral("MS Sans Serif"), 8);
    // The usual stand-ins for the design font are wider; narrowed, the texts
    // keep closer to the designed places.
    if (!QFontInfo(font).exactMatch())
        font.setStretch(QFont::SemiCondensed);
    setFont(font);
    setMouseTracking(true);
    buildControls();
    placeControls();
}

void AboutDialog::buildControls()
{
    for (const Item &item : Items) {
        QWidget *control = nullptr;
        if (item.kind == Kind::Note) {
            auto *note = new QLineEdit(QString::fromUtf8(item.text), this);
            note->setReadOnly(true);
            note->setFrame(false);
            QPalette palette = note->palette();
            palette.setColor(QPalette::Base, this->palette().color(QPalette::Window));
            note->setPalette(palette);
            control = note;
        } else if (item.kind == Kind::Button) {
            auto *button = new QPushButton(QString::fromUtf8(item.text), this);
            button->setAutoDefault(false);
            connect(button, &QPushButton::clicked, this, &AboutDialog::openLogFolder);
            control = button;
        } else {
            QString text = QString::fromUtf8(item.text);
            if (item.kind == Kind::Path) {
                text = QDir::toNativeSeparators(qstrcmp(item.name, "LabelConfigPath") == 0
                                                    ? m_paths.configFile
                                                    : LogFolderPath(m_paths.dataFolder));
            }
            auto *label = new QLabel(this);
            // A path is shown as it is, never read as markup.
            label->setTextFormat(Qt::PlainText);
            label->setText(text);
            label->setMouseTracking(true);
            if (item.kind == Kind::Link) {
                label->setCursor(Qt::PointingHandCursor);
                label->installEventFilter(this);
                setHot(label, false);
                m_links << label;
            } else if (item.kind == Kind::Path) {
                // Selectable, so that it can be copied; a press on it does not close the box.
                label->setTextInteractionFlags(Qt::TextSelectableByMouse);
                label->setToolTip(text);
            }
            control = label;
        }
        control->setObjectName(QLatin1String(item.name));
    }
}

// Each text at its designed place unless the font at hand needs more room: a
// column starts right of the widest text before it in any of its rows, a row
// starts below the tallest text of the row above, and the box holds them all.
void AboutDialog::placeControls()
{
    QMap<int, int> columnX; // designed left → left used
    QMap<int, int> rowY;    // designed top → top used
    QMap<int, int> rowHeight;
    auto control = [this](const Item &item) { return findChild<QWidget *>(QLatin1String(item.name)); };
    auto naturalWidth = [&](const Item &item) {
        QWidget *widget = control(item);
        if (item.kind == Kind::Note) {
            const auto *note = static_cast<QLineEdit *>(widget);
            return std::max(DesignNoteSize.width(), note->fontMetrics().horizontalAdvance(note->text()) + NoteTextRoom);
        }
        return widget->sizeHint().width();
    };
    auto naturalHeight = [&](const Item &item) {
        QWidget *widget = control(item);
        if (item.kind == Kind::Note)
            return std::max(DesignNoteSize.height(), widget->fontMetrics().height() + 2);
        return widget->sizeHint().height();
    };

    for (const Item &item : Items) {
        columnX[item.left] = item.left;
        rowHeight[item.top] = std::max(rowHeight.value(item.top), naturalHeight(item));
    }
    for (auto column = columnX.begin(); column != columnX.end(); ++column) {
        for (const Item &item : Items) {
            if (item.left != column.key())
                continue;
            for (const Item &before : Items) {
                if (before.top == item.top && before.left < item.left)
                    column.value() = std::max(column.value(), columnX[before.left] + naturalWidth(before) + Gap);
            }
        }
    }
    int previousTop = 0;
    int previousY = 0;
    int previousHeight = 0;
    for (auto row = rowHeight.cbegin(); row != rowHeight.cend(); ++row) {
        const int designed = previousY + (row.key() - previousTop);
        const int y = row == rowHeight.cbegin() ? row.key() : std::max(designed, previousY + previousHeight + 1);
        rowY[row.key()] = y;
        previousTop = row.key();
        previousY = y;
        previousHeight = row.value();
    }

    int right = DesignSize.width() - Edge;
    int bottom = DesignSize.height() - Edge;
    for (const Item &item : Items) {
        QWidget *widget = control(item);
        const int x = columnX[item.left];
        int width = naturalWidth(item);
        if (item.kind == Kind::Path && x + width > WidestBox - Edge) {
            auto *label = static_cast<QLabel *>(widget);
            width = WidestBox - Edge - x;
            label->setText(label->fontMetrics().elidedText(label->toolTip(), Qt::ElideMiddle, width));
        }
        widget->setGeometry(x, rowY[item.top], width, naturalHeight(item));
        right = std::max(right, widget->geometry().right() + 1);
        bottom = std::max(bottom, widget->geometry().bottom() + 1);
    }
    if (auto *note = findChild<QLineEdit *>(QStringLiteral("Edit1")))
        note->setCursorPosition(0); // the note reads from its first word
    setFixedSize(std::max(DesignSize.width(), right + Edge), std::max(DesignSize.height(), bottom + Edge));
}

bool AboutDialog::openLogFolder()
{
    const QString folder = LogFolderPath(m_paths.dataFolder);
    QString problem;
    if (!MakeLogFolder(m_paths.dataFolder, m_paths.logFolders))
        problem = QStringLiteral("Не удалось создать папку журналов:\n");
    else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        problem = QStringLiteral("Не удалось открыть папку журналов:\n");
    if (problem.isEmpty())
        return true;
    QMessageBox box(QMessageBox::Warning, IncumonApplication::title(), problem + QDir::toNativeSeparators(folder),
                    QMessageBox::Ok, this);
    box.exec();
    return false;
}

bool AboutDialog::isHot(const QLabel *label)
{
    return label->font().underline();
}

void AboutDialog::setHot(QLabel *label, bool hot)
{
    QFont font = label->font();
    font.setUnderline(hot);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, hot ? QColor(Qt::blue) : QColor(Qt::black));
    label->setPalette(palette);
}

void AboutDialog::coolLinks()
{
    for (QLabel *link : std::as_const(m_links))
        setHot(link, false);
}

bool AboutDialog::eventFilter(QObject *watched, QEvent *event)
{
    auto *label = qobject_cast<QLabel *>(watched);
    if (label && m_links.contains(label)) {
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
            setHot(label, true);
            // Labels pass mouse moves on to the box, which would cool the link again.
            return event->type() == QEvent::MouseMove;
        }
        if (event->type() == QEvent::MouseButtonPress)
            return true; // a press on a link must not count as a click on the background
        if (event->type() == QEvent::MouseButtonRelease) {
            // The outcome is not examined: a desktop without a browser just does nothing.
            QDesktopServices::openUrl(QUrl(label->text()));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void AboutDialog::mouseMoveEvent(QMouseEvent *event)
{
    coolLinks();
    QDialog::mouseMoveEvent(event);
}

void AboutDialog::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        close();
    QDialog::mousePressEvent(event);
}
