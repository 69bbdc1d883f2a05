// LogText from four threads against a bare lock-and-append of the same strings: the log's callers
// must never wait for the disk, so the two should be close.
#include <htrbtest/site.h>
#include <qzlib/log.h>

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>

namespace {
constexpr int kThreads = 4;
constexpr int kLinesPerThread = 50000;

QStringList makeTexts() {
    QStringList texts;
    for (int i = 0; i < kLinesPerThread; ++i)
        texts << QString("S;Z;%1;STRANG1;status answer %2").arg(i).arg(i * 31);
    return texts;
}

// Threads are created before the clock starts, so the time runs from the first start to the last
// finished wait.
double timeThreads(const std::function<void(int)>& work) {
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(QThread::create([&work, t] { work(t); }));
    const auto start = std::chrono::steady_clock::now();
    for (auto& th : threads)
        th->start();
    for (auto& th : threads)
        th->wait();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    htrbtest::TestSite site("BENCHLOG");
    site.start();
    const QStringList texts = makeTexts();
    // One line is logged before any timing.
    qz::LogText("B", "open");

    const double ours = timeThreads([&](int t) {
        for (const QString& s : texts)
            qz::LogText("T" + QString::number(t), s);
    });

    // The baseline only locks and queues each pair, with no formatting and no disk.
    QMutex lock;
    std::deque<std::pair<QString, QString>> queue;
    const double bare = timeThreads([&](int t) {
        const QString cat = "T" + QString::number(t);
        for (const QString& s : texts) {
            QMutexLocker l(&lock);
            queue.emplace_back(cat, s);
        }
    });

    const auto flushStart = std::chrono::steady_clock::now();
    // Timed apart on the main thread: the flush that writes all queued lines.
    qz::LogFile()->Flush();
    const double flush = std::chrono::duration<double>(std::chrono::steady_clock::now() - flushStart).count();
    qz::CloseLog();

    std::printf("LogText 4 threads x %d: ours %.4f s, bare lock-and-append %.4f s, ratio %.2f\n",
                kLinesPerThread, ours, bare, ours / bare);
    std::printf("(LogText: %.0f calls/s; bare: %.0f calls/s)\n", kThreads * kLinesPerThread / ours,
                kThreads * kLinesPerThread / bare);
    std::printf("(one flush of %d queued lines took %.3f s on the main thread)\n", kThreads * kLinesPerThread,
                flush);
    return 0;
}
