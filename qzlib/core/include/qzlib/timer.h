#pragma once
// Timer whose handler runs on the main thread; handler errors are swallowed so a failing tick
// never takes the program down.
#include <QObject>
#include <QTimer>
#include <functional>

namespace qz {

class ThreadedTimer : public QObject {
    Q_OBJECT
public:
    explicit ThreadedTimer(QObject* parent = nullptr);
    ~ThreadedTimer() override;
    void setInterval(int ms);
    int interval() const { return interval_; }
    void setEnabled(bool on);
    bool enabled() const { return enabled_; }
    void setAllowZero(bool on) { allowZero_ = on; }
    void setHandler(std::function<void()> handler) { handler_ = std::move(handler); }

private:
    void restart();
    void tick();
    QTimer timer_;
    int interval_ = 1000;
    bool enabled_ = false;
    bool allowZero_ = false;
    bool destroying_ = false;
    std::function<void()> handler_;
};

// Waits that keep the user interface alive.
void WaitMs(int ms);
void WaitUs(double us);

} // namespace qz
