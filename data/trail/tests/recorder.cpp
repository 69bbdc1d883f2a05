// Records run commands through the trail queue, says so and waits to be killed:
// htrb_trail_recorder <spool file> <database> <password> <count>
#include "trail/queue.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) return 2;
    htrb::fb::ConnectParams params;
    params.database = args[2];
    params.password = args[3];
    htrb::trail::Queue queue(args[1], params, std::chrono::milliseconds(100));
    for (int i = 1; i <= args[4].toInt(); ++i)
        queue.record(htrb::trail::MakeEntry(htrb::trail::Kind::Command, QStringLiteral("Stopp %1").arg(i),
                                            QStringLiteral("M1")));
    std::puts("recorded");
    std::fflush(stdout);
    for (;;)
        QThread::sleep(60);
}
