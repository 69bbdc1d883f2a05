#include "view/loader.h"

#include <QHash>
#include <QStringList>
#include <atomic>
#include <exception>
#include <limits>
#include <thread>

namespace htrb::view {

QString RecordSelectSql() {
    QStringList names;
    for (const ColumnDef& c : RecordColumns())
        names << c.name;
    return QStringLiteral("SELECT %1 FROM MESSDATEN WHERE AUFTRAGKEY = ? ORDER BY ZEITPUNKT, SATZNR")
        .arg(names.join(QStringLiteral(", ")));
}

namespace {

// What the first transaction sees of the order.
struct OrderView {
    int count = 0;
    qint64 versions = 0; // sum of the record versions (the numbers of the transactions that wrote them)
    bool timed = false;  // at least one time stamp
    double first = 0, last = 0;
};

OrderView viewOf(fb::Connection& connection, fb::Transaction& tx, int auftragkey) {
    fb::Statement st(connection);
    st.prepare(tx, QStringLiteral("SELECT COUNT(*), SUM(RDB$RECORD_VERSION), MIN(ZEITPUNKT), MAX(ZEITPUNKT) "
                                  "FROM MESSDATEN WHERE AUFTRAGKEY = ?"));
    st.setInt(0, auftragkey);
    st.execute(tx);
    OrderView v;
    v.count = int(st.asInt(0));
    v.versions = st.asInt(1);
    v.timed = !st.isNull(2);
    v.first = st.asDateTime(2);
    v.last = st.asDateTime(3);
    return v;
}

// The whole order, or the records before a time stamp (and those without one) or from it on. The
// parts follow each other in the order of the whole: the later part is read backwards, from the end
// of the arrays, so neither part needs to know where the other ends.
enum class Part { Whole, Earlier, Later };

QString partSql(Part part) {
    QStringList names;
    for (const ColumnDef& c : RecordColumns())
        names << c.name;
    const QString select = QStringLiteral("SELECT %1, RDB$RECORD_VERSION FROM MESSDATEN WHERE AUFTRAGKEY = ?")
                               .arg(names.join(", "));
    switch (part) {
    case Part::Whole:
        break;
    case Part::Earlier:
        return select +
               QStringLiteral(" AND (ZEITPUNKT < ? OR ZEITPUNKT IS NULL) ORDER BY ZEITPUNKT, SATZNR");
    case Part::Later:
        // Exactly the reverse of the whole's order, whose nulls come first.
        return select + QStringLiteral(
                            " AND ZEITPUNKT >= ? ORDER BY ZEITPUNKT DESC NULLS LAST, SATZNR DESC NULLS LAST");
    }
    return select + QStringLiteral(" ORDER BY ZEITPUNKT, SATZNR");
}

// Distinct texts of one thread, merged into the table's once the thread is done.
class LocalTexts {
public:
    LocalTexts() { texts_.push_back(QString()); }
    uint32_t intern(const QString& text) {
        if (text.isEmpty()) return 0;
        auto it = index_.constFind(text);
        if (it != index_.constEnd()) return *it;
        texts_.push_back(text);
        index_.insert(text, uint32_t(texts_.size() - 1));
        return uint32_t(texts_.size() - 1);
    }
    const std::vector<QString>& texts() const { return texts_; }

private:
    std::vector<QString> texts_;
    QHash<QString, uint32_t> index_;
};

struct Filled {
    int rows = 0;
    qint64 versions = 0;
    bool overflow = false;  // more records than the first view holds
    bool cancelled = false; // the caller gave up on the load
};

bool cancelled(const std::atomic<bool>* cancel) {
    return cancel && cancel->load(std::memory_order_relaxed);
}

// Reads one part into the table's arrays. Every record takes one place of `free`; when none is
// left the part differs from the first view and the read stops.
template <class Intern>
Filled readPart(fb::Connection& connection, fb::Transaction& tx, int auftragkey, Part part, double boundary,
                RecordTable& table, std::atomic<int>& free, const std::atomic<bool>* cancel, Intern intern) {
    fb::Statement select(connection);
    select.prepare(tx, partSql(part));
    select.setInt(0, auftragkey);
    if (part != Part::Whole) select.setDateTime(1, boundary);
    select.open(tx);
    const int columns = table.columnCount();
    std::vector<double*> numberColumns(size_t(columns), nullptr);
    std::vector<uint32_t*> textColumns(size_t(columns), nullptr);
    for (int c = 0; c < columns; ++c) {
        if (table.column(c).type == ColumnType::Text)
            textColumns[c] = table.textColumn(c).data();
        else
            numberColumns[c] = table.numberColumn(c).data();
    }
    const int total = table.rowCount();
    Filled f;
    while (select.fetch()) {
        if (cancelled(cancel)) {
            f.cancelled = true;
            break;
        }
        if (free.fetch_sub(1) <= 0) {
            f.overflow = true;
            break;
        }
        const int row = part == Part::Later ? total - 1 - f.rows : f.rows;
        for (int c = 0; c < columns; ++c) {
            if (numberColumns[c])
                numberColumns[c][row] = select.asDouble(c);
            else
                textColumns[c][row] = intern(select.asText(c));
        }
        f.versions += select.asInt(columns);
        ++f.rows;
    }
    select.close();
    return f;
}

} // namespace

std::unique_ptr<RecordTable> LoadOrderRecords(fb::Connection& connection, int auftragkey) {
    return LoadOrderRecords(connection, auftragkey, LoadOptions{});
}

std::unique_ptr<RecordTable> LoadOrderRecords(fb::Connection& connection, int auftragkey,
                                              const LoadOptions& options, LoadInfo* info) {
    LoadInfo ignored;
    if (!info) info = &ignored;
    *info = LoadInfo{};
    auto table = std::make_unique<RecordTable>();
    fb::Transaction tx(connection, fb::TxMode::Snapshot);
    const OrderView view = viewOf(connection, tx, auftragkey);
    // Arrays of the exact count: the parts fill them by position, no reallocation while fetching.
    table->resize(view.count);
    auto intern = [&table](const QString& text) { return table->internText(text); };
    std::atomic<int> free{view.count};

    if (view.count >= options.parallelFrom && view.timed && view.first < view.last) {
        const double boundary = view.first + (view.last - view.first) / 2;
        if (options.beforeSecondView) options.beforeSecondView();
        Filled later;
        LocalTexts laterTexts;
        std::exception_ptr laterFailed;
        std::thread second([&] {
            try {
                fb::Connection attachment;
                attachment.attach(connection.params());
                fb::Transaction laterTx(attachment, fb::TxMode::Snapshot);
                later = readPart(attachment, laterTx, auftragkey, Part::Later, boundary, *table, free,
                                 options.cancel,
                                 [&laterTexts](const QString& text) { return laterTexts.intern(text); });
                laterTx.commit();
            } catch (...) {
                laterFailed = std::current_exception();
            }
        });
        Filled earlier;
        try {
            earlier = readPart(connection, tx, auftragkey, Part::Earlier, boundary, *table, free,
                               options.cancel, intern);
        } catch (...) {
            free = std::numeric_limits<int>::min() / 2; // the second read stops at its next record
            second.join();
            throw;
        }
        second.join();
        if (earlier.cancelled || later.cancelled || cancelled(options.cancel)) return nullptr;
        // The later part came from a second transaction: it counts only when it holds what the first
        // view holds there (the same number of records written by the same transactions). Otherwise
        // a change came in between, or the second attachment failed: the first view is read whole.
        if (!laterFailed && !earlier.overflow && !later.overflow && earlier.rows + later.rows == view.count &&
            earlier.versions + later.versions == view.versions) {
            std::vector<uint32_t> ids;
            for (const QString& text : laterTexts.texts())
                ids.push_back(table->internText(text));
            for (int c = 0; c < table->columnCount(); ++c)
                if (table->column(c).type == ColumnType::Text) {
                    std::vector<uint32_t>& column = table->textColumn(c);
                    for (int row = view.count - later.rows; row < view.count; ++row)
                        column[size_t(row)] = ids[column[size_t(row)]];
                }
            tx.commit();
            info->secondRecords = later.rows;
            return table;
        }
        info->readAgain = true;
        free = view.count;
    }
    if (cancelled(options.cancel)) return nullptr;
    const Filled whole =
        readPart(connection, tx, auftragkey, Part::Whole, 0, *table, free, options.cancel, intern);
    if (whole.cancelled) return nullptr;
    tx.commit();
    table->resize(whole.rows); // one transaction sees what it counted; only a broken engine differs
    return table;
}

} // namespace htrb::view
