/*
 * Ties one strand together. It owns the controller link, the record keeper, the run control, the
 * setpoints and the schedule, and the constructor wires their signals. Every change is turned into
 * the board the view shows. create must run first: it takes the strand id, claims a per-machine
 * lock, loads settings and setpoints, sets the link timing and opens the link; activate then
 * starts the supervision timer. Status answers update the controller state, then the records, then
 * the setpoints, then run control, and refresh rebuilds the board from that state. A start/stop
 * timer drives the schedule and writes the state code file.
 */
#include "strand/strand.h"

#include <protocol/fields.h>
#include <protocol/status.h>
#include <qzlib/cp1252.h>
#include <qzlib/ini.h>
#include <qzlib/init.h>
#include <qzlib/log.h>
#include <qzlib/msg.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cmath>

namespace burnline {

namespace {
const char* const kDebugStrand = "HTRB22_1";
constexpr int kClockToleranceMinutes = 3;
constexpr int kTrafficLines = 40;
} // namespace

Strand::Strand(QObject* parent) : QObject(parent), run_(link_, controller_, records_, setpoints_, schedule_) {
    connect(&link_, &Link::onlineChanged, this, &Strand::onOnline);
    connect(&link_, &Link::answered, this, &Strand::onAnswer);
    connect(&link_, &Link::answerMissing, this, &Strand::onAnswerMissing);
    connect(&link_, &Link::ready, this, &Strand::onLinkReady);
    connect(&link_, &Link::traffic, this, &Strand::logLine);
    connect(&records_, &RecordKeeper::changed, this, &Strand::refresh);
    connect(&records_, &RecordKeeper::traffic, this, &Strand::logLine);
    connect(&records_, &RecordKeeper::message, this, &Strand::showMessage);
    // A refetch wish from the record keeper makes the link reconnect. The keeper gets the channel
    // only after its signals are wired.
    connect(&records_, &RecordKeeper::refetchWanted, &link_, &Link::reconnect);
    records_.attachChannel(&link_);
    connect(&run_, &RunControl::changed, this, &Strand::refresh);
    connect(&run_, &RunControl::refused, this, &Strand::showErrorPanel);
    connect(&run_, &RunControl::note, this, &Strand::logLine);
    connect(&run_, &RunControl::alarm, this, [this](const QString& text) {
        showErrorPanel(text);
        showMessage(text, true);
    });
    connect(&workTimer_, &QTimer::timeout, &records_, &RecordKeeper::tick);
    connect(&startStopTimer_, &QTimer::timeout, this, &Strand::onStartStopTick);
    // Single shot: the panel hides once, errorPanelMs after the first error, as showErrorPanel
    // relies on.
    errorTimer_.setSingleShot(true);
    connect(&errorTimer_, &QTimer::timeout, this, [this] {
        board_.errorVisible = false;
        emit displayChanged();
    });
}

Strand::~Strand() {
    // closed_ keeps refresh from touching the board during destruction. Disconnecting first keeps
    // signals raised by close() from reaching this object.
    closed_ = true;
    link_.disconnect(this);
    link_.close(); // the record keeper goes before the link: nothing may come back to it
}

QString Strand::OrderListQuery() {
    return QStringLiteral("Select * from AUFTRAEGE where STRANG = :STRANG order by messnr");
}

void Strand::setClock(std::function<QDateTime()> now) {
    now_ = now;
    run_.setClock(std::move(now));
}

bool Strand::create(const QStringList& args) {
    // Only the first argument counts, with surrounding whitespace dropped.
    ident_ = args.value(0).trimmed();
    if (ident_.isEmpty()) {
        // Without an id, only debug mode goes on, with a fixed strand id; otherwise the program
        // ends after a message.
        if (!qz::program().DebugModus) {
            endWithMessage(QStringLiteral("Startparamter fehlt.<br> Programm wird beendet."));
            return false;
        }
        qz::ShowInfo(QStringLiteral("Startparamter fehlt. <br>Setze Anlagenkennung auf HTRB22_1"));
        ident_ = QString::fromLatin1(kDebugStrand);
    }
    if (!claimStrand()) {
        const QString text =
            ident_ + QStringLiteral(" läuft bereits auf diesem Rechner.<br> Programm wird beendet.");
        // An empty id also keeps close() from writing the window position into the section.
        ident_.clear(); // the running program keeps the strand's section
        endWithMessage(text);
        return false;
    }
    // The ini file is opened once around both reads.
    qz::IniOpen();
    settings_ = ReadStrandSettings(ident_);
    setpoints_.load(ident_);
    qz::IniClose();

    records_.setStrand(ident_);
    records_.setRetryMs(timing_.storeRetryMs);
    run_.setStrand(ident_, settings_.config);
    LinkTiming linkTiming;
    linkTiming.superviseMs = timing_.superviseMs;
    linkTiming.reconnectMs = timing_.reconnectMs;
    linkTiming.followUpMs = timing_.followUpMs;
    // The answer timeout and poll interval come from the strand's section; the other intervals
    // come from timing_.
    linkTiming.answerMs = settings_.Timeout;
    linkTiming.pollMs = settings_.StatusFrequenz;
    link_.setTiming(linkTiming);

    QDir().mkpath(QFileInfo(settings_.UZQ_Filename).absolutePath()); // a failure shows when writing
    // The controller version is appended later by deriveStateDisplay, once a status reports one.
    board_.caption = qz::program().Produkinfo + " " + ident_ + " IP:" + settings_.host + " SPS: ";
    link_.open(settings_.host, settings_.port);
    startStopTimer_.start(timing_.startStopMs);
    refresh();
    return true;
}

void Strand::endWithMessage(const QString& text) {
    // The log gets the text with any <br> turned into spaces, while the message box keeps the
    // markup.
    qz::LogText("E", QString(text).replace("<br>", " ", Qt::CaseInsensitive));
    qz::ShowError(text);
    // The message stays in view for a moment before the program ends.
    QTimer::singleShot(timing_.startErrorMs, this, &Strand::terminateRequested);
}

bool Strand::claimStrand() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    // Eight hex digits of a hash of the config folder go into the lock name. Installations with
    // different config folders on one machine therefore lock separately.
    const QByteArray site = QCryptographicHash::hash(QDir(qz::paths().Configpath).absolutePath().toUtf8(),
                                                     QCryptographicHash::Md5)
                                .toHex()
                                .left(8);
    // The identifier comes from the command line: in the file name it can only name, never lead elsewhere.
    QString name = ident_;
    // Every character other than letters, digits, underscore and hyphen becomes an underscore.
    for (QChar& c : name)
        if (!c.isLetterOrNumber() && c != u'_' && c != u'-') c = u'_';
    auto lock = std::make_unique<QLockFile>(
        QDir(folder).filePath("htrb-" + qz::program().AppIdent + "-" + name + "-" + site + ".lock"));
    lock->setStaleLockTime(0); // a lock whose program is gone (killed) is taken over
    // A lock that cannot be made at all (folder not writable) does not keep the strand from running.
    if (!lock->tryLock(0) && lock->error() == QLockFile::LockFailedError) return false;
    strandLock_ = std::move(lock);
    return true;
}

