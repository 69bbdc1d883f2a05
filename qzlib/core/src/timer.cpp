/*
 * Wraps a QTimer owned by the ThreadedTimer and calls a handler on each timeout. It also provides
 * blocking waits that keep the Qt event loop running. tick skips the handler while the timer is
 * disabled, has no handler or is being destroyed.
 */
#include "qzlib/timer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <chrono>
#include <thread>

namespace qz {

ThreadedTimer::ThreadedTimer(QObject* parent) : QObject(parent) {
    timer_.setParent(this);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &ThreadedTimer::tick);
}

ThreadedTimer::~ThreadedTimer() {
    // Set before stopping, so a timeout that is already queued does not reach the handler during
    // destruction.
    destroying_ = true;
    timer_.stop();
}

void ThreadedTimer::setInterval(int ms) {
    interval_ = ms;
    if (enabled_) restart();
}

void ThreadedTimer::setEnabled(bool on) {
    enabled_ = on;
    if (on)
        restart();
    else
        timer_.stop();
}

void ThreadedTimer::restart() {
    timer_.stop();
    // A zero interval starts the timer only when allowZero_ is set; otherwise the timer stays
    // stopped although enabled_ is true.
    if (interval_ > 0 || allowZero_) timer_.start(interval_);
}

void ThreadedTimer::tick() {
    if (!enabled_ || !handler_ || destroying_) return;
    try {
        // Exceptions from the handler are swallowed, so one failing tick leaves the timer running.
        handler_();
    } catch (...) {
        // a failing handler must not end the program
    }
}

void WaitUs(double us) {
    if (us <= 0) return;
    using Clock = std::chrono::steady_clock;
    // The deadline is on the steady clock, so changes to the wall clock do not shorten or stretch
    // the wait.
    const auto deadline = Clock::now() + std::chrono::nanoseconds(static_cast<long long>(us * 1000.0));
    auto* app = QCoreApplication::instance();
    while (Clock::now() < deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (!app) {
            std::this_thread::sleep_until(deadline);
            break;
        }
        // While at least 2 ms remain, a nested event loop sleeps until about 1 ms before the
        // deadline, and the rest spins on processEvents; for 5000 us the loop runs about 4 ms
        // first.
        if (left >= 2) {
            // Sleep in the event loop so socket and timer events are handled while we wait.
            QEventLoop loop;
            QTimer::singleShot(std::chrono::milliseconds(left - 1), Qt::PreciseTimer, &loop,
                               &QEventLoop::quit);
            loop.exec();
        } else {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    }
}

void WaitMs(int ms) {
    if (ms <= 0) return;
    // Clamped to 65535 ms.
    WaitUs(double(std::min(ms, 65535)) * 1000.0);
}

} // namespace qz
