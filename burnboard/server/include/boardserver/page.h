#pragma once
// The board's one page: all strands, drawn in the browser from the same JSON as /api/strands. The
// strands at the time of the request are part of the page, so it shows correct values before its
// first poll (and in a browser that takes one picture of it).
#include <QByteArray>
#include <QJsonArray>

namespace board {

QByteArray BoardPage(const QJsonArray& strands, int pollSeconds = 5);

} // namespace board