void Strand::activate() {
    workTimer_.start(timing_.superviseMs);
}

void Strand::close(int left, int top) {
    // Timers stop before the link closes, so no tick reaches the link or the records while they
    // shut down.
    closed_ = true;
    workTimer_.stop();
    startStopTimer_.stop();
    errorTimer_.stop();
    // Without a strand there is no section to keep the position in.
    if (!ident_.isEmpty()) {
        qz::IniWriteInteger(ident_, "left", left);
        qz::IniWriteInteger(ident_, "top", top);
        qz::IniClose();
    }
    link_.close();
    strandLock_.reset(); // the program ends: the strand may be started again
}

void Strand::attachStore(OrderStore* store) {
    store_ = store;
    records_.attachStore(store);
    run_.attachStore(store);
    refresh();
}

const htrb::TAuftragskopf& Strand::currentOrder() const {
    // A held order key means the controller's order, read from the records. Otherwise the
    // operator's selection in run control is used.
    return controller_.orderKey != 0 ? records_.order() : run_.selected();
}

// ---- link ----

void Strand::logLine(protocol::LogKind kind, const QString& text) {
    // Empty lines are neither logged nor shown.
    if (text.isEmpty()) return;
    qz::LogText(protocol::LogPrefix(kind), text);
    emit lineLogged(kind, text);
    // While frozen, lines still go to the log and to lineLogged listeners; only the board's list
    // stays as it is.
    if (trafficFrozen_) return;
    board_.traffic.append(text);
    // The board keeps the last 40 lines, so the 41st pushes out the oldest.
    while (board_.traffic.size() > kTrafficLines)
        board_.traffic.removeFirst();
    emit displayChanged();
}

