/*
 * Runs the report mode of the program with no window. It checks the call, starts the library with
 * dialogs and messages routed to stderr, and resolves the criteria set. It then opens the
 * database, reads the order and its records, writes the PDF and prints one result line to stdout.
 * Each failure ends the run with one of the ReportExit codes and a text on stderr. The dialog
 * handler is installed before QZInit, so questions asked during start-up are answered there too.
 * The message sink is removed once the database is closed.
 */
#include "reportcommand.h"

#include "view/chartsettings.h"
#include "view/loader.h"
#include "view/orderreport.h"
#include "view/report/criteria.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <data/dmhtrb.h>
#include <data/shared.h>
#include <qzlib/dialogs.h>
#include <qzlib/init.h>
#include <qzlib/log.h>
#include <qzlib/msg.h>

namespace burnview {
namespace {

// Each text goes through ExpandBreaks before it is printed, and stderr is flushed so the line is
// out even when the process ends right after.
void printError(const QString& text) {
    std::fprintf(stderr, "%s\n", qz::ExpandBreaks(text).toLocal8Bit().constData());
    std::fflush(stderr);
}

// Nobody can answer a dialog here: its text goes to stderr, and whatever would go on without
// the operator's say is declined (a missing configuration file ends the run).
qz::DialogResult answerOnStderr(const qz::DialogRequest& r) {
    // With a caption, caption and text are joined: caption "X" and text "Y" print as "X: Y"; an
    // empty caption prints the text alone.
    printError(r.caption.isEmpty() ? r.text : r.caption + QStringLiteral(": ") + r.text);
    // AbortIgnore is answered Abort, YesNo and Warning are answered No, and every other kind gets
    // Ok, so no question can make the run go on by default.
    switch (r.kind) {
    case qz::DialogKind::AbortIgnore:
        return {qz::DialogAnswer::Abort, {}};
    case qz::DialogKind::YesNo:
    case qz::DialogKind::Warning:
        return {qz::DialogAnswer::No, {}};
    default:
        return {qz::DialogAnswer::Ok, {}};
    }
}

// Messages of the libraries: logged as always, and shown on stderr instead of a window.
class StderrSink : public qz::MessageSink {
public:
    // Errors are logged under "ErrInfo" and also printed; infos and system infos are only logged,
    // so stderr carries errors alone. The int and bool parameters are ignored.
    void showError(const QString& text, int, bool) override {
        qz::LogText(QStringLiteral("ErrInfo"), qz::ExpandBreaks(text));
        printError(text);
    }
    void showInfo(const QString& text, bool, int) override {
        qz::LogText(QStringLiteral("Info"), qz::ExpandBreaks(text));
    }
    void showSysInfo(const QString& text) override {
        qz::LogText(QStringLiteral("SysInfo"), qz::ExpandBreaks(text));
    }
    // Nothing is ever shown, so there is nothing to hide.
    void hide() override {}
};

// Logs the text under "Bericht", prints it and hands the code back, so a caller can write return
// fail(...).
int fail(int code, const QString& text) {
    qz::LogText(QStringLiteral("Bericht"), text);
    printError(text);
    return code;
}

} // namespace

bool ReportRequested(int argc, char** argv) {
    // Only the first argument is looked at: "--bericht" in any other place does not start the
    // report.
    return argc > 1 && std::strcmp(argv[1], "--bericht") == 0;
}

void PrepareReportPlatform() {
    // qputenv overwrites any value already in the environment, and it must run before QApplication
    // is constructed to take effect.
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

namespace {

// The sign-off and criteria options after MESSNR and DATEI.pdf; false for anything else.
bool readOptions(const QStringList& options, htrb::view::ReportExtras& extras, QString& criteria) {
    // Options come in name/value pairs, so an odd count means a name without a value. Example:
    // {"--kriterien", "audit"} sets criteria to "audit"; {"--kriterien", " "} fails because the
    // trimmed value is empty; an unknown name fails; a name given twice keeps its last value.
    if (options.size() % 2 != 0) return false;
    for (int i = 0; i < options.size(); i += 2) {
        const QString value = options[i + 1].trimmed();
        if (value.isEmpty()) return false;
        if (options[i] == QLatin1String("--erstellt-von"))
            extras.createdBy = value;
        else if (options[i] == QLatin1String("--freigegeben-von"))
            extras.approvedBy = value;
        else if (options[i] == QLatin1String("--kriterien"))
            criteria = value;
        else
            return false;
    }
    return true;
}

} // namespace

int RunReportCommand(int argc, char** argv) {
    // The arguments are read from QCoreApplication as decoded strings rather than from argv: [1]
    // is "--bericht", [2] the order number, [3] the PDF path, and from [4] on the options.
    const QStringList args = QCoreApplication::arguments();
    htrb::view::ReportExtras extras;
    QString criteria;
    if (args.size() < 4 || args[2].trimmed().isEmpty() || args[3].trimmed().isEmpty() ||
        !readOptions(args.mid(4), extras, criteria)) {
        printError(QStringLiteral("Aufruf: burnview --bericht MESSNR DATEI.pdf [--erstellt-von NAME] "
                                  "[--freigegeben-von NAME] [--kriterien KRITERIENSATZ]"));
        return BadCall;
    }
    const QString messnr = args[2], path = args[3];
    qz::SetDialogHandler(answerOnStderr);
    qz::QZInit(argc, argv); // ends the process with StartFailed when the start-up fails
    StderrSink sink;
    qz::SetMessageSink(&sink);
    htrb::LoadSharedLists();

    // An unknown criteria set is a wrong call: nothing is read or written.
    QString criteriaError;
    // The criteria set is resolved before the database is opened, so an unknown set ends the run
    // with BadCall having read and written nothing.
    extras.criteria = htrb::view::report::LoadCriteriaCatalog().find(criteria, &criteriaError);
    if (!extras.criteria) return fail(BadCall, QStringLiteral("Fehler: ") + criteriaError);

    htrb::TDMhtrb dm;
    try {
        dm.DataModuleCreate();
    } catch (const htrb::fb::Error& e) {
        return fail(NoDatabase, QStringLiteral("Fehler: Datenbank nicht erreichbar: %1").arg(e.serverText()));
    }
    htrb::TAuftragskopf order;
    // NotFound maps to NoOrder; any other status that is not ok maps to NoDatabase with the read
    // error's text.
    const htrb::DbResult found = dm.FindOrderByNumber(messnr, order);
    if (found.status == htrb::DbStatus::NotFound)
        return fail(NoOrder, QStringLiteral("Fehler: Mess-Nr. %1 nicht gefunden").arg(messnr));
    if (!found.ok())
        return fail(NoDatabase,
                    QStringLiteral("Fehler beim Lesen von Mess-Nr. %1: %2").arg(messnr, found.error));
    std::unique_ptr<htrb::view::RecordTable> records;
    try {
        // LoadOrderRecords reports database errors by throwing fb::Error, which becomes NoDatabase
        // here like a failing open.
        records = htrb::view::LoadOrderRecords(dm.htrbDB(), order.AUFTRAGKEY);
    } catch (const htrb::fb::Error& e) {
        return fail(NoDatabase,
                    QStringLiteral("Fehler beim Lesen von Mess-Nr. %1: %2").arg(messnr, e.serverText()));
    }
    htrb::view::ChartSettings settings;
    htrb::view::LoadChartSettings(settings);
    htrb::view::report::OrderEvaluation e;
    extras.trail = htrb::view::ReportTrail(dm.htrbDB(), order.AUFTRAGKEY);
    // An empty returned string means the PDF was written, and e then holds the record count and
    // the verdicts. The database is closed and the sink unset before the result is checked, so
    // both happen on either outcome and the sink is no longer set when the local one goes out of
    // scope.
    const QString error = htrb::view::WriteOrderReport(path, order, *records, settings, &e, extras);
    dm.Close();
    qz::SetMessageSink(nullptr);
    if (!error.isEmpty()) return fail(NotWritten, QStringLiteral("Fehler: ") + error);
    using htrb::view::report::Verdict;
    // An example of the result line: "Bericht Mess-Nr. N: x.pdf (38 Sätze; 5 bestanden, 3 nicht
    // bestanden, 1 nicht belegt)".
    const QString done =
        QStringLiteral("Bericht Mess-Nr. %1: %2 (%3 Sätze; %4 bestanden, %5 nicht bestanden, "
                       "%6 nicht belegt)")
            .arg(messnr, path)
            .arg(e.records)
            .arg(e.count(Verdict::Passed))
            .arg(e.count(Verdict::Failed))
            .arg(e.count(Verdict::NotOccupied));
    qz::LogText(QStringLiteral("Bericht"), done);
    // Only this success line goes to stdout; every failure leaves stdout empty.
    std::printf("%s\n", done.toLocal8Bit().constData());
    return Written;
}

} // namespace burnview
