// burnboard: a read-only board of every strand that shares the database, served over HTTP without a
// window, as a service would run; and the one alert watcher of all strands.
#include <boardserver/boardsite.h>
#include <boardserver/service.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <data/dmhtrb.h>
#include <qzlib/ini.h>
#include <qzlib/init.h>
#include <qzlib/log.h>
#include <unistd.h>

namespace {

constexpr int kDefaultPort = 8519;
constexpr int kRoundMs = 2000;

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
    options.address = QHostAddress(qz::IniReadString("BOARD", "Adresse", "127.0.0.1").trimmed());
    options.port = quint16(qz::IniReadInteger("BOARD", "Port", kDefaultPort));
    if (args.isSet("port")) options.port = quint16(args.value("port").toUInt());
    return options;
}

int g_quitPipe[2] = {-1, -1};

// SIGTERM and SIGINT end the program through its event loop. Installed after the database is attached:
// the embedded engine puts handlers of its own on both that do not end the process.
void QuitOnTermination(QCoreApplication& app) {
    if (::pipe(g_quitPipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_quitPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction sa {};
    sa.sa_handler = [](int) { [[maybe_unused]] const auto n = ::write(g_quitPipe[1], "q", 1); };
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

// A number of minutes or hours, with a decimal comma or point; the default when empty, not a number or
// below zero.
double ReadDecimal(const char* section, const char* key, double fallback) {
    bool ok = false;
    const double value = qz::IniReadString(section, key, "").trimmed().replace(',', '.').toDouble(&ok);
    return ok && value >= 0 ? value : fallback;
}

board::AlertSettings ReadAlertSettings() {
    board::AlertSettings s;
    s.offlineMinutes = ReadDecimal("ALARM", "Offline_Minuten", s.offlineMinutes);
    s.databaseMinutes = ReadDecimal("ALARM", "DB_Minuten", s.databaseMinutes);
    s.dumpMinutes = ReadDecimal("ALARM", "Dump_Minuten", s.dumpMinutes);
    s.reminderHours = ReadDecimal("ALARM", "Erinnerung_Stunden", 0);
    return s;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser args;
    args.setApplicationDescription("Übersicht aller Stränge über HTTP");
    args.addHelpOption();
    args.addOption({"port", "TCP-Port (sonst [BOARD] Port, 8519).", "N"});
    args.process(app);
    // The options are read above; the program's identity (log folder, single instance) is its name alone.
    qz::QZInit(1, argv);

    const board::GateOptions options = ReadGateOptions(args);
    if (options.address.isNull()) {
        Complain(QStringLiteral("[BOARD] Adresse ist keine IP-Adresse"));
        return 1;
    }
    htrb::TDMhtrb dm;
    board::BoardService service(
        {[&dm] { dm.DataModuleCreate(); }, [&dm]() -> htrb::fb::Connection& { return dm.htrbDB(); }},
        ReadAlertSettings(), qz::IniReadString("ALARM", "Befehl", ""));
    service.watchBackups(qz::IniReadString("BACKUP", "Ordner", "/var/lib/htrb/backup"));
    service.model().setStaleMinutes(std::max(0.05, ReadDecimal("BOARD", "Veraltet_Minuten", 5)));
    service.start(kRoundMs);
    QuitOnTermination(app);

    board::HttpGate gate(options);
    board::AddBoardRoutes(gate, service.model());
    if (!gate.start()) {
        Complain(QStringLiteral("Adresse %1 Port %2 nicht verfügbar")
                     .arg(options.address.toString())
                     .arg(options.port));
        return 1;
    }
    Say(QStringLiteral("Übersicht unter http://%1:%2/").arg(options.address.toString()).arg(gate.port()));
    const int code = app.exec();
    // Every alert row is committed when it is written, so nothing is lost without the orderly detach;
    // the embedded engine's detach after a termination signal was seen to spin without end.
    Say(QStringLiteral("beendet"));
    qz::QZShutdown();
    std::_Exit(code);
}
