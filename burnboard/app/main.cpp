// burnboard: a read-only board of every strand that shares the database, served over HTTP without a
// window, as a service would run.
#include <boardserver/boardsite.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <data/dmhtrb.h>
#include <fb/error.h>
#include <qzlib/ini.h>
#include <qzlib/init.h>
#include <qzlib/log.h>

namespace {

constexpr int kDefaultPort = 8519;
constexpr int kRefreshMs = 2000;

void Say(const QString& text) {
    qz::LogText("I", text);
    std::fprintf(stdout, "burnboard: %s\n", qPrintable(text));
    std::fflush(stdout);
}

void Complain(const QString& text) {
    qz::LogText("E", text);
    std::fprintf(stderr, "burnboard: %s\n", qPrintable(text));
}

board::GateOptions ReadGateOptions(const QCommandLineParser& args) {
    board::GateOptions options;
    const QString address = qz::IniReadString("BOARD", "Adresse", "127.0.0.1").trimmed();
    options.address = QHostAddress(address);
    options.port = quint16(qz::IniReadInteger("BOARD", "Port", kDefaultPort));
    if (args.isSet("port")) options.port = quint16(args.value("port").toUInt());
    return options;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser args;
    args.setApplicationDescription("Übersicht aller Stränge über HTTP");
    args.addHelpOption();
    args.addOption({"port", "TCP-Port (sonst [BOARD] Port, 8519).", "N"});
    args.process(app);
    qz::QZInit(argc, argv);

    const board::GateOptions options = ReadGateOptions(args);
    if (options.address.isNull()) {
        Complain(QStringLiteral("[BOARD] Adresse ist keine IP-Adresse"));
        return 1;
    }
    htrb::TDMhtrb dm;
    bool created = false;
    board::BoardModel model([&dm]() -> htrb::fb::Connection& { return dm.htrbDB(); });
    model.setStaleMinutes(std::max(1, qz::IniReadInteger("BOARD", "Veraltet_Minuten", 5)));

    // The database may be away at start and come and go later: the board keeps serving what it read.
    bool databaseOk = true;
    auto refresh = [&] {
        try {
            if (!created) {
                dm.DataModuleCreate();
                created = true;
            }
            model.refresh();
            if (!databaseOk) Say(QStringLiteral("Datenbank wieder erreichbar"));
            databaseOk = true;
        } catch (const htrb::fb::Error& e) {
            if (databaseOk) Complain(QStringLiteral("Datenbank nicht erreichbar: ") + e.serverText());
            databaseOk = false;
        }
    };
    refresh();
    QTimer refreshTimer;
    QObject::connect(&refreshTimer, &QTimer::timeout, refresh);
    refreshTimer.start(kRefreshMs);

    board::HttpGate gate(options);
    board::AddBoardRoutes(gate, model);
    if (!gate.start()) {
        Complain(QStringLiteral("Adresse %1 Port %2 nicht verfügbar")
                     .arg(options.address.toString())
                     .arg(options.port));
        return 1;
    }
    Say(QStringLiteral("Übersicht unter http://%1:%2/").arg(options.address.toString()).arg(gate.port()));
    return app.exec();
}
