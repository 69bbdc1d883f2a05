// Answers of the controller: status into the plant state and the board, records into the database.
#include "strand/anlagenstatus.h"

#include <protocol/fields.h>
#include <protocol/record.h>
#include <protocol/status.h>
#include <records/datetime.h>

#include <cmath>

namespace burnline {

namespace {
// Drift is counted in whole minutes truncated toward zero, so a controller clock 2 min 59 s off
// counts as 2 and is not due; 3 min 0 s sets ClockDue.
constexpr int kClockToleranceMinutes = 3;
constexpr int kHighlightAnyFault = 100; // matches no cell position
} // namespace

// A record answer that arrives after its wait timed out comes before the answer now awaited. The
// controller has handed that record out and will not send it again, so it is stored like any other.
void TAnlagenstatus::takeLateRecord(const protocol::Frame& frame) {
    // Only an error-free D answer with at least the full record field count counts as a record; a
    // shorter or refused one is dropped without a log line.
    const bool isRecord = frame.letter == 'D' && !frame.isError() &&
                          protocol::FieldList(frame.fields).count() >= protocol::kRecordFieldCount;
    if (!isRecord) return;
    LogLine(2, QStringLiteral("verspäteter Datensatz"));
    processRecord(frame);
}

// All frames taken in one batch are handled in list order. Each frame can set the fault text and
// then go to actOnAnswer, which moves the poll, record and log-off state on.
void TAnlagenstatus::ProcessReceived() {
    const QList<protocol::Frame> frames = ReceiveBuffer.takeFrames();
    for (const protocol::Frame& frame : frames) {
        // Answers whose wait already ended take only the late-record path; they never change
        // PollDue, the fault text or the highlight.
        if (frame.stale) {
            takeLateRecord(frame);
            continue;
        }
        if (frame.followUp) LogLine(2, QStringLiteral("Folgesatz ") + QChar::fromLatin1(frame.followUp));
        // A bare frame ends the whole loop, so any frames after it in this batch are not acted on.
        if (frame.isBare()) return;
        if (frame.kind == protocol::Frame::Kind::Unknown) {
            FaultMessage =
                QStringLiteral("Befehl ") + QChar::fromLatin1(frame.letter) + QStringLiteral(" unbekannt");
        } else if (frame.kind == protocol::Frame::Kind::Error) {
            // Fault position 0 names the fault without a module, and the highlight code lights no
            // cell.
            FaultMessage = Names().FaultName(frame.faultNumber, 0);
            HighlightCode = kHighlightAnyFault;
        }
        // A refused record or status answer has nothing to decode, and this return also ends the
        // batch; other refused answers, such as M, still reach actOnAnswer so that a poll is
        // requested.
        if (frame.isError() && (frame.letter == 'D' || frame.letter == 'Z')) return;
        actOnAnswer(frame);
    }
}

void TAnlagenstatus::actOnAnswer(const protocol::Frame& frame) {
    // A, C, F and S answers only request a fresh status poll, so their effect on the board shows
    // after the next Z answer.
    switch (frame.letter) {
    case 'A':
    case 'C':
    case 'F':
    case 'S':
        PollDue = true;
        break;
    case 'M':
        PollDue = true;
        // A refused clear leaves the order in the controller: it is not finished.
        if (!frame.isError()) processLogOff();
        break;
    // A record answer goes on to be stored, while a status answer updates the plant state; both
    // clear their due flags through their own handlers.
    case 'D':
        processRecord(frame);
        break;
    case 'Z':
        processStatus(frame);
        break;
    default:
        break;
    }
}

void TAnlagenstatus::processLogOff() {
    if (CurrentOrder.Status != 9) CurrentOrder.Status = 9;
    writeOrderRun();
}

// With no store attached, or when the update fails, OrderUpdateDue stays true.
void TAnlagenstatus::writeOrderRun() {
    // A failed write stays due, so the run state reaches the database on a later tick.
    OrderUpdateDue = !(store_ && store_->UpdateOrderRun(CurrentOrder));
}

void TAnlagenstatus::processStatus(const protocol::Frame& frame) {
    // The poll counts as answered before decoding, so a malformed status still resets the poll
    // timing.
    PollDue = false;
    LastPoll = NowMs();
    try {
        const protocol::StatusAnswer s = protocol::DecodeStatusAnswer(frame.fields);
        const QString& c = s.clockText;
        // The last six characters are read as hhmmss, so a text ending in "143027" shows "14:30";
        // a text shorter than six characters leaves the previous time.
        if (c.size() >= 6) board.Uhrzeit = c.mid(c.size() - 6, 2) + u':' + c.mid(c.size() - 4, 2);
        ControllerClock = s.clock;
        // The result is positive when the controller clock is behind the local one; the absolute
        // value below makes both directions count.
        const qint64 minutesOff = ControllerClock.secsTo(Now()) / 60;
        ClockDue = std::abs(minutesOff) >= kClockToleranceMinutes;

        PrevPlantState = PlantState;
        PlantState = int(s.plantState);
        FaultMessage = Names().FaultName(s.faultNumber, s.faultPosition);
        HighlightCode = kHighlightAnyFault;
        // HvMode follows plant state value 4 alone and is used by UpdateControls to lock the
        // buttons.
        HvMode = PlantState == 4;

        // Any change of the order state asks for the order run to be written.
        if (int(s.orderState) != OrderState) OrderUpdateDue = true;
        OrderState = int(s.orderState);
        // Order states 0 and 1 never overwrite the loaded order's status.
        if (OrderState > 1) CurrentOrder.Status = uint8_t(OrderState);

        const int previousKey = ControllerOrderKey;
        ControllerOrderKey = s.orderKey;
        ShowOrder();
        // Setpoints are taken only when the key becomes a different nonzero value; repeated polls
        // with the same key do not reload them, while a key that drops to 0 and comes back does.
        if (ControllerOrderKey > 0 && ControllerOrderKey != previousKey) TakeOrderSetpoints();

        ControllerRecordCount = s.recordCount;
        // A zero key never matches, even if the loaded order has key 0.
        const bool ourOrder = ControllerOrderKey != 0 && ControllerOrderKey == CurrentOrder.AUFTRAGKEY;
        const double hours = s.remainingHours();
        if (ourOrder) {
            // A write is requested only when the value divided by 60 rounds to a different whole
            // number: 59 and 61 both give 1, so no write, while 89 gives 1 and 91 gives 2, so a
            // write.
            if (std::nearbyint(hours / 60) != std::nearbyint(CurrentOrder.RESTLAUFZEIT / 60))
                OrderUpdateDue = true;
            CurrentOrder.RESTLAUFZEIT = hours;
        }
        // Records are fetched only for our own order, and only while the controller reports more
        // records than the order has counted.
        RecordDue = ourOrder && CurrentOrder.ANZAHLDATENSAETZE < ControllerRecordCount;

        board.AnzTSoll = FormatNumber(s.tSetpoint, 1, QStringLiteral("°C"));
        board.AnzTRuhe = FormatNumber(s.tRest, 1, QStringLiteral("°C"));
        showStatusValues(s);
    } catch (...) {
        // a malformed answer leaves the rest of the state as it was
    }
    // This runs after a malformed answer too, so the labels and controls are refreshed from
    // whatever state is current.
    ShowPlantState();
}

void TAnlagenstatus::showStatusValues(const protocol::StatusAnswer& s) {
    for (const TValueRow& row : ValueRows()) {
        // The two sentinel decimal values are replaced by the current current-decimals settings;
        // any other value is used as it stands.
        const int decimals = row.decimals == kIDrmDecimals   ? IDrmDecimals
                             : row.decimals == kIRrmDecimals ? IRrmDecimals
                                                             : row.decimals;
        // Module n reads array index n-1 and is highlighted when HighlightCode equals the row base
        // plus n, so code 203 marks module 3 of every base-200 row.
        for (int n = 1; n <= protocol::kModules; ++n)
            ShowValue(CellName(row, n), decimals, HighlightCode == row.codeBase + n, (s.*row.values)[n - 1]);
    }
    // In calibration mode the sum cells show the calibration values instead of the positive and
    // negative sums.
    const bool cal = settings.Kalibriermodus;
    board.cells["ISumDRM"].text = FormatNumber(cal ? s.calDrm : s.iSumPos, 2);
    board.cells["ISumRRM"].text = FormatNumber(cal ? s.calRrm : s.iSumNeg, 2);
    board.cells["udrm"].text = FormatNumber(s.uPos, 0);
    board.cells["urrm"].text = FormatNumber(s.uNeg, 0);

    ControlMode = s.controlMode;
    SettlingActive = s.settling;
    TrendActive = s.trend;
    ControllerVersion = s.version;
    board.AnzTrend = TrendActive;
    board.AnzEinricht = SettlingActive;
    static const char* const modes[] = {"Tc-Regelung aktiv", "Tj-Regelung aktiv", "Td-Regelung aktiv"};
    // A control mode outside 0..2 leaves the previous text on the board.
    if (ControlMode >= 0 && ControlMode <= 2) board.AnzRegelmodus = QString::fromUtf8(modes[ControlMode]);
}

// A record is decoded, converted with the loaded order and stored. The run state is then written
// for every record, with the first record's timestamp becoming the order's start date. A decode or
// conversion failure throws before anything is stored, and the catch swallows it.
void TAnlagenstatus::processRecord(const protocol::Frame& frame) {
    try {
        const protocol::RecordAnswer answer = protocol::DecodeRecordAnswer(frame.fields);
        const htrb::TMessdaten record = protocol::ToMessdaten(answer, CurrentOrder, Names());
        if (store_) store_->StoreRecord(record, CurrentOrder, false);
        if (answer.number == 1) CurrentOrder.DATUM = record.ZEITPUNKT;
        writeOrderRun();
        // The count cell shows the record number from the answer, not the order's
        // ANZAHLDATENSAETZE.
        board.orderTexts["AnzAnzDatensaetze"] = FormatNumber(answer.number, 0);
        board.orderTexts["AnzRestlaufzeit"] = FormatNumber(CurrentOrder.RESTLAUFZEIT, 1, QStringLiteral("h"));
    } catch (...) {
    }
}

} // namespace burnline
