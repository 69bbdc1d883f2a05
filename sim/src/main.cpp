// burnsim: a strand controller on 127.0.0.1 for burnline, the tests and the demo.
#include "sim/controller.h"
#include "sim/server.h"

#include <protocol/starttelegram.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

namespace {

struct Option {
    const char* name;
    const char* description;
    const char* valueName; // null for a switch
    const char* defaultValue;
};

const Option kOptions[] = {
    {"port", "TCP port on 127.0.0.1; 0 picks a free one.", "N", "1209"},
    {"speed", "Simulated seconds per real second (3600: one hour per second).", "F", "1"},
    {"ident", "Strand identifier, shown in the controller version text.", "STRANG", ""},
    {"running-order", "Start holding a running order with this key.", "KEY", "0"},
    {"order-hours", "Total duration of that order.", "H", "1000"},
    {"order-first-hours", "Duration of its first phase.", "H", "24"},
    {"order-first-cycle-min", "Storage cycle of the first phase.", "MIN", "15"},
    {"order-cycle-min", "Storage cycle after the first phase.", "MIN", "60"},
    {"order-elapsed-hours", "Hours the order has already run.", "H", "0"},
    {"order-setpoint", "Case temperature setpoint of the order.", "C", "125"},
    {"order-voltage", "Blocking voltage on both sides.", "V", "1200"},
    {"wall-clock", "Controller clock follows real time instead of simulated time.", nullptr, nullptr},
    {"clock-offset-min", "Controller clock this many minutes off.", "MIN", "0"},
    {"limit-events-every", "A limit event every this many hours of test time (0: none).", "H", "7"},
    {"faults-every", "A fault stops the test every this many hours of test time (0: none).", "H", "0"},
    {"seed", "Seed of the measurement noise.", "N", "1"},
    {"split-answers", "Send every answer in two parts.", nullptr, nullptr},
    {"delay-every", "Hold back every n-th answer (see --delay-ms).", "N", "0"},
    {"delay-ms", "How long a held-back answer waits.", "MS", "7000"},
    {"drop-every", "Drop the connection instead of the n-th answer.", "N", "0"},
    {"garbage-every", "Garbage bytes in front of the n-th answer.", "N", "0"},
    {"unknown", "Answer \"?\" to these command letters.", "LETTERS", ""},
    {"error-answer", "Answer letter L with fault N, e.g. D=5 (repeatable).", "L=N", ""},
    {"bare-acks", "Acknowledge with the bare letter (\"S#\") instead of \"S0#\".", nullptr, nullptr},
    {"lower-case-texts", "Version and record status texts end in a lower-case letter.", nullptr, nullptr},
};

// The order the demo shows as started before: all positions fitted.
htrb::TAuftragskopf runningOrder(const QCommandLineParser& args) {
    htrb::TAuftragskopf o;
    o.AUFTRAGKEY = args.value("running-order").toInt();
    o.REGELMODUS = 0;
    o.T_CASE = args.value("order-setpoint").toDouble();
    o.U_S_POS = o.U_S_NEG = args.value("order-voltage").toDouble();
    o.I_MAX_POS = o.I_MAX_NEG = 5;
    o.I_SUM_MAX_POS = o.I_SUM_MAX_NEG = 40;
    o.U_GATE = -15;
    o.I_GATE_MAX_POS = o.I_GATE_MAX_NEG = 1;
    o.DAUER_GESAMT_STD = args.value("order-hours").toInt();
    o.DAUER_1_STD = args.value("order-first-hours").toInt();
    o.SPEICHERFREQ_1_MIN = args.value("order-first-cycle-min").toInt();
    o.SPEICHERFREQ_GESAMT_MIN = args.value("order-cycle-min").toInt();
    o.RESTLAUFZEIT = o.DAUER_GESAMT_STD;
    o.P.fill(true);
    o.M.fill(true);
    return o;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("burnsim");
    QCommandLineParser args;
    args.setApplicationDescription("Strand controller simulator on 127.0.0.1.");
    args.addHelpOption();
    for (const Option& o : kOptions) {
        if (o.valueName)
            args.addOption({o.name, o.description, o.valueName, o.defaultValue});
        else
            args.addOption({o.name, o.description});
    }
    args.process(app);

    const double speed = args.value("speed").toDouble();
    const bool running = args.value("running-order").toInt() > 0;
    const double elapsedSeconds = running ? args.value("order-elapsed-hours").toDouble() * 3600 : 0;
    sim::ControllerOptions options;
    options.clockRate = args.isSet("wall-clock") && speed > 0 ? 1.0 / speed : 1.0;
    // A running order started in the past: its records carry past time stamps and the clock shows now.
    options.clockStart = QDateTime::currentDateTime().addSecs(
        args.value("clock-offset-min").toLongLong() * 60 - qint64(elapsedSeconds * options.clockRate));
    // The version is the last field of the status answer: it must not end in a lower-case letter, which
    // would announce a follow-up frame.
    options.version = "burnsim 1.0";
    if (args.isSet("ident")) options.version += " (" + args.value("ident") + ")";
    options.limitEventEveryHours = args.value("limit-events-every").toDouble();
    options.faultEveryHours = args.value("faults-every").toDouble();
    options.seed = args.value("seed").toUInt();
    options.bareAcknowledgements = args.isSet("bare-acks");
    options.lowerCaseTextEnds = args.isSet("lower-case-texts");
    sim::Controller controller(options);
    controller.setUnknownCommands(args.value("unknown").toLatin1());
    for (const QString& rule : args.values("error-answer")) {
        const QStringList parts = rule.split('=');
        if (parts.size() == 2 && parts[0].size() == 1)
            controller.setErrorAnswer(parts[0].at(0).toLatin1(), parts[1].toInt());
    }

    if (running) {
        const QByteArray start = protocol::StartTelegram(runningOrder(args), 30);
        controller.handle(QByteArrayView(start).chopped(1));
        controller.advance(elapsedSeconds);
    }

    sim::LinkFaults faults;
    faults.splitAnswers = args.isSet("split-answers");
    faults.delayEvery = args.value("delay-every").toInt();
    faults.delayMs = args.value("delay-ms").toInt();
    faults.dropEvery = args.value("drop-every").toInt();
    faults.garbageEvery = args.value("garbage-every").toInt();

    sim::Server server(controller, speed);
    server.setLinkFaults(faults);
    if (!server.listen(quint16(args.value("port").toUInt()))) {
        std::fprintf(stderr, "burnsim: cannot listen on 127.0.0.1:%s\n", qPrintable(args.value("port")));
        return 1;
    }
    std::printf("PORT %u\n", unsigned(server.port()));
    std::fflush(stdout);
    return app.exec();
}
