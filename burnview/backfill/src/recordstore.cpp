/*
 * Writes measurement records and order rows through a borrowed connection, which must outlive the
 * store. insert runs one INS_MESSDATENSATZ call in its own transaction and throws on failure;
 * storeRecord applies the store rule around it, keeps the order's count and writes a dump file
 * when the insert fails. updateOrderRun writes the order row through UPD_AUFTRAG. Both failure
 * paths leave the server's text in lastError_ until the next failure.
 */
#include "view/recordstore.h"

#include "view/dumpfile.h"

#include <QStringList>
#include <qzlib/msg.h>
#include <records/datetime.h>
#include <records/texts.h>

namespace htrb::view {
namespace {

// Parameters follow MessFields' order, and bindRecord binds by the same index, so both must walk
// the fields in the same order.
QString insertSql() {
    QStringList params;
    for (const MessField& f : MessFields())
        params << u':' + f.param.toUpper();
    return QStringLiteral("EXECUTE PROCEDURE INS_MESSDATENSATZ (%1)").arg(params.join(QStringLiteral(", ")));
}

void bindRecord(fb::Statement& st, const TMessdaten& r) {
    const auto fields = MessFields();
    for (int i = 0; i < int(fields.size()); ++i) {
        const MessField& f = fields[i];
        switch (f.kind) {
        case MessKind::Integer:
        case MessKind::Flag:
            st.setInt(i, int64_t(MessNumber(r, f)));
            break;
        case MessKind::DateTime:
            st.setDateTime(i, MessNumber(r, f));
            break;
        case MessKind::Float:
            st.setDouble(i, MessNumber(r, f));
            break;
        case MessKind::Text:
            // Only EREIGNIS is cut, to kEreignisLength characters.
            st.setText(i, f.column == QLatin1String("EREIGNIS") ? MessText(r, f).left(kEreignisLength)
                                                                : MessText(r, f));
            break;
        }
    }
}

} // namespace

RecordStore::RecordStore(fb::Connection& connection) : conn_(connection) {}
RecordStore::~RecordStore() = default;

void RecordStore::insert(const TMessdaten& r) {
    fb::Transaction tx(conn_);
    fb::Statement st(conn_);
    st.prepare(tx, insertSql());
    bindRecord(st, r);
    st.execute(tx);
    // Commit is reached only when execute succeeded; a fb::Error leaves before it.
    tx.commit();
}

bool RecordStore::storeRecord(const TMessdaten& r, TAuftragskopf& h, bool force) {
    // A record whose date falls in year 2099 counts as having no real date; with a count of 5,
    // record 5 is not storable but record 6 is.
    const bool storable = h.AUFTRAGKEY != 0 && r.SATZNR != 0 && r.SATZNR > h.ANZAHLDATENSAETZE &&
                          YearOfNumber(r.ZEITPUNKT) != 2099;
    // force skips the whole rule, so even a record with number 0 goes to insert.
    if (!force && !storable) return false;
    try {
        insert(r);
        // Forcing record 3 into an order counting 5 leaves the count at 5: it never goes down.
        if (r.SATZNR >= h.ANZAHLDATENSAETZE) h.ANZAHLDATENSAETZE = r.SATZNR;
        return true;
    } catch (const fb::Error& e) {
        lastError_ = e.serverText();
        qz::ShowError(lastError_);
        // The dump file is named by the record's own key; failing to write it is only shown, and
        // the result stays false.
        try {
            WriteDumpFile(DumpFileName(r.AUFTRAGKEY, r.SATZNR), r);
        } catch (const ImportError& dumpFailed) {
            qz::ShowError(QString::fromUtf8(dumpFailed.what()));
        }
        return false;
    }
}

bool RecordStore::updateOrderRun(const TAuftragskopf& h) {
    if (h.AUFTRAGKEY == 0) return true;
    try {
        fb::Transaction tx(conn_);
        fb::Statement st(conn_);
        st.prepare(tx,
                   QStringLiteral("EXECUTE PROCEDURE UPD_AUFTRAG (:AUFTRAGKEY, :BEDIENER, :STRANG, :DATUM, "
                                  ":ANZAHLDATENSAETZE, :RESTLAUFZEIT, :STATUS)"));
        st.setInt("AUFTRAGKEY", h.AUFTRAGKEY);
        st.setText("BEDIENER", h.BEDIENER);
        st.setText("STRANG", h.STRANG);
        st.setDateTime("DATUM", h.DATUM);
        st.setInt("ANZAHLDATENSAETZE", h.ANZAHLDATENSAETZE);
        st.setDouble("RESTLAUFZEIT", h.RESTLAUFZEIT);
        // A status beyond the text table is written as the table's first text.
        st.setText("STATUS", StatusTexts()[h.Status < kStatusCount ? h.Status : 0]);
        st.execute(tx);
        tx.commit();
        return true;
    } catch (const fb::Error& e) {
        lastError_ = e.serverText();
        qz::ShowError(lastError_);
        return false;
    }
}

} // namespace htrb::view
