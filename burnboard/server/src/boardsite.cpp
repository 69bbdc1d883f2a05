/*
 * Registers the three routes, each reading the model at request time. The handlers hold a
 * reference, so the model must outlive the gate.
 */
#include "boardserver/boardsite.h"

#include "boardserver/page.h"

#include <QJsonDocument>

namespace board {
namespace {

Reply Json(const QJsonDocument& document, int status = 200) {
    return {status, "application/json; charset=utf-8", document.toJson(QJsonDocument::Compact)};
}

} // namespace

void AddBoardRoutes(HttpGate& gate, BoardModel& model, int pollSeconds) {
    gate.route(QStringLiteral("/"), [&model, pollSeconds](const QString&) {
        return Reply{200, "text/html; charset=utf-8", BoardPage(model.strands(), pollSeconds)};
    });
    gate.route(QStringLiteral("/api/strands"),
               [&model](const QString&) { return Json(QJsonDocument(model.strands())); });
    gate.route(
        QStringLiteral("/api/orders/"),
        [&model](const QString& messnr) {
            // Gets the percent-decoded remainder after "/api/orders/". An unknown test number
            // gives a 404 with a short JSON message.
            const std::optional<QJsonObject> trend = model.orderTrend(messnr);
            if (!trend) return Json(QJsonDocument(QJsonObject{{"fehler", "Auftrag nicht gefunden"}}), 404);
            return Json(QJsonDocument(*trend));
        },
        true);
}

} // namespace board
