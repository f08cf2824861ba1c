#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGHUP (logout, shutdown, `kill`) into a Qt signal on the
// user-interface thread, so the program can write what is pending and end in
// order instead of dying with unsaved statistics.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void terminationRequested();

private:
    QSocketNotifier *m_notifier = nullptr;
};
