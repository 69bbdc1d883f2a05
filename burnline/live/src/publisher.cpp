/*
 * Builds the strand's live row as JSON from the controller state, the board's cells, the limit
 * event of each position and a count of the dump files waiting. A timer publishes the row through
 * WriteLiveRow. The link state is noted before each write, so offlineSince marks when the link
 * went down. After a successful write, the open alerts are read and AlertFeed turns them into
 * begin and end lines for alertNoted. Record signals feed PositionEvents as records arrive, and
 * the owner of each dump file's order key is looked up once and then cached.
 */
#include "strandlive/publisher.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <data/dump.h>
#include <fb/error.h>
#include <live/alertkinds.h>
#include <live/livestate.h>
#include <protocol/record.h>
#include <protocol/vocabulary.h>
#include <qzlib/init.h>
#include <records/texts.h>

namespace burnline {
namespace {

// The values of one position as the window shows them: JSON key and cell name pattern (%1 = position).
struct PositionCell {
    const char* key;
    const char* pattern;
};
// Seven values per position, with %1 replaced by the position number: for position 3 the gate
// cells are igpos_03 and igneg_03.
constexpr PositionCell kPositionCells[] = {
    {"tc", "t%1"},      {"tjPos", "tj%1pos"},   {"tjNeg", "tj%1neg"},   {"iDrm", "idrm%1"},
    {"iRrm", "irrm%1"}, {"igPos", "igpos_0%1"}, {"igNeg", "igneg_0%1"},
};

// An invalid time gives an empty string, so the row always holds a string in that field.
QString IsoOrEmpty(const QDateTime& t) {
    return t.isValid() ? t.toString(Qt::ISODate) : QString();
}

QJsonArray PositionsOf(const TBoard& board, bool reported, const PositionEvents* events) {
    QJsonArray positions;
    for (int n = 1; n <= protocol::kModules; ++n) {
        QJsonObject position{{"position", n}};
        for (const PositionCell& cell : kPositionCells)
            position[cell.key] = board.cells.value(QString::fromLatin1(cell.pattern).arg(n)).text;
        // A switched-off position measures no leakage current on either side: both cells are greyed.
        const auto measures = [&](const char* pattern) {
            return board.cells.value(QString::fromLatin1(pattern).arg(n)).enabled;
        };
        // Greyed cells count as switched off only once the controller is online and has reported.
        position["off"] = reported && !measures("idrm%1") && !measures("irrm%1");
        position["event"] = events ? events->textOf(n) : QString();
        positions.append(position);
    }
    return positions;
}

// Limit events name the position they concern; the others concern the whole strand.
bool LocatedEvent(int event) {
    return event == protocol::Event::TemperatureLimit || event == protocol::Event::CurrentLimit ||
           event == protocol::Event::GateCurrentLimit;
}

} // namespace

// A new order key clears every text first, so events from an earlier order never show. After that,
// only limit events are kept, and each one replaces the earlier text of its position.
void PositionEvents::onRecord(const protocol::RecordAnswer& record, int orderKey) {
    if (orderKey != orderKey_) {
        texts_.fill(QString());
        orderKey_ = orderKey;
    }
    if (!LocatedEvent(record.event)) return;
    // The last two decimal digits give the position, so 305 gives 5. Results outside 1 … kModules
    // are dropped.
    const int position = record.eventPosition % 100;
    if (position < 1 || position > protocol::kModules) return;
    texts_[position - 1] = Names().EventName(record.event, record.eventPosition);
}

QString PositionEvents::textOf(int position) const {
    // A position out of range gives an empty text instead of reading outside the array.
    return position >= 1 && position <= protocol::kModules ? texts_[position - 1] : QString();
}

DumpCensus CountDumpFiles(const QString& folder, const std::function<bool(int)>& belongs) {
    DumpCensus census;
    const QFileInfoList files = QDir(folder).entryInfoList(htrb::DumpFileFilter(), QDir::Files);
    for (const QFileInfo& file : files) {
        const std::optional<htrb::DumpFileId> id = htrb::DumpFileIdOf(file.fileName());
        // `belongs` is asked only about files whose names parse to an id. It may query the
        // database, and an error thrown there ends the count and reaches the caller.
        if (!id || !belongs(id->auftragkey)) continue;
        ++census.count;
        const QDateTime written = file.lastModified();
        // The oldest file is the one with the smallest last-modified time.
        if (!census.oldest.isValid() || written < census.oldest) census.oldest = written;
    }
    return census;
}

QJsonObject LiveStateOf(const Strand& strand, const QDateTime& offlineSince, const PositionEvents* events,
                        const DumpCensus& dumps, const QDateTime& now) {
    const ControllerState& controller = strand.controller();
    const TBoard& board = strand.board();
    // `holds` needs both a nonzero order key at the controller and an order in the records.
    // Without it, every order field is zero or empty.
    const bool holds = controller.orderKey != 0 && strand.records().hasOrder();
    const htrb::TAuftragskopf& order = strand.records().order();
    const double total = holds ? order.DAUER_GESAMT_STD : 0;
    // Hours count only while the link is up. With 120 hours in total and 30 remaining, hoursRun is
    // 90. It is clamped at 0, and both values are 0 while offline.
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
        {"orderState", holds ? htrb::StatusText(controller.order) : QString()},
        {"hoursTotal", total},
        {"hoursRun", holds && controller.online ? std::max(0.0, total - remaining) : 0.0},
        {"remainingHours", remaining},
        {"records", holds ? order.ANZAHLDATENSAETZE : 0},
        {"positions", PositionsOf(board, controller.online && controller.reported, events)},
        {"dumpFiles", dumps.count},
        {"dumpOldest", IsoOrEmpty(dumps.oldest)},
        // By this station's clock, so that another station's clock does not change how long they wait.
        {"dumpWaitingSeconds", dumps.oldest.isValid() ? std::max<qint64>(0, dumps.oldest.secsTo(now)) : 0},
    };
}

