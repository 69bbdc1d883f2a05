#pragma once
// Who works through this process's attachments. Every attachment tells the server the operating-system
// user, the station (host name) and the program, so the change trail in the database can name them
// (context variables HTRB_BENUTZER, HTRB_STATION and HTRB_PROGRAMM of USER_SESSION).
#include <QString>
#include <optional>

namespace htrb::fb {

class Connection;

struct SessionIdentity {
    QString user;
    QString station;
    QString program;
};

// The identity this process's attachments name: the one set, else the operating-system user, the host
// name and the program's file name.
SessionIdentity ProcessIdentity();
// nullopt: back to the process's own.
void SetProcessIdentity(const std::optional<SessionIdentity>& identity);

// Names the process identity on the attachment (Connection::attach does this for every attachment).
void NameSession(Connection& connection);

} // namespace htrb::fb
