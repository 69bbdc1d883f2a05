/*
 * Gives each database connection the name of who uses it: the operating system user, the machine's
 * host name and the program, or an identity chosen earlier through SetProcessIdentity.
 * ProcessIdentity prefers the chosen identity, held in a function-local static, and builds the
 * three values fresh otherwise. NameSession writes them into the session's USER_SESSION context
 * with one SELECT in a read-only transaction, so it must run on each connection that should carry
 * the names.
 */
#include "fb/session.h"

#include "fb/db.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSysInfo>

#ifndef Q_OS_WIN
#include <pwd.h>
#include <unistd.h>
#endif

namespace htrb::fb {
namespace {

// The trail's columns hold 63 characters.
constexpr int kNameLength = 63;

// Empty until SetProcessIdentity gets a value; passing nullopt returns to the process's own
// identity.
std::optional<SessionIdentity>& chosenIdentity() {
    static std::optional<SessionIdentity> identity;
    return identity;
}

// The account the process runs as, not a variable its caller could set.
QString operatingSystemUser() {
#ifdef Q_OS_WIN
    return qEnvironmentVariable("USERNAME");
#else
    // An effective uid without a passwd entry yields the uid as digits instead of an empty name.
    const passwd* pw = getpwuid(geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(geteuid());
#endif
}

QString programName() {
    const QString name = QCoreApplication::applicationName();
    if (!name.isEmpty()) return name;
    // Without an application name, the last path part of the executable that /proc/self/exe links
    // to; where that link cannot be read the name is empty.
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section('/', -1);
}

} // namespace

SessionIdentity ProcessIdentity() {
    if (chosenIdentity()) return *chosenIdentity();
    return {operatingSystemUser(), QSysInfo::machineHostName(), programName()};
}

void SetProcessIdentity(const std::optional<SessionIdentity>& identity) {
    chosenIdentity() = identity;
}

void NameSession(Connection& connection) {
    const SessionIdentity id = ProcessIdentity();
    Transaction tx(connection, TxMode::ReadOnly);
    Statement st(connection);
    st.prepare(tx, QStringLiteral("SELECT RDB$SET_CONTEXT('USER_SESSION', 'HTRB_BENUTZER', ?), "
                                  "RDB$SET_CONTEXT('USER_SESSION', 'HTRB_STATION', ?), "
                                  "RDB$SET_CONTEXT('USER_SESSION', 'HTRB_PROGRAMM', ?) FROM RDB$DATABASE"));
    const QString values[] = {id.user, id.station, id.program};
    // Each value is cut to 63 characters before binding, e.g. a 70-character host name keeps its
    // first 63.
    for (int i = 0; i < 3; ++i)
        st.setText(i, values[i].left(kNameLength));
    st.execute(tx);
    tx.commit();
}

} // namespace htrb::fb
