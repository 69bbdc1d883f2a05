#pragma once
// RecordKeeper: brings the controller's measurement records into the database, under the order the
// controller reports and no other. It reads that order fresh by the controller's key, asks for records
// back to back while the controller holds more than are stored, refuses answers that do not decode
// completely, notices jumps in the record numbers, writes the order's run state, and stops asking while
// the database takes no writes (the controller keeps its records meanwhile). It alone sends the record
// request and receives its answer or hears that none came; copies of records outside the database are
// the store's business.
#include "strand/controllerstate.h"
#include "strand/orderstore.h"
#include "strand/requests.h"

#include <protocol/frames.h>
#include <protocol/record.h>
#include <protocol/vocabulary.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <optional>
#include <records/auftragskopf.h>
#include <records/messdaten.h>

namespace burnline {

class RecordKeeper : public QObject, private Requester {
    Q_OBJECT
public:
    explicit RecordKeeper(QObject* parent = nullptr);

    void setStrand(const QString& ident) { strand_ = ident; }
    void attachStore(OrderStore* store) { store_ = store; }
    // The way to the controller for record requests.
    void attachChannel(RequestChannel* channel) { channel_ = channel; }
    // Pause before a failed run-state write is tried again.
    void setRetryMs(int ms) { retryMs_ = ms; }

    // The order the controller holds, as the database has it; key 0 while the controller holds none or
    // its key names no order of this strand.
    const htrb::TAuftragskopf& order() const { return order_; }
    bool hasOrder() const { return order_.AUFTRAGKEY != 0; }
    // Why the controller's order cannot take records ("" when it can or there is none).
    const QString& problem() const { return problem_; }
    // The highest record number taken from the controller for the order (stored, refused by rule or in a
    // dump file).
    int lastRecord() const { return lastRecord_; }
    // The database takes writes (as far as the last write showed).
    bool storeAvailable() const { return available_; }
    // Since when records cannot be stored (invalid while they can).
    const QDateTime& outageSince() const { return outageSince_; }
    // The order's run state waits to be written.
    bool runStateDue() const { return runStateDue_; }

    // A status answer came (the state holds it).
    void onStatus(const ControllerState& state);
    // Before the controller is cleared: writes the order's final state ("finished"). "" when written,
    // else why not (the controller must then keep the order).
    QString finishOrder();
    // The controller was cleared ("M" answered): its order is finished.
    void onCleared();
    // The controller refused to be cleared: the order keeps the state the controller reports.
    void onClearRefused();
    // A record request ("D;") is due now.
    bool recordDue() const;
    // The link has room for a background telegram: the record request goes out when one is due. true
    // when it was sent.
    bool askIfDue();
    // Regular work: the run state when due, and a new attempt after the database refused writes.
    void tick();

signals:
    void changed();
    // A record answer was decoded, before it is stored; also one for no order.
    void recordReceived(const protocol::RecordAnswer& answer);
    // A record came in (stored, or kept in a dump file).
    void recordTaken(int number);
    // A record request brought no record (error answer, or the database refused it).
    void fetchEnded();
    // A record answer was refused: a new connection may bring the record again.
    void refetchWanted();
    // For the message window and the log: problems with the controller's order, record gaps, outages.
    void message(const QString& text, bool error);
    // For the traffic list.
    void traffic(protocol::LogKind kind, const QString& text);

private:
    // The record answer ("D…", also an error answer or one that came after its wait), or none.
    void answered(const protocol::Frame& frame) override;
    void unanswered() override { requestOutstanding_ = false; }
    void onRecordAnswer(const protocol::Frame& frame);
    void resolve(int key);
    void takeRecord(const htrb::TMessdaten& record, int number);
    void writeRunState();
    void enterOutage();
    void leaveOutage();
    void retryAfterOutage();
    void reportGap(int first, int last);
    void keepUntilStored(const htrb::TMessdaten& record);
    void dropKept();
    qint64 now() const { return clock_.elapsed(); }

    QString strand_;
    OrderStore* store_ = nullptr;
    RequestChannel* channel_ = nullptr;
    int retryMs_ = 10000;

    htrb::TAuftragskopf order_;
    QString problem_;
    int shownProblemKey_ = 0;
    int controllerKey_ = 0;
    int controllerCount_ = 0;
    protocol::OrderState reportedState_ = protocol::OrderState::Created;
    bool stateReported_ = false;
    int lastRecord_ = 0;
    bool fetchAllowed_ = false;
    bool requestOutstanding_ = false;
    bool refetchTried_ = false; // the last refused record answer led to a new connection
    bool runStateDue_ = false;
    bool available_ = true;
    QDateTime outageSince_;
    qint64 retryAt_ = 0;
    qint64 runStateWrittenAt_ = 0;
    // A record in hand while the database took no writes: stored first when writes work again. The
    // store's copy keeps it should the program end before.
    std::optional<htrb::TMessdaten> kept_;
    QString keptFile_;
    QElapsedTimer clock_;
};

} // namespace burnline
