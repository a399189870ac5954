#pragma once

#include <QObject>

class QSocketNotifier;

namespace lumidrop {

// Turns SIGTERM and SIGINT into a Qt signal on the thread that created it, so the application can
// close its window the ordinary way (settings written, connector stopped) instead of dying mid-way.
// One per process.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    void terminationRequested();

private:
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace lumidrop
