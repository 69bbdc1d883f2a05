/*
 * Checks that WaitMs and WaitUs keep the event loop running and wait at least as long as asked,
 * and that ThreadedTimer runs its handler only while enabled with a positive interval, catching
 * the handler's exceptions.
 */
#include <qzlib/timer.h>

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace qz;

TEST(Wait, ProcessesEventsWhileWaiting) {
    bool fired = false;
    QTimer::singleShot(10, [&] { fired = true; });
    QElapsedTimer clock;
    clock.start();
    WaitMs(60);
    EXPECT_GE(clock.elapsed(), 60);
    EXPECT_TRUE(fired);
    clock.restart();
    WaitMs(0);
    WaitUs(500);
    EXPECT_GE(clock.nsecsElapsed(), 500'000);
}

TEST(ThreadedTimer, TicksOnlyWhileEnabledAndSwallowsErrors) {
    ThreadedTimer timer;
    int ticks = 0;
    timer.setInterval(5);
    timer.setHandler([&] {
        ++ticks;
        throw std::runtime_error("handler failed");
    });
    // The handler throws on every tick; that it keeps ticking shows ThreadedTimer catches the
    // exception.
    WaitMs(30);
    EXPECT_EQ(ticks, 0) << "a timer that was never enabled does not tick";
    timer.setEnabled(true);
    WaitMs(40);
    EXPECT_GT(ticks, 1) << "errors in the handler do not stop the timer";
    timer.setEnabled(false);
    const int stopped = ticks;
    WaitMs(30);
    EXPECT_EQ(ticks, stopped);
    timer.setInterval(0);
    timer.setEnabled(true);
    WaitMs(20);
    EXPECT_EQ(ticks, stopped) << "a zero interval runs only when allowed";
}
