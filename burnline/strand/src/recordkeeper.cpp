#include "strand/recordkeeper.h"

#include "strand/settings.h"

#include <data/dmhtrb.h>
#include <protocol/fields.h>
#include <protocol/record.h>
#include <protocol/telegrams.h>
#include <qzlib/init.h>
#include <qzlib/log.h>
#include <records/gaps.h>

#include <cmath>

namespace burnline {

namespace {
const char* const kLogCategory = "DB";
constexpr qint64 kRunStateEveryMs = 1000;
} // namespace

RecordKeeper::RecordKeeper(QObject* parent) : QObject(parent) {
    clock_.start();
}

bool RecordKeeper::recordDue() const {
    // While the database takes no writes the controller keeps its records: none is asked for.
    return hasOrder() && available_ && (!store_ || store_->Available()) && fetchAllowed_ &&
           !requestOutstanding_ && !kept_ && controllerKey_ == order_.AUFTRAGKEY &&
           lastRecord_ < controllerCount_;
}

bool RecordKeeper::askIfDue() {
    if (!channel_ || !recordDue()) return false;
    // Marked before it goes: a link that cannot send reports it unanswered at once.
    requestOutstanding_ = true;
    if (!channel_->request(protocol::RecordRequest(), *this)) requestOutstanding_ = false;
    return requestOutstanding_;
}

void RecordKeeper::answered(const protocol::Frame& frame) {
    if (frame.letter != 'D') return; // a follow-up frame
    if (frame.stale) {
        // A record that came after its wait ended: the controller handed it out and will not again. An
        // error answer that late asks for nothing.
        if (frame.isError()) return;
        emit traffic(protocol::LogKind::Received, QStringLiteral("verspäteter Datensatz"));
    }
    onRecordAnswer(frame);
}

void RecordKeeper::onStatus(const ControllerState& state) {
    controllerCount_ = state.recordCount;
    fetchAllowed_ = true;
    if (state.orderKey != controllerKey_ || (state.orderKey != 0 && !hasOrder())) resolve(state.orderKey);
    controllerKey_ = state.orderKey;
    if (!hasOrder()) return;

    if (!stateReported_ || state.order != reportedState_) runStateDue_ = true;
    stateReported_ = true;
    reportedState_ = state.order;
    if (state.order > protocol::OrderState::Released) order_.Status = state.order;
    // The run state follows the remaining time in steps of 60 hours.
    if (std::nearbyint(state.remainingHours / 60) != std::nearbyint(order_.RESTLAUFZEIT / 60))
        runStateDue_ = true;
    order_.RESTLAUFZEIT = state.remainingHours;
    if (runStateDue_) writeRunState();
    emit changed();
}

// Looks the controller's key up in the database: the order, as it is now, if it belongs to this strand.
void RecordKeeper::resolve(int key) {
    if (kept_ && kept_->AUFTRAGKEY != key) {
        // The controller moved on to another order during the outage: the record stays in its dump file
        // for the back-fill.
        qz::LogText(kLogCategory, "Datensatz bleibt in " + keptFile_);
        dropKept();
    }
    order_ = {};
    problem_.clear();
    stateReported_ = false;
    runStateDue_ = false;
    lastRecord_ = 0;
    if (key == 0 || !store_) {
        shownProblemKey_ = 0;
        return;
    }
    htrb::TAuftragskopf found;
    const htrb::DbResult read = store_->ReadOrderByKey(key, found);
    if (read.status == htrb::DbStatus::Unavailable || read.status == htrb::DbStatus::Failed) {
        // Not known yet: looked up again with the next status answer.
        if (read.status == htrb::DbStatus::Unavailable) enterOutage();
        return;
    }
    const QString strand = found.STRANG.trimmed();
    if (read.status == htrb::DbStatus::NotFound) {
        problem_ = QStringLiteral("Auftrag %1 der Steuerung ist nicht in der Datenbank").arg(key);
    } else if (!strand.isEmpty() && strand.compare(strand_, Qt::CaseInsensitive) != 0) {
        problem_ = QStringLiteral("Auftrag %1 der Steuerung gehört zu %2").arg(found.MESSNR, strand);
    } else {
        int highest = 0;
        const htrb::DbResult stored = store_->HighestStoredRecord(key, highest);
        if (!stored.ok()) {
            if (stored.status == htrb::DbStatus::Unavailable) enterOutage();
            return; // looked up again with the next status answer
        }
        order_ = found;
        htrb::ComputeHeaderVoltages(order_);
        order_.STRANG = strand_;
        // The stored records decide where fetching goes on, not the order's count: it lags behind them
        // when the program ended between the two writes, and may be ahead when it was changed by hand.
        if (highest != order_.ANZAHLDATENSAETZE) {
            order_.ANZAHLDATENSAETZE = highest;
            runStateDue_ = true;
        }
        lastRecord_ = highest;
        shownProblemKey_ = 0;
        return;
    }
    // Said once per key; the records stay in the controller and nothing is stored under another key.
    if (shownProblemKey_ != key) {
        shownProblemKey_ = key;
        emit message(problem_ + "<BR>Datensätze werden nicht übernommen", true);
    }
}

void RecordKeeper::onRecordAnswer(const protocol::Frame& frame) {
    if (!frame.stale) requestOutstanding_ = false;
    if (frame.isError()) {
        // No record now: asked again after the next status answer, not in a loop.
        fetchAllowed_ = false;
        emit fetchEnded();
        return;
    }
    QString problem;
    const std::optional<protocol::RecordAnswer> answer =
        protocol::DecodeCompleteRecordAnswer(frame.fields, &problem);
    const QString text = protocol::FromCp1252(frame.text);
    if (!answer) {
        emit traffic(protocol::LogKind::Received, "Datensatz verworfen (" + problem + ")");
        qz::LogText(kLogCategory, "Datensatz verworfen (" + problem + "): " + text);
        // A controller that keeps a record until the program speaks again hands it out once more after a
        // new connection; tried once only, so that a record that always comes garbled cannot stall the
        // link (it then shows as a gap).
        if (!refetchTried_) {
            refetchTried_ = true;
            emit refetchWanted();
        }
        return;
    }
    refetchTried_ = false;
    emit recordReceived(*answer);
    const int number = answer->number;
    if (!hasOrder()) {
        // A late answer for an order that is no longer (or not) the controller's: kept for the back-fill.
        htrb::TAuftragskopf owner;
        owner.AUFTRAGKEY = controllerKey_;
        const htrb::TMessdaten record = protocol::ToMessdaten(*answer, owner, Names());
        QString file;
        if (store_ && store_->KeepCopy(record, file))
            qz::LogText(kLogCategory,
                        QStringLiteral("Datensatz %1 ohne Auftrag in %2").arg(number).arg(file));
        else
            emit message(QStringLiteral("Datensatz %1 ohne Auftrag verloren:<BR>Datei %2 nicht schreibbar")
                             .arg(number)
                             .arg(file),
                         true);
        return;
    }
    // A number already passed is still offered to the store: only the database says it holds it.
    if (number > lastRecord_ + 1) reportGap(lastRecord_ + 1, number - 1);
    takeRecord(protocol::ToMessdaten(*answer, order_, Names()), number);
}

void RecordKeeper::takeRecord(const htrb::TMessdaten& record, int number) {
    htrb::StoreResult stored;
    if (store_)
        stored = store_->StoreRecord(record, order_);
    else
        stored.status = htrb::StoreStatus::Unavailable;
    const htrb::StoreStatus result = stored.status;
    lastRecord_ = std::max(lastRecord_, number); // a record kept for later counts as taken too
    switch (result) {
    case htrb::StoreStatus::Stored:
        if (number == 1) order_.DATUM = record.ZEITPUNKT;
        runStateDue_ = true;
        // While catching up, the run state follows about once a second instead of after every record.
        if (lastRecord_ >= controllerCount_ || now() - runStateWrittenAt_ >= kRunStateEveryMs)
            writeRunState();
        break;
    case htrb::StoreStatus::AlreadyStored:
        emit traffic(protocol::LogKind::Received,
                     QStringLiteral("Datensatz %1 schon übernommen").arg(number));
        break;
    case htrb::StoreStatus::NotStoredByRule:
        qz::LogText(kLogCategory,
                    QStringLiteral("Datensatz %1 ohne gültiges Datum nicht gespeichert").arg(number));
        break;
    case htrb::StoreStatus::Unavailable:
        // Nothing was written. Kept in hand (and, should the program end meanwhile, in a dump file) until
        // the database takes writes again.
        keepUntilStored(record);
        enterOutage();
        fetchAllowed_ = false;
        emit fetchEnded();
        break;
    case htrb::StoreStatus::Failed:
        // The store keeps the refused record in a copy for the back-fill. Without one the record is
        // gone once this answer is: the operator hears of it at once.
        if (stored.dumpFile.isEmpty())
            emit message(QStringLiteral("Datensatz %1 von Auftrag %2 verloren:<BR>von der Datenbank "
                                        "abgelehnt und keine Datei für die Nachübernahme schreibbar")
                             .arg(number)
                             .arg(order_.MESSNR),
                         true);
        break;
    }
    emit recordTaken(number);
    emit changed();
}

void RecordKeeper::onCleared() {
    if (!hasOrder()) return;
    order_.Status = protocol::OrderState::Finished;
    runStateDue_ = true;
    writeRunState();
    emit changed();
}

QString RecordKeeper::finishOrder() {
    if (!hasOrder() || !store_) return QStringLiteral("Auftrag der Steuerung nicht gelesen");
    if (kept_) return QStringLiteral("Datensatz %1 nicht gespeichert").arg(kept_->SATZNR);
    htrb::TAuftragskopf finished = order_;
    finished.Status = protocol::OrderState::Finished;
    switch (store_->UpdateOrderRun(finished).status) {
    case htrb::DbStatus::Ok:
    case htrb::DbStatus::NotFound:
        break;
    case htrb::DbStatus::Unavailable:
        enterOutage();
        return QStringLiteral("Datenbank nicht erreichbar");
    case htrb::DbStatus::Failed:
        return QStringLiteral("Auftragsstatus nicht gespeichert");
    }
    order_ = finished;
    runStateDue_ = false;
    runStateWrittenAt_ = now();
    emit changed();
    return {};
}

void RecordKeeper::onClearRefused() {
    if (!hasOrder()) return;
    // The controller keeps the order: its state, not "finished", is the order's.
    if (reportedState_ > protocol::OrderState::Released) order_.Status = reportedState_;
    runStateDue_ = true;
    writeRunState();
}

void RecordKeeper::writeRunState() {
    if (!hasOrder() || !store_) return;
    if (!available_ || now() < retryAt_) return; // tried again by tick()
    switch (store_->UpdateOrderRun(order_).status) {
    case htrb::DbStatus::Ok:
    case htrb::DbStatus::NotFound:
        runStateDue_ = false;
        retryAt_ = 0;
        runStateWrittenAt_ = now();
        break;
    case htrb::DbStatus::Unavailable:
        enterOutage();
        break;
    case htrb::DbStatus::Failed:
        // Tried again after a pause, not on every tick.
        retryAt_ = now() + retryMs_;
        break;
    }
}

void RecordKeeper::tick() {
    // The data module may have met the outage in a call of its own (order list, run state).
    if (available_ && store_ && !store_->Available()) enterOutage();
    if (!available_) {
        // The store paces its attempts to attach again.
        if (store_ && store_->CheckConnection()) retryAfterOutage();
        return;
    }
    if (runStateDue_) writeRunState();
}

// The data module shows the outage once; here it is only noted in the traffic list and the log.
void RecordKeeper::enterOutage() {
    if (!available_) return;
    available_ = false;
    outageSince_ = QDateTime::currentDateTime();
    const QString text =
        QStringLiteral("Datenbank nicht erreichbar: die Datensätze bleiben in der Steuerung");
    qz::LogText(kLogCategory, text);
    emit traffic(protocol::LogKind::Plain, text);
    emit changed();
}

void RecordKeeper::leaveOutage() {
    available_ = true;
    outageSince_ = {};
    retryAt_ = 0;
    const QString text = QStringLiteral("Datenbank wieder erreichbar: die Datensätze werden übernommen");
    qz::LogText(kLogCategory, text);
    emit traffic(protocol::LogKind::Plain, text);
    emit changed();
}

// The record in hand goes first; then the run state, and the fetching goes on.
void RecordKeeper::retryAfterOutage() {
    if (kept_ && store_) {
        const htrb::StoreStatus result = store_->StoreRecord(*kept_, order_).status;
        if (result == htrb::StoreStatus::Unavailable) return;
        if (result == htrb::StoreStatus::Stored && kept_->SATZNR == 1) order_.DATUM = kept_->ZEITPUNKT;
        store_->Settled(*kept_, result);
        dropKept();
    }
    leaveOutage();
    if (hasOrder()) {
        runStateDue_ = true;
        writeRunState();
    }
}

void RecordKeeper::keepUntilStored(const htrb::TMessdaten& record) {
    kept_ = record;
    keptFile_.clear();
    if (!store_ || !store_->KeepCopy(record, keptFile_)) {
        // Should the program end now, the record is gone: the operator hears of it at once.
        const QString text = QStringLiteral("Datensatz %1 von Auftrag %2 nur im Speicher:<BR>Datenbank nicht "
                                            "erreichbar und Datei %3 nicht schreibbar")
                                 .arg(record.SATZNR)
                                 .arg(order_.MESSNR, keptFile_);
        emit message(text, true);
    }
}

void RecordKeeper::dropKept() {
    kept_.reset();
    keptFile_.clear();
}

void RecordKeeper::reportGap(int first, int last) {
    const QString numbers = htrb::FormatRecordGaps({htrb::RecordGap{first, last}});
    QString text = QStringLiteral("Datensätze fehlen: Auftrag %1, Nr. %2").arg(order_.MESSNR, numbers);
    // A program that ended with a record in hand left it in a dump file: the back-fill can take it.
    const QStringList kept = store_ ? store_->CopiesOf(order_.AUFTRAGKEY, first, last) : QStringList();
    if (!kept.isEmpty()) text += "<BR>in Datei " + kept.join(", ") + " für die Nachübernahme";
    qz::LogText(kLogCategory, QString(text).replace("<BR>", " "));
    emit traffic(protocol::LogKind::Received, QString(text).replace("<BR>", " "));
    emit message(text, true);
}

} // namespace burnline
