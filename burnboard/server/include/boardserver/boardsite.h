#pragma once
// The board's paths on an HttpGate: "/" (the page), "/api/strands" (every strand as JSON) and
// "/api/orders/<Mess-Nr.>" (an order's run state and leakage-current trend).
#include "boardserver/boardmodel.h"
#include "boardserver/httpgate.h"

namespace board {

void AddBoardRoutes(HttpGate& gate, BoardModel& model, int pollSeconds = 5);

} // namespace board