void Strand::freezeTraffic(bool on) {
    trafficFrozen_ = on;
}

void Strand::onOnline(bool up) {
    controller_.online = up;
    board_.orderInfoEnabled = up;
    // Going offline marks the value cells stale and tells run control; coming online only
    // re-enables the order info.
    if (!up) {
        MarkCellsStale(board_);
        run_.onLinkDown();
    }
    refresh();
}

void Strand::onAnswer(const protocol::Frame& frame) {
    if (frame.stale) return; // late answers belong to whoever asked (the records' go to the keeper)
    // Only Unknown and Error frames write faultMessage here, before the per-letter handling.
    if (frame.kind == protocol::Frame::Kind::Unknown) {
        controller_.faultMessage =
            QStringLiteral("Befehl ") + QChar::fromLatin1(frame.letter) + QStringLiteral(" unbekannt");
    } else if (frame.kind == protocol::Frame::Kind::Error) {
        // Error frames carry only a fault number, so position 0 is passed to FaultName.
        controller_.faultMessage = Names().FaultName(frame.faultNumber, 0);
        controller_.highlightCode = kHighlightAnyFault;
    }
    switch (frame.letter) {
    case 'A':
    case 'C':
    case 'F':
    case 'S':
        // Acknowledged (also by the bare letter) or refused: the status shows what the controller made of it.
        link_.requestPoll();
        break;
    case 'M':
        link_.requestPoll();
        // A refused clear leaves the order in the controller: it is not finished.
        if (!frame.isError()) {
            records_.onCleared();
            run_.onCleared();
        } else {
            records_.onClearRefused();
        }
        break;
    case 'Z':
        // Only a full status answer is decoded. An error or a bare Z leaves the board values as
        // they were.
        if (!frame.isError() && !frame.isBare()) onStatusAnswer(frame);
        break;
    default:
        break;
    }
    refresh();
}

void Strand::onAnswerMissing() {
    controller_.faultMessage = QStringLiteral("Timeout");
    refresh();
}

// Background telegrams while nothing else waits: the clock, then the records the controller holds, one
// right after the other (the link still asks for the status at least every poll interval).
void Strand::onLinkReady() {
    // A clock that does not take the setting must not hold up the records: after a clock setting the
    // next turn belongs to them.
    if (clockDue_ && !clockSetLastTurn_) {
        clockDue_ = false;
        clockSetLastTurn_ = true;
        link_.send(protocol::SetClock(now()));
    } else {
        clockSetLastTurn_ = false;
        // After each clock telegram the next turn always goes to the records, even if the clock is
        // still off.
        records_.askIfDue();
    }
}

void Strand::onStatusAnswer(const protocol::Frame& frame) {
    const protocol::StatusAnswer s = protocol::DecodeStatusAnswer(frame.fields);
    const QString& c = s.clockText;
    // The clock text ends in hhmmss, so the last six characters give hours and minutes: …095700
    // shows 09:57. A shorter text leaves the shown time as it was.
    if (c.size() >= 6) board_.Uhrzeit = c.mid(c.size() - 6, 2) + u':' + c.mid(c.size() - 4, 2);
    ApplyStatus(controller_, s, Names().FaultName(s.faultNumber, s.faultPosition));
    // The difference is divided into whole minutes, truncated toward zero: 179 s gives 2 and no
    // setting, 180 s gives 3 and a setting. The telegram itself goes out in onLinkReady.
    clockDue_ = std::abs(s.clock.secsTo(now()) / 60) >= kClockToleranceMinutes;

    // The records learn the status first, so hasOrder and order() below already reflect this
    // answer. Run control is told last, after the setpoints.
    records_.onStatus(controller_);
    // A newly reported order brings its setpoints into the manual fields.
    const int key = records_.hasOrder() ? records_.order().AUFTRAGKEY : 0;
    // Setpoints are taken only when the reported key changes to a new non-zero key, so operator
    // edits survive later answers for the same order. The key is remembered even when it drops to
    // 0, so an order reported again after that is taken again.
    if (key != 0 && key != setpointsKey_) {
        setpoints_.takeFromOrder(records_.order());
        setpoints_.save(ident_);
    }
    setpointsKey_ = key;
    run_.onStatus();

    board_.AnzTSoll = FormatNumber(s.tSetpoint, 1, QStringLiteral("°C"));
    board_.AnzTRuhe = FormatNumber(s.tRest, 1, QStringLiteral("°C"));
    showStatusValues(s);
}

