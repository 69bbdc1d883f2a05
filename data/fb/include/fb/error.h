#pragma once
#include <QString>
#include <stdexcept>

namespace htrb::fb {

// A failed database call: the server's messages and the SQL error text, kept apart so callers can
// show them the way they need.
class Error : public std::runtime_error {
public:
    Error(const QString& serverText, const QString& sqlText = {}, int sqlCode = 0);
    QString serverText() const { return serverText_; }
    QString sqlText() const { return sqlText_; }
    int sqlCode() const { return sqlCode_; }

private:
    QString serverText_, sqlText_;
    int sqlCode_;
};

} // namespace htrb::fb
