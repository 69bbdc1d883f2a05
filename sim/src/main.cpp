// burnsim: a strand controller on 127.0.0.1 for burnline, the tests and the demo.
#include "sim/controller.h"
#include "sim/server.h"

#include <protocol/starttelegram.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>

namespace {

// Everything the command line sets.
struct Settings {
    // Simulated seconds per real second, handed to the Server; main also derives clockRate and
    // steadyRecordTimes from it, so at 1 simulated and real time run together.
    double speed = 1;
    // The port asked for; with 0 the system picks one, and main prints the port actually bound as
    // "PORT n".
    quint16 port = 1209;
    QString ident;
    sim::ControllerOptions controller;
    sim::LinkFaults faults;
    // Minutes added to the controller clock at start; a negative value puts it behind real time.
    double clockOffsetMin = 0;
    // Letters handed to Controller::setUnknownCommands as Latin-1 bytes.
    QByteArray unknownCommands;
    // Each "L=N" text as given; main parses them once the controller exists and drops any that do
    // not have that form.
    QStringList errorAnswers;
    // Set only by the switch; main then makes clockRate 1/speed.
    bool wallClock = false;
    htrb::TAuftragskopf order; // held as running when its key is above 0
    // Read only when the order key is above 0; otherwise the controller clock is not moved back.
    double orderElapsedHours = 0;
    QString recordLog;       // every record created, one answer frame a line
    bool stateLines = false; // a line on stdout whenever the order state or the record counts change
};

// One command-line option: its help and what it sets. A switch (no value name) is applied only when
// given; an option with a value is applied with its default too.
struct Option {
    const char* name;
    const char* description;
    const char* valueName; // null for a switch
    const char* defaultValue;
    // Writes the parsed text into Settings; null for error-answer, whose repeated values parse
    // collects with values() instead.
    void (*apply)(Settings& s, const QString& value);
};

// QString::toInt yields 0 for text that is not a number, so a mistyped value silently becomes 0
// rather than an error.
int toInt(const QString& v) {
    return v.toInt();
}
double toDouble(const QString& v) {
    return v.toDouble();
}

// One table both registers the options with the parser and applies them, in this order. A value
// option's default text is applied like a given value, so these defaults override the member
// initializers of Settings and ControllerOptions.
const Option kOptions[] = {
    {"port", "TCP port on 127.0.0.1; 0 picks a free one.", "N", "1209",
     [](Settings& s, const QString& v) { s.port = quint16(v.toUInt()); }},
    {"speed", "Simulated seconds per real second (3600: one hour per second).", "F", "1",
     [](Settings& s, const QString& v) { s.speed = toDouble(v); }},
    {"ident", "Strand identifier, shown in the controller version text.", "STRANG", "",
     [](Settings& s, const QString& v) { s.ident = v; }},
    {"running-order", "Start holding a running order with this key.", "KEY", "0",
     [](Settings& s, const QString& v) { s.order.AUFTRAGKEY = toInt(v); }},
    {"order-hours", "Total duration of that order.", "H", "1000",
     [](Settings& s, const QString& v) { s.order.DAUER_GESAMT_STD = toInt(v); }},
    {"order-first-hours", "Duration of its first phase.", "H", "24",
     [](Settings& s, const QString& v) { s.order.DAUER_1_STD = toInt(v); }},
    {"order-first-cycle-min", "Storage cycle of the first phase.", "MIN", "15",
     [](Settings& s, const QString& v) { s.order.SPEICHERFREQ_1_MIN = toInt(v); }},
    {"order-cycle-min", "Storage cycle after the first phase.", "MIN", "60",
     [](Settings& s, const QString& v) { s.order.SPEICHERFREQ_GESAMT_MIN = toInt(v); }},
    {"order-elapsed-hours", "Hours the order has already run.", "H", "0",
     [](Settings& s, const QString& v) { s.orderElapsedHours = toDouble(v); }},
    {"order-setpoint", "Case temperature setpoint of the order.", "C", "125",
     [](Settings& s, const QString& v) { s.order.T_CASE = toDouble(v); }},
    {"order-voltage", "Blocking voltage on both sides.", "V", "1200",
     [](Settings& s, const QString& v) { s.order.U_S_POS = s.order.U_S_NEG = toDouble(v); }},
    {"wall-clock", "Controller clock follows real time instead of simulated time.", nullptr, nullptr,
     [](Settings& s, const QString&) { s.wallClock = true; }},
    {"clock-offset-min", "Controller clock this many minutes off.", "MIN", "0",
     [](Settings& s, const QString& v) { s.clockOffsetMin = toDouble(v); }},
    {"limit-events-every", "A limit event every this many hours of test time (0: none).", "H", "7",
     [](Settings& s, const QString& v) { s.controller.limitEventEveryHours = toDouble(v); }},
    {"switch-off-on-limit", "A limit event switches its position off until the next order.", nullptr, nullptr,
     [](Settings& s, const QString&) { s.controller.switchOffOnLimit = true; }},
    {"faults-every", "A fault stops the test every this many hours of test time (0: none).", "H", "0",
     [](Settings& s, const QString& v) { s.controller.faultEveryHours = toDouble(v); }},
    {"resume-after-fault-min",
     "After a fault the test goes on by itself this many minutes later (0: it waits "
     "for \"F;\").",
     "MIN", "0", [](Settings& s, const QString& v) { s.controller.resumeAfterFaultMinutes = toDouble(v); }},
    {"seed", "Seed of the measurement noise.", "N", "1",
     [](Settings& s, const QString& v) { s.controller.seed = v.toUInt(); }},
    {"keep-records",
     "Keep a fetched record until the program speaks again; one whose answer was lost with "
     "the connection is handed out again.",
     nullptr, nullptr, [](Settings& s, const QString&) { s.controller.keepRecordsUntilAcknowledged = true; }},
    {"split-answers", "Send every answer in two parts.", nullptr, nullptr,
     [](Settings& s, const QString&) { s.faults.splitAnswers = true; }},
    {"delay-every", "Hold back every n-th answer (see --delay-ms).", "N", "0",
     [](Settings& s, const QString& v) { s.faults.delayEvery = toInt(v); }},
    {"delay-ms", "How long a held-back answer waits.", "MS", "7000",
     [](Settings& s, const QString& v) { s.faults.delayMs = toInt(v); }},
    {"drop-every", "Drop the connection instead of the n-th answer.", "N", "0",
     [](Settings& s, const QString& v) { s.faults.dropEvery = toInt(v); }},
    {"garbage-every", "Garbage bytes in front of the n-th answer.", "N", "0",
     [](Settings& s, const QString& v) { s.faults.garbageEvery = toInt(v); }},
    {"late-status-before-record",
     "Hold back the next n status answers that a record request follows until that request "
     "comes, then send each in front of the record answer.",
     "N", "0", [](Settings& s, const QString& v) { s.faults.lateStatusBeforeRecord = toInt(v); }},
    {"unknown", "Answer \"?\" to these command letters.", "LETTERS", "",
     [](Settings& s, const QString& v) { s.unknownCommands = v.toLatin1(); }},
    {"error-answer", "Answer letter L with fault N, e.g. D=5 (repeatable).", "L=N", "", nullptr},
    {"record-log", "Append every record the controller creates to this file (one answer frame a line).",
     "FILE", "", [](Settings& s, const QString& v) { s.recordLog = v; }},
    {"state-lines", "Print \"STATE key=K state=S last=N undelivered=U\" whenever one of them changes.",
     nullptr, nullptr, [](Settings& s, const QString&) { s.stateLines = true; }},
    {"bare-acks", "Acknowledge with the bare letter (\"S#\") instead of \"S0#\".", nullptr, nullptr,
     [](Settings& s, const QString&) { s.controller.bareAcknowledgements = true; }},
    {"lower-case-texts", "Version and record status texts end in a lower-case letter.", nullptr, nullptr,
     [](Settings& s, const QString&) { s.controller.lowerCaseTextEnds = true; }},
};

// Builds Settings from the command line alone; main derives everything else from them.
Settings parse(const QCoreApplication& app) {
    QCommandLineParser args;
    args.setApplicationDescription("Strand controller simulator on 127.0.0.1.");
    args.addHelpOption();
    for (const Option& o : kOptions) {
        // valueName decides the kind: with it the parser expects a value and knows its default,
        // without it the option is a flag.
        if (o.valueName)
            args.addOption({o.name, o.description, o.valueName, o.defaultValue});
        else
            args.addOption({o.name, o.description});
    }
    // process() answers --help and rejects unknown options or missing values by ending the
    // program, so nothing below runs in those cases.
    args.process(app);
    Settings s;
    for (const Option& o : kOptions)
        if (o.apply && (o.valueName || args.isSet(o.name))) o.apply(s, args.value(o.name));
    // values() returns every occurrence, so "--error-answer D=5 --error-answer Z=3" yields two
    // rules.
    s.errorAnswers = args.values("error-answer");
    return s;
}

// The order the demo shows as started before: all positions fitted.
void completeRunningOrder(htrb::TAuftragskopf& o) {
    // Sets the order fields the command line leaves alone. RESTLAUFZEIT starts at the full
    // DAUER_GESAMT_STD; hours already run are not subtracted here but simulated afterwards by
    // advancing the controller.
    o.REGELMODUS = 0;
    o.I_MAX_POS = o.I_MAX_NEG = 5;
    o.I_SUM_MAX_POS = o.I_SUM_MAX_NEG = 40;
    o.U_GATE = -15;
    o.I_GATE_MAX_POS = o.I_GATE_MAX_NEG = 1;
    o.RESTLAUFZEIT = o.DAUER_GESAMT_STD;
    o.P.fill(true);
    o.M.fill(true);
}

} // namespace