void Strand::showValue(const QString& cell, int decimals, bool highlight, double value) {
    TCell& c = board_.cells[cell];
    // A negative value means no reading. The cell then shows -,- and is disabled, keeping its
    // previous colours. Decimals outside 1..3 become 0.
    if (value >= 0) {
        c.enabled = true;
        c.text = FormatNumber(value, decimals >= 1 && decimals <= 3 ? decimals : 0);
        c.background = settings_.Farbe_Aktiv_Background;
        c.color = settings_.Farbe_Aktiv;
    } else {
        c.enabled = false;
        c.text = QStringLiteral("-,-");
    }
    // The highlight colours override both branches.
    if (highlight) {
        c.background = settings_.Farbe_Fehler_Background;
        c.color = settings_.Farbe_Fehler;
    }
}

void Strand::showStatusValues(const protocol::StatusAnswer& s) {
    for (const TValueRow& row : ValueRows()) {
        // A row's decimals may be a marker: kIDrmDecimals and kIRrmDecimals pick 2 or 3 from the
        // positive or negative maximum current.
        const int decimals = row.decimals == kIDrmDecimals   ? setpoints_.iDrmDecimals()
                             : row.decimals == kIRrmDecimals ? setpoints_.iRrmDecimals()
                                                             : row.decimals;
        // Cells are numbered per module from 1, while values are indexed from 0. A cell is
        // highlighted when highlightCode equals the row's codeBase plus the module number.
        for (int n = 1; n <= protocol::kModules; ++n)
            showValue(CellName(row, n), decimals, controller_.highlightCode == row.codeBase + n,
                      (s.*row.values)[n - 1]);
    }
    // In calibration mode the strand sums show the calibration values instead of the measured
    // sums.
    const bool cal = settings_.Kalibriermodus;
    const std::pair<const char*, QString> strand[] = {
        {"ISumDRM", FormatNumber(cal ? s.calDrm : s.iSumPos, 2)},
        {"ISumRRM", FormatNumber(cal ? s.calRrm : s.iSumNeg, 2)},
        {"udrm", FormatNumber(s.uPos, 0)},
        {"urrm", FormatNumber(s.uNeg, 0)},
    };
    for (const auto& [name, text] : strand) {
        TCell& cell = board_.cells[name];
        cell.text = text;
        cell.enabled = true;
    }
    board_.AnzTrend = controller_.trend;
    board_.AnzEinricht = controller_.settling;
    // Without a reported control mode, the previous text stays.
    if (controller_.controlMode) board_.AnzRegelmodus = ActiveControlText(*controller_.controlMode);
}

void Strand::showMessage(const QString& text, bool error) {
    // The log gets <BR> in any case replaced by spaces; the box gets the original text.
    qz::LogText(error ? "E" : "I", QString(text).replace("<BR>", " ", Qt::CaseInsensitive));
    if (error)
        qz::ShowError(text);
    else
        qz::ShowInfo(text);
}

// ---- operator input ----

void Strand::setManualValue(int field, double value) {
    setpoints_.set(field, value);
    refresh();
}

void Strand::setHvTemperature(double value) {
    setpoints_.setHvTemperature(value);
    refresh();
}

void Strand::showErrorPanel(const QString& text) {
    board_.errorText = text;
    board_.errorVisible = true;
    // A second error replaces the text without prolonging the panel's time.
    if (!errorTimer_.isActive()) errorTimer_.start(timing_.errorPanelMs);
    emit displayChanged();
}

void Strand::onStartStopTick() {
    run_.onScheduleTick();
    writeStateFile();
}

void Strand::writeStateFile() {
    const QString key = StateKey(controller_.online, controller_.orderKey, controller_.plant,
                                 controller_.order, schedule_.armed());
    // An empty key stands for an empty code without a lookup.
    const QString code = key.isEmpty() ? QString() : settings_.stateCodes.value(key);
    // The file is written only when the code differs from the last one, not on every start/stop
    // tick.
    if (code == lastStateCode_) return;
    QFile file(settings_.UZQ_Filename);
    // The whole file is replaced with the code in Windows-1252, ending in CRLF.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(qz::toCp1252(code + "\r\n"));
    lastStateCode_ = code; // a failed write is tried again when the code changes
}

// ---- the board ----

