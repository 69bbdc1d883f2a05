#pragma once
// What the board shows: every strand's live row (data/live) with how old it is, whether its strand
// program still publishes, the time of its order's last stored record and its open alerts; and an
// order's leakage currents over time for the small trend per strand.
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <fb/db.h>
#include <functional>
#include <optional>

namespace board {

class BoardModel {
public:
    using Connection = std::function<htrb::fb::Connection&()>;
    explicit BoardModel(Connection connection) : connection_(std::move(connection)) {}

    // A strand program silent for longer counts as not running ([BOARD] Veraltet_Minuten).
    void setStaleMinutes(double minutes) { staleMinutes_ = minutes; }
    double staleMinutes() const { return staleMinutes_; }

    // Reads every strand's row anew. Throws fb::Error; the strands read before stay.
    void refresh();
    // The strands as the last refresh read them, each with "alerts" from `alertsOf`.
    const QJsonArray& strands() const { return strands_; }
    // Open alerts per strand, set by the watcher (a JSON array of alert objects).
    void setAlerts(const QString& strand, const QJsonArray& alerts);

    // An order's run state and its leakage currents per position over time, thinned to at most
    // `maxPoints` points per curve; nothing when no order has this test number. Throws fb::Error.
    std::optional<QJsonObject> orderTrend(const QString& messnr, int maxPoints = 2000);

private:
    QDateTime lastRecordOf(int orderKey);

    Connection connection_;
    double staleMinutes_ = 5;
    QJsonArray strands_;
    QHash<QString, QJsonArray> alerts_;
};

} // namespace board
