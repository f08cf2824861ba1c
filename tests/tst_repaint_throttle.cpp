#include "ui/repaint_throttle.h"

#include <QElapsedTimer>
#include <QtTest>

#include <memory>

namespace {
class PaintCounter : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

// Asks for a repaint and lets the event loop serve what it can at once.
void askForRepaint(QWidget &window)
{
    window.update();
    QCoreApplication::processEvents();
}
} // namespace

// Repaints asked for by data are held back while nobody uses the program, and
// never lost; input lets them through at once. The checks that depend on
// timing apply only when the test itself ran within the times involved, so a
// busy machine cannot make them fail.
class TestRepaintThrottle : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup() { m_window.reset(); }
    void heldButNeverLost();
    void inputPaintsAtOnce();

private:
    static constexpr qint64 HoldMs = 200;
    static constexpr qint64 InputQuietMs = 400;
    std::unique_ptr<PaintCounter> m_window;
};

// A throttled window on screen, its first paints done and the hold long over.
void TestRepaintThrottle::init()
{
    m_window = std::make_unique<PaintCounter>();
    new RepaintThrottle(m_window.get());
    m_window->resize(200, 100);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_VERIFY(m_window->paints > 0);
    QTest::qWait(2 * HoldMs);
}

void TestRepaintThrottle::heldButNeverLost()
{
    PaintCounter &window = *m_window;

    const int before = window.paints;
    askForRepaint(window); // long after the last paint: served at once
    QCOMPARE(window.paints, before + 1);
    QElapsedTimer clock;
    clock.start();
    askForRepaint(window);
    if (clock.elapsed() < HoldMs)
        QCOMPARE(window.paints, before + 1); // held
    QTRY_COMPARE_WITH_TIMEOUT(window.paints, before + 2, 5000); // and then served
}

void TestRepaintThrottle::inputPaintsAtOnce()
{
    PaintCounter &window = *m_window;

    askForRepaint(window);
    const int before = window.paints;
    QElapsedTimer clock;
    clock.start();
    QTest::mouseMove(&window, QPoint(10, 10));
    askForRepaint(window);
    if (clock.elapsed() < HoldMs)
        QCOMPARE(window.paints, before + 1);
    QTRY_COMPARE_WITH_TIMEOUT(window.paints, before + 1, 5000);
}

QTEST_MAIN(TestRepaintThrottle)
#include "tst_repaint_throttle.moc"