std::map<int, QString> ReadOpenAlerts(htrb::fb::Connection& c, const QString& strand) {
    // A read-only transaction. ORDER BY and the map both keep the alerts in ascending id order.
    htrb::fb::Transaction tx(c, htrb::fb::TxMode::ReadOnly);
    htrb::fb::Statement st(c);
    // That the strand program does not report is no news to the strand program reading this.
    st.prepare(tx, QStringLiteral("SELECT ALARMID, TEXT FROM ALARME WHERE ENDE IS NULL AND STRANG = ? "
                                  "AND ART <> ? ORDER BY ALARMID"));
    st.setText(0, strand);
    st.setText(1, htrb::live::alertkind::Silent);
    st.open(tx);
    std::map<int, QString> open;
    while (st.fetch())
        open[int(st.asInt(0))] = st.asText(1);
    return open;
}

// First, each shown alert that is no longer open gets an end line and is forgotten, in id order.
// Then each open alert not yet shown gets a begin line. An alert that stays open keeps its first
// text, because emplace does not replace an entry.
QList<AlertFeed::Line> AlertFeed::update(const std::map<int, QString>& open) {
    QList<Line> lines;
    for (auto it = shown_.begin(); it != shown_.end();) {
        if (open.count(it->first)) {
            ++it;
            continue;
        }
        lines.append({it->second + QStringLiteral(" – behoben"), false});
        it = shown_.erase(it);
    }
    for (const auto& [id, text] : open)
        if (shown_.emplace(id, text).second) lines.append({QStringLiteral("Alarm: ") + text, true});
    return lines;
}

LivePublisher::LivePublisher(Strand& strand, Database database, int intervalMs, QObject* parent)
    : QObject(parent), strand_(strand), database_(std::move(database)), dumpFolder_(qz::paths().Temppath) {
    connect(&strand_, &Strand::displayChanged, this, &LivePublisher::noteLink);
    connect(&strand_.records(), &RecordKeeper::recordReceived, this,
            [this](const protocol::RecordAnswer& record) {
                // Each record is assigned to the order the controller holds when the record
                // arrives.
                events_.onRecord(record, strand_.controller().orderKey);
            });
    connect(&timer_, &QTimer::timeout, this, &LivePublisher::publish);
    noteLink();
    timer_.start(intervalMs);
}

void LivePublisher::noteLink() {
    const bool online = strand_.controller().online;
    // Returns early when nothing changed, except when offline with no time stamped yet. That
    // happens at construction, because online_ starts false. Going offline stamps the current
    // time, and going online clears it.
    if (online == online_ && (online || offlineSince_.isValid())) return;
    online_ = online;
    offlineSince_ = online ? QDateTime() : QDateTime::currentDateTime();
}

bool LivePublisher::publish() {
    // noteLink also runs on every displayChanged, so skipped ticks do not lose the time the link
    // went down.
    if (!database_.takesWrites()) return false;
    noteLink();
    htrb::fb::Connection& connection = database_.connection();
    try {
        // The keyOfStrand queries run inside this try, so their errors also skip the tick.
        const DumpCensus dumps =
            dumpFolder_.isEmpty()
                ? DumpCensus{}
                : CountDumpFiles(dumpFolder_, [&](int key) { return keyOfStrand(connection, key); });
        // A refused write is not counted, and the alerts are not read.
        if (!htrb::live::WriteLiveRow(connection, strand_.ident(),
                                      LiveStateOf(strand_, offlineSince_, &events_, dumps)))
            return false;
    } catch (const htrb::fb::Error&) {
        return false; // the record storage notices and reports the outage; the next tick tries again
    }
    ++published_;
    // Alerts are read only after a successful write, and an error here does not undo the count.
    try {
        readAlerts(connection);
    } catch (const htrb::fb::Error&) {
        // read again with the next publication
    }
    return true;
}

bool LivePublisher::keyOfStrand(htrb::fb::Connection& c, int key) {
    // Answers are cached by key, negative ones included, so each key costs at most one query over
    // all publications.
    if (const auto known = strandKeys_.constFind(key); known != strandKeys_.constEnd()) return *known;
    htrb::fb::Transaction tx(c, htrb::fb::TxMode::ReadOnly);
    htrb::fb::Statement st(c);
    st.prepare(tx, QStringLiteral("SELECT STRANG FROM AUFTRAEGE WHERE AUFTRAGKEY = ?"));
    st.setInt(0, key);
    st.open(tx);
    // An order deleted since is nobody's: its file is left to the back-fill's own checks.
    const bool ours = st.fetch() && st.asText(0).trimmed() == strand_.ident();
    strandKeys_.insert(key, ours);
    return ours;
}

void LivePublisher::readAlerts(htrb::fb::Connection& c) {
    // Lines arrive in the feed's order: ended alerts first, then the newly open ones.
    for (const AlertFeed::Line& line : alerts_.update(ReadOpenAlerts(c, strand_.ident())))
        emit alertNoted(line.text, line.begins);
}

} // namespace burnline
