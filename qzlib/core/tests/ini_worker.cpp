// A program of the station that shares the configuration folder given as the first argument:
//   ini_worker DIR write PREFIX COUNT   writes [SHARED] PREFIX0 … PREFIX<COUNT-1> = "v<i>", one write each
//   ini_worker DIR loop PREFIX          the same without end; prints each number once it is on disk
//   ini_worker DIR read SECTION KEY     prints the key's value (a pending UPDATE.INI is applied first)
//   ini_worker DIR log TEXT             logs TEXT into DIR, prints "logged" and waits to be killed
#include <qzlib/fil.h>
#include <qzlib/ini.h>
#include <qzlib/init.h>
#include <qzlib/log.h>

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 4) return 2;
    qz::paths().Configpath = a[1];
    qz::IniReset(qz::JoinPath(a[1], "KALMERON.INI"));
    const QString command = a[2];
    if (command == "read" && a.size() == 5) {
        std::printf("%s\n", qPrintable(qz::IniReadString(a[3], a[4], QString())));
        return 0;
    }
    if (command == "log") {
        qz::paths().CommonAppPath = a[1];
        qz::program().AppIdent = QStringLiteral("WORKER");
        qz::LogText("W", a[3]);
        std::printf("logged\n");
        std::fflush(stdout);
        return app.exec();
    }
    const qint64 count = command == "write" && a.size() == 5 ? a[4].toLongLong() : -1;
    if (command != "loop" && count < 0) return 2;
    for (qint64 i = 0; count < 0 || i < count; ++i) {
        qz::IniWriteString("SHARED", a[3] + QString::number(i), "v" + QString::number(i));
        if (count < 0) {
            std::printf("%lld\n", i);
            std::fflush(stdout);
        }
    }
    return 0;
}
