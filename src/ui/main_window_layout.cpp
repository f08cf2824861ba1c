/*
 * Places the main window's controls from a fixed table of design rectangles and anchor edges, one
 * set for the wide layout and one for the tall one. The constructor looks up each table name among
 * the area's direct children, records what it finds and sets its design rectangle. It then watches
 * the area for resizes, and each resize recomputes every recorded control's geometry from its
 * design place, the design size and the area's current size. The static helpers read the same
 * table and sizes, so other code can ask for a place or size without building a layout.
 */
#include "main_window_layout.h"

#include <QEvent>
#include <QWidget>

namespace {
// Subtracted from outer window heights to get the client area that the table's coordinates refer
// to.
constexpr int StatusBarHeight = 19;
constexpr int MenuAndFrameHeight = 47 - 8; // outer less client height, less the frame below

// One control: its name, then its rectangle and anchor edges in the wide layout and in the tall
// layout.
struct Row
{
    const char *name;
    QRect wide;
    unsigned wideAnchors;
    QRect tall;
    unsigned tallAnchors;
};

// Short names for the anchor flags, so the rows below fit on one line each.
constexpr unsigned L = AnchorLeft, T = AnchorTop, R = AnchorRight, B = AnchorBottom;

// Labels size themselves to their text, so their widths here are what the
// text needs with this platform's fonts ("00:00:00" takes about 50 pixels, not
// 42); a right-anchored label keeps its right edge. The record line under the
// history bar stretches with the window so a whole line is readable.
const Row rows[] = {
    {"GraphM1", {8, 8, 828, 155}, L | T | R | B, {8, 36, 570, 318}, L | T | R | B},
    {"ScrollBarGainY", {843, 8, 17, 161}, T | R | B, {585, 36, 17, 318}, T | R | B},
    {"ScrollBarPosY", {865, 8, 17, 161}, T | R | B, {605, 36, 17, 318}, T | R | B},
    {"ScrollBarAllGraf", {8, 171, 828, 17}, L | R | B, {8, 363, 570, 17}, L | R | B},
    {"LabelBeginPoint", {8, 191, 56, 15}, L | B, {8, 383, 56, 15}, L | B},
    {"ScrollBarXScale", {132, 195, 564, 17}, L | R | B, {132, 387, 306, 17}, L | R | B},
    {"LabelEndPoint", {781, 191, 56, 15}, R | B, {523, 383, 56, 15}, R | B},
    {"Label1", {700, 197, 80, 15}, R | B, {360, 13, 80, 15}, L | T},
    {"SpBtnDetails", {844, 197, 37, 25}, R | B, {562, 5, 61, 25}, T | R},
    {"LbCurrentStr", {8, 224, 874, 15}, L | R | B, {8, 416, 616, 15}, L | R | B},
    {"Memo1", {8, 246, 511, 149}, L | R | B, {8, 438, 433, 222}, L | R | B},
    {"GroupBox1", {526, 248, 97, 73}, R | B, {452, 432, 97, 73}, R | B},
    {"GroupBox2", {526, 322, 97, 73}, R | B, {452, 502, 97, 73}, R | B},
    {"GroupBox3", {710, 322, 97, 73}, R | B, {452, 588, 97, 73}, R | B},
    {"Panel1", {631, 253, 65, 68}, R | B, {557, 437, 65, 68}, R | B},
    {"Panel2", {631, 327, 65, 68}, R | B, {557, 515, 65, 68}, R | B},
    {"Panel3", {815, 327, 65, 68}, R | B, {557, 593, 65, 68}, R | B},
    {"SpBtnOpenCom", {712, 253, 65, 25}, R | B, {8, 5, 65, 25}, L | T},
    {"ComLed1", {784, 253, 25, 25}, R | B, {80, 5, 25, 25}, L | T},
    {"SpBtnSettingCom", {808, 255, 23, 22}, R | B, {112, 7, 23, 22}, L | T},
    {"Panel4", {712, 284, 149, 29}, R | B, {200, 4, 149, 29}, L | T},
    {"Button1", {738, 5, 75, 25}, T | R, {480, 5, 75, 25}, T | R},
};
} // namespace

MainWindowLayout::MainWindowLayout(QWidget *area, Layout layout)
    : QObject(area)
    , m_area(area)
    , m_designSize(designSize(layout))
{
    for (const Row &row : rows) {
        // Only direct children match, so a control nested inside another widget is not placed even
        // if its name is in the table.
        auto *control = area->findChild<QWidget *>(QLatin1String(row.name), Qt::FindDirectChildrenOnly);
        // A name the area does not have is skipped, so one table can serve areas that lack some of
        // its controls.
        if (!control)
            continue;
        const Place place = placeOf(layout, QLatin1String(row.name));
        m_placed.append({control, place});
        // The first placement uses the design rectangle as it is; anchoring to the real size
        // starts with the first resize event.
        control->setGeometry(place.rect);
    }
    area->installEventFilter(this);
}

QSize MainWindowLayout::designSize(Layout layout)
{
    // Wide example: 890 by 426 - 19 = 407; tall: 632 by 692 - 19 = 673.
    return layout == Layout::Wide ? QSize(890, 426 - StatusBarHeight) : QSize(632, 692 - StatusBarHeight);
}

QSize MainWindowLayout::minimumSize(Layout layout)
{
    const int outerHeight = layout == Layout::Wide ? 400 : 557;
    // Wide example: width 557 - 8 = 549, height 400 - 39 - 8 - 19 = 334; tall gives 549 by 491.
    return QSize(557 - 8, outerHeight - MenuAndFrameHeight - 8 - StatusBarHeight);
}

MainWindowLayout::Place MainWindowLayout::placeOf(Layout layout, const QString &name)
{
    // Linear search in table order; the first row with the name wins.
    for (const Row &row : rows) {
        if (name == QLatin1String(row.name))
            return layout == Layout::Wide ? Place{row.wide, row.wideAnchors} : Place{row.tall, row.tallAnchors};
    }
    // A default Place: an empty rectangle with the default anchors.
    return {};
}

void MainWindowLayout::apply()
{
    const QSize actual = m_area->size();
    for (const Placed &p : std::as_const(m_placed)) {
        // The QPointer turns null when a control is destroyed after construction, so a deleted
        // control is skipped rather than touched.
        if (p.control)
            p.control->setGeometry(AnchoredGeometry(p.place.rect, p.place.anchors, m_designSize, actual));
    }
}

bool MainWindowLayout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_area && event->type() == QEvent::Resize)
        apply();
    // The event is never consumed: the area still gets its resize after the controls are moved.
    return QObject::eventFilter(watched, event);
}
