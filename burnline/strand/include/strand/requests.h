#pragma once
// A telegram with an owner: who sends a request through the link gets its answer, or hears that none
// came, and nobody else has to keep track of what that owner awaits.
#include <protocol/frames.h>

#include <QByteArray>

namespace burnline {

class Requester {
public:
    // A frame of the answer to the owner's request, follow-up frames included. A frame of the request's
    // letter that came after its wait ended is handed here too, marked stale.
    virtual void answered(const protocol::Frame& frame) = 0;
    // The request ended without an answer: its timeout passed, or the connection was lost before it
    // was answered (also while it still waited in the queue).
    virtual void unanswered() = 0;

protected:
    ~Requester() = default;
};

class RequestChannel {
public:
    // Queues `telegram` for `by`; false when it cannot go (offline) and nothing will be reported.
    virtual bool request(const QByteArray& telegram, Requester& by) = 0;

protected:
    ~RequestChannel() = default;
};

} // namespace burnline