// The order of steps matters: controller options are derived before the Controller exists, the
// record log and state lines are hooked up before a running order starts so they see its first
// records, and the Server is built only after that order has been advanced.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("burnsim");
    Settings settings = parse(app);

    // --running-order defaults to 0, so no order runs unless a positive key is given.
    const bool running = settings.order.AUFTRAGKEY > 0;
    const double elapsedSeconds = running ? settings.orderElapsedHours * 3600 : 0;
    sim::ControllerOptions& options = settings.controller;
    // With --wall-clock the clock moves 1/speed of each simulated second; at speed 3600 that is
    // one clock second per simulated hour, which is real time. A speed of 0 or below keeps the
    // rate at 1 and avoids dividing by it.
    options.clockRate = settings.wallClock && settings.speed > 0 ? 1.0 / settings.speed : 1.0;
    // A sped-up clock is set back to the program's time again and again; its records must not follow.
    options.steadyRecordTimes = settings.speed > 1;
    // A running order started in the past: its records carry past time stamps and the clock shows now.
    options.clockStart = QDateTime::currentDateTime().addSecs(qint64(settings.clockOffsetMin * 60) -
                                                              qint64(elapsedSeconds * options.clockRate));
    // The version is the last field of the status answer: it must not end in a lower-case letter, which
    // would announce a follow-up frame.
    options.version = "burnsim 1.0";
    // The ident is appended in brackets, so the closing ")" keeps the text from ending in a
    // lower-case letter even when the ident does.
    if (!settings.ident.isEmpty()) options.version += " (" + settings.ident + ")";
    sim::Controller controller(options);
    controller.setUnknownCommands(settings.unknownCommands);
    // Each rule is split at "=": "D=5" gives letter D and fault 5, while "DD=5" or "D=5=1" are
    // skipped; a fault that is not a number becomes 0.
    for (const QString& rule : settings.errorAnswers) {
        const QStringList parts = rule.split('=');
        if (parts.size() == 2 && parts[0].size() == 1)
            controller.setErrorAnswer(parts[0].at(0).toLatin1(), parts[1].toInt());
    }

    // Lives in main's scope because the observer holds a reference to it for the whole event loop;
    // with an empty name it stays unopened and no observer is set.
    QFile recordLog(settings.recordLog);
    if (!settings.recordLog.isEmpty()) {
        // Append keeps the lines of earlier runs in the same file.
        if (!recordLog.open(QIODevice::WriteOnly | QIODevice::Append)) {
            std::fprintf(stderr, "burnsim: cannot write %s\n", qPrintable(settings.recordLog));
            return 1;
        }
        controller.setRecordObserver([&recordLog](const protocol::RecordAnswer& r) {
            QByteArray frame = protocol::EncodeRecordAnswer(r);
            frame.chop(1); // "#"
            recordLog.write(frame + '\n');
            // Flushed per record so a process reading the file sees each line while the simulator
            // runs.
            recordLog.flush();
        });
    }
    // Polls every 200 ms instead of being told of changes; lastState holds the last line printed.
    QTimer stateTimer;
    QByteArray lastState;
    if (settings.stateLines) {
        QObject::connect(&stateTimer, &QTimer::timeout, [&] {
            const QByteArray state = QStringLiteral("STATE key=%1 state=%2 last=%3 undelivered=%4\n")
                                         .arg(controller.orderKey())
                                         .arg(htrb::OrderStatusCode(controller.orderState()))
                                         .arg(controller.lastRecordNumber())
                                         .arg(controller.undeliveredRecords())
                                         .toLatin1();
            // The first poll always prints, as lastState starts with no line.
            if (state == lastState) return;
            lastState = state;
            std::fputs(state.constData(), stdout);
            // Flushed so a parent reading stdout through a pipe gets each line at once.
            std::fflush(stdout);
        });
        stateTimer.start(200);
    }

    // After the record log is open, so the running order's first records are in it too.
    if (running) {
        completeRunningOrder(settings.order);
        // StartTelegram ends its telegram with ';', while handle takes it without, as the Server
        // cuts telegrams at ';', so chopped(1) removes it. The answer is not used.
        const QByteArray start = protocol::StartTelegram(settings.order, 30);
        controller.handle(QByteArrayView(start).chopped(1));
        // Runs the order's elapsed hours at once so its past records exist; with clockStart moved
        // back by the same span, the clock ends near now plus the offset. Example:
        // --order-elapsed-hours 2 at speed 1 puts clockStart 7200 s back and advances 7200 s.
        controller.advance(elapsedSeconds);
    }

    // The Server notes controller.simulatedSeconds() when built, so the hours just advanced count
    // as passed and are not replayed.
    sim::Server server(controller, settings.speed);
    server.setLinkFaults(settings.faults);
    if (!server.listen(settings.port)) {
        std::fprintf(stderr, "burnsim: cannot listen on 127.0.0.1:%u\n", unsigned(settings.port));
        return 1;
    }
    // server.port() reports the bound port, which is the one to use when 0 was asked; flushed so a
    // launching process can read it at once.
    std::printf("PORT %u\n", unsigned(server.port()));
    std::fflush(stdout);
    return app.exec();
}