void Strand::refresh() {
    // After close or destruction, no signal rebuilds the board.
    if (closed_) return;
    deriveStateDisplay();
    deriveOrderDisplay();
    deriveControls();
    emit displayChanged();
}

void Strand::deriveStateDisplay() {
    if (controller_.online) {
        // A fault text of only spaces counts as no fault. The state label gets height 20 with a
        // fault and 40 without.
        const bool fault = !controller_.faultMessage.trimmed().isEmpty();
        board_.Stoerlabel = fault ? controller_.faultMessage : QString();
        board_.state = PlantStateLabel(board_.state, controller_.plant, controller_.order);
        board_.state.height = fault ? 20 : 40;
    } else {
        board_.state = TStateLabel{};
        board_.Stoerlabel.clear();
    }
    // The outage stays in view until records are stored again (its message box is long gone by then).
    if (!records_.storeAvailable())
        board_.notice =
            QStringLiteral("Datenbank nicht erreichbar seit %1 – Datensätze bleiben in der Steuerung")
                .arg(records_.outageSince().toString(QStringLiteral("hh:mm")));
    else
        board_.notice = run_.loggingOff() ? QStringLiteral("Abmelden: %1 von %2 Datensätzen übernommen")
                                                .arg(records_.lastRecord())
                                                .arg(controller_.recordCount)
                                          : QString();
    // The caption is rebuilt only when the reported version changes, so repeated answers with the
    // same text leave it untouched.
    if (controller_.version != shownVersion_) {
        board_.caption = qz::program().Produkinfo + " " + ident_ + " IP:" + settings_.host +
                         " SPS: " + controller_.version;
        shownVersion_ = controller_.version;
    }
}

void Strand::deriveOrderDisplay() {
    const htrb::TAuftragskopf& order = currentOrder();
    board_.selector = controller_.orderKey != 0 ? records_.order().MESSNR : run_.selection();
    board_.orderList = run_.orderList();
    // The group is black for an order in the controller and in the wait-for-start colour for a
    // chosen one. With neither, the colour stays as it was.
    if (controller_.orderKey != 0)
        board_.orderGroupColor = Qt::black;
    else if (order.AUFTRAGKEY != 0)
        board_.orderGroupColor = settings_.Farbe_WaitforStart; // chosen, not yet in the controller
    // An empty selector or no order clears the fields; otherwise every text and check field is
    // filled from the current order.
    if (board_.selector.trimmed().isEmpty() || order.AUFTRAGKEY == 0) {
        for (const QString& name : ClearedOrderFields())
            board_.orderTexts[name].clear();
    } else {
        for (const TOrderField& f : OrderTextFields())
            board_.orderTexts[f.name] = f.text(order);
        for (const TOrderCheck& f : OrderCheckFields())
            board_.orderChecks[f.name] = order.*f.flag;
    }
    // The remaining run time is cleared while offline, even when the order is shown.
    if (!controller_.online) board_.orderTexts["AnzRestlaufzeit"].clear();

    board_.scheduleChecked = schedule_.enabled();
    // The fields are editable only while enabled and not armed, just as ScheduledStart::setTime
    // refuses an armed schedule.
    board_.scheduleFieldsEnabled = schedule_.enabled() && !schedule_.armed();
    board_.scheduleTimeVisible = schedule_.enabled();
    board_.scheduleDate = schedule_.date();
    board_.scheduleTime = schedule_.time();
    board_.scheduleDateColor = schedule_.dateColor;
    board_.scheduleTimeColor = schedule_.timeColor;

    // The list is rebuilt from scratch, so it always holds one value per manual field.
    board_.manual.clear();
    for (int i = 0; i < int(ManualFields().size()); ++i)
        board_.manual << setpoints_.value(i);
    board_.hvTemperature = setpoints_.hvTemperature();
}

void Strand::deriveControls() {
    // ComputeControls decides the control states from this snapshot alone.
    TControlInputs in;
    in.online = controller_.online;
    in.hvMode = controller_.hvMode();
    in.orderState = controller_.order;
    in.pending = schedule_.armed();
    in.holdsOrder = controller_.holdsOrder();
    in.running = controller_.orderRunning();
    in.currentKey = currentOrder().AUFTRAGKEY;
    in.selectorText = !board_.selector.trimmed().isEmpty();
    in.loggingOff = run_.loggingOff();
    board_.controls = ComputeControls(in);
}

} // namespace burnline
