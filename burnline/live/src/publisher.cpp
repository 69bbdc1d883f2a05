#include "strandlive/publisher.h"

#include <QJsonArray>
#include <live/livestate.h>
#include <protocol/vocabulary.h>
#include <records/texts.h>

namespace burnline {
namespace {

// The values of one position as the window shows them: JSON key and cell name pattern (%1 = position).
struct PositionCell {
    const char* key;
    const char* pattern;
};
constexpr PositionCell kPositionCells[] = {
    {"tc", "t%1"},      {"tjPos", "tj%1pos"},   {"tjNeg", "tj%1neg"},   {"iDrm", "idrm%1"},
    {"iRrm", "irrm%1"}, {"igPos", "igpos_0%1"}, {"igNeg", "igneg_0%1"},
};

QString IsoOrEmpty(const QDateTime& t) {
    return t.isValid() ? t.toString(Qt::ISODate) : QString();
}

QJsonArray PositionsOf(const TBoard& board, bool reported) {
    QJsonArray positions;
    for (int n = 1; n <= protocol::kModules; ++n) {
        QJsonObject position{{"position", n}};
        for (const PositionCell& cell : kPositionCells)
            position[cell.key] = board.cells.value(QString::fromLatin1(cell.pattern).arg(n)).text;
        // A switched-off position measures no leakage current on either side: both cells are greyed.
        const auto measures = [&](const char* pattern) {
            return board.cells.value(QString::fromLatin1(pattern).arg(n)).enabled;
        };
        position["off"] = reported && !measures("idrm%1") && !measures("irrm%1");
        positions.append(position);
    }
    return positions;
}

} // namespace

QJsonObject LiveStateOf(const Strand& strand, const QDateTime& offlineSince) {
    const ControllerState& controller = strand.controller();
    const TBoard& board = strand.board();
    const bool holds = controller.orderKey != 0 && strand.records().hasOrder();
    const htrb::TAuftragskopf& order = strand.records().order();
    const int orderState = int(controller.order);
    const double total = holds ? order.DAUER_GESAMT_STD : 0;
    const double remaining = holds && controller.online ? controller.remainingHours : 0;
    return {
        {"strand", strand.ident()},
        {"name", strand.ident()},
        {"online", controller.online},
        {"offlineSince", IsoOrEmpty(offlineSince)},
        {"state", board.state.text},
        {"stateColor", board.state.background.name()},
        {"fault", board.Stoerlabel.trimmed()},
        {"orderKey", holds ? order.AUFTRAGKEY : 0},
        {"order", holds ? order.MESSNR.trimmed() : QString()},
        {"type", holds ? order.TYP.trimmed() : QString()},
        {"orderState",
         holds ? htrb::StatusTexts().at(std::clamp(orderState, 0, htrb::kStatusCount - 1)) : QString()},
        {"hoursTotal", total},
        {"hoursRun", holds && controller.online ? std::max(0.0, total - remaining) : 0.0},
        {"remainingHours", remaining},
        {"records", holds ? order.ANZAHLDATENSAETZE : 0},
        {"positions", PositionsOf(board, controller.online && controller.reported)},
    };
}

LivePublisher::LivePublisher(const Strand& strand, Database database, int intervalMs, QObject* parent)
    : QObject(parent), strand_(strand), database_(std::move(database)) {
    connect(&strand_, &Strand::displayChanged, this, &LivePublisher::noteLink);
    connect(&timer_, &QTimer::timeout, this, &LivePublisher::publish);
    noteLink();
    timer_.start(intervalMs);
}

void LivePublisher::noteLink() {
    const bool online = strand_.controller().online;
    if (online == online_ && (online || offlineSince_.isValid())) return;
    online_ = online;
    offlineSince_ = online ? QDateTime() : QDateTime::currentDateTime();
}

bool LivePublisher::publish() {
    if (!database_.takesWrites()) return false;
    noteLink();
    try {
        if (!htrb::live::WriteLiveRow(database_.connection(), strand_.ident(),
                                      LiveStateOf(strand_, offlineSince_)))
            return false;
    } catch (const htrb::fb::Error&) {
        return false; // the record storage notices and reports the outage; the next tick tries again
    }
    ++published_;
    return true;
}

} // namespace burnline
