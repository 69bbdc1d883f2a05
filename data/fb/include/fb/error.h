#pragma once
#include <QString>
#include <stdexcept>
#include <vector>

namespace htrb::fb {

// A failed database call: the server's messages and the SQL error text, kept apart so callers can
// show them the way they need.
class Error : public std::runtime_error {
public:
    Error(const QString& serverText, const QString& sqlText = {}, int sqlCode = 0,
          std::vector<long> engineCodes = {});
    QString serverText() const { return serverText_; }
    QString sqlText() const { return sqlText_; }
    int sqlCode() const { return sqlCode_; }
    // The engine's error codes of the status vector, outermost first (empty for our own errors).
    const std::vector<long>& engineCodes() const { return engineCodes_; }
    bool hasEngineCode(long code) const;
    // The attachment is gone or the database refuses attachments (shut down, server or network
    // lost): nothing was written, and the same call may work after attaching again.
    bool connectionLost() const;
    // The database as a whole takes no writes while the attachment lives on: read-only database,
    // a disk or file the server cannot write, missing rights. Unlike a value one record's column
    // cannot take, every other write meets the same refusal until an administrator acts.
    bool databaseRefusesWrites() const;
    // Another transaction changed or locked the same row first: the same work may succeed when
    // it is done again in a new transaction.
    bool updateConflict() const;
    // A unique or primary key already holds the value.
    bool duplicateKey() const;

private:
    QString serverText_, sqlText_;
    int sqlCode_;
    std::vector<long> engineCodes_;
};

} // namespace htrb::fb
