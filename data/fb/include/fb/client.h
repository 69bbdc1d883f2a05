#pragma once
// The Firebird client library, loaded once per process.
#include "fb/error.h"
#include <QString>

namespace Firebird {
class IMaster;
class IUtil;
class IStatus;
} // namespace Firebird

namespace htrb::fb {

class Client {
public:
    // Loads the library on first use: `libraryPath` when given, else the system's libfbclient.
    // Prepares the embedded engine's environment first (embedded.h). Later calls return the
    // library already loaded, whatever path they name. Throws Error when it cannot be loaded.
    static Client& load(const QString& libraryPath = {});
    static bool loaded();

    Firebird::IMaster* master() const { return master_; }
    Firebird::IUtil* util() const { return util_; }
    QString libraryPath() const { return path_; }

    // Turns a failed status into an Error with the server text and the SQL error text.
    Error makeError(Firebird::IStatus* status) const;

private:
    Client() = default;
    Firebird::IMaster* master_ = nullptr;
    Firebird::IUtil* util_ = nullptr;
    QString path_;
    int (*sqlcode_)(const long*) = nullptr;
    void (*sqlInterprete_)(short, char*, short) = nullptr;
};

} // namespace htrb::fb
