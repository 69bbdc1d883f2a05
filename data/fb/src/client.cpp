/*
 * Loads the Firebird client library once per process and turns failed engine calls into Error
 * values. Client::load, under a mutex, tries the candidate names in order and keeps the first
 * library that exports fb_get_master_interface. It stores the master and util interfaces and the
 * optional isc_sqlcode and isc_sql_interprete entry points in a single process-wide instance that
 * is never freed. makeError formats a status through the util interface, adds the SQL code and its
 * text when those entry points exist, and collects the engine codes that Error's classification
 * methods search.
 */
#include "fb/client.h"

#include "fb/embedded.h"
#include "fb/textcodec.h"

#include <QLibrary>
#include <QMutex>
#include <algorithm>
#include <firebird/Interface.h>

namespace htrb::fb {

// what() carries the server text alone when there is no SQL text, else both joined by a newline.
Error::Error(const QString& serverText, const QString& sqlText, int sqlCode, std::vector<long> engineCodes)
    : std::runtime_error((sqlText.isEmpty() ? serverText : serverText + "\n" + sqlText).toStdString()),
      serverText_(serverText), sqlText_(sqlText), sqlCode_(sqlCode), engineCodes_(std::move(engineCodes)) {}

bool Error::hasEngineCode(long code) const {
    return std::find(engineCodes_.begin(), engineCodes_.end(), code) != engineCodes_.end();
}

// Any listed code anywhere in the vector counts, not only the outermost one.
bool Error::connectionLost() const {
    static const long lost[] = {isc_att_shutdown,  isc_shutdown,      isc_shutinprog, isc_network_error,
                                isc_net_read_err,  isc_net_write_err, isc_conn_lost,  isc_lost_db_connection,
                                isc_bad_db_handle, isc_unavailable};
    for (long code : lost)
        if (hasEngineCode(code)) return true;
    return false;
}

bool Error::databaseRefusesWrites() const {
    static const long refused[] = {isc_read_only_database, isc_read_only_trans,       isc_io_error,
                                   isc_io_write_err,       isc_io_create_err,         isc_io_open_err,
                                   isc_io_access_err,      isc_io_32bit_exceeded_err, isc_no_priv,
                                   isc_no_write_user_priv, isc_sys_request,           isc_virmemexh,
                                   isc_lock_dir_access};
    for (long code : refused)
        if (hasEngineCode(code)) return true;
    return false;
}

bool Error::updateConflict() const {
    return hasEngineCode(isc_update_conflict) || hasEngineCode(isc_deadlock);
}

bool Error::duplicateKey() const {
    return hasEngineCode(isc_unique_key_violation) || hasEngineCode(isc_no_dup);
}

namespace {
QMutex loadLock;

// The error codes of a status vector: pairs of argument kind and value, a C string taking two values.
std::vector<long> engineCodesOf(const intptr_t* v) {
    std::vector<long> codes;
    // Each entry is a kind followed by its values; a counted C string takes a length and a
    // pointer, so it spans three slots. For example {isc_arg_gds, A, isc_arg_string, p,
    // isc_arg_gds, B, isc_arg_end} yields {A, B}. The walk stops at isc_arg_end, on a null vector,
    // or after 256 slots.
    for (int i = 0; v && v[i] != isc_arg_end && i < 256;) {
        const intptr_t kind = v[i];
        if (kind == isc_arg_gds) codes.push_back(long(v[i + 1]));
        i += kind == isc_arg_cstring ? 3 : 2;
    }
    return codes;
}
// Guarded by loadLock and set at most once; later loads return it unchanged.
Client* instance = nullptr;

QStringList candidateNames(const QString& libraryPath) {
    // An explicit path is tried alone, with no fallback to the default names.
    if (!libraryPath.isEmpty()) return {libraryPath};
#ifdef Q_OS_WIN
    return {QStringLiteral("fbclient.dll")};
#else
    return {QStringLiteral("libfbclient.so.2"), QStringLiteral("libfbclient.so")};
#endif
}
} // namespace

bool Client::loaded() {
    QMutexLocker guard(&loadLock);
    return instance != nullptr;
}

Client& Client::load(const QString& libraryPath) {
    QMutexLocker guard(&loadLock);
    // Once loaded, libraryPath is ignored: every later call gets the first library.
    if (instance) return *instance;
    PrepareEmbeddedEnvironment();
    QStringList failures;
    for (const QString& name : candidateNames(libraryPath)) {
        // Never unloaded: the engine keeps threads and handlers for the life of the process.
        QLibrary lib(name);
        if (!lib.load()) {
            failures << lib.errorString();
            continue;
        }
        using MasterFn = Firebird::IMaster* (*)();
        auto getMaster = reinterpret_cast<MasterFn>(lib.resolve("fb_get_master_interface"));
        if (!getMaster) {
            failures << name + ": fb_get_master_interface fehlt";
            continue;
        }
        // The Client is built only after the master entry resolved; isc_sqlcode and
        // isc_sql_interprete may stay null, and makeError checks them before use.
        auto* c = new Client;
        c->master_ = getMaster();
        c->util_ = c->master_->getUtilInterface();
        c->path_ = lib.fileName();
        c->sqlcode_ = reinterpret_cast<int (*)(const long*)>(lib.resolve("isc_sqlcode"));
        c->sqlInterprete_ =
            reinterpret_cast<void (*)(short, char*, short)>(lib.resolve("isc_sql_interprete"));
        instance = c;
        return *instance;
    }
    // Reached only when every candidate failed; the message lists each failure reason.
    throw Error(QStringLiteral("Firebird-Client-Bibliothek nicht ladbar: ") + failures.join("; "));
}

Error Client::makeError(Firebird::IStatus* status) const {
    // The buffer is zeroed and one byte is held back, so the formatted text always stays
    // terminated.
    char buffer[2048] = {};
    util_->formatStatus(buffer, sizeof buffer - 1, status);
    const QString server = FromWin1252(buffer, int(strlen(buffer))).trimmed();
    int code = 0;
    QString sqlText;
    if (sqlcode_) {
        code = sqlcode_(reinterpret_cast<const long*>(status->getErrors()));
        if (sqlInterprete_ && code != 0) {
            char sqlBuffer[512] = {};
            sqlInterprete_(short(code), sqlBuffer, short(sizeof sqlBuffer - 1));
            sqlText = QString::fromLatin1(sqlBuffer).trimmed();
        }
        // Without isc_sql_interprete, or when it gives nothing, the text falls back to the bare
        // code, e.g. "SQL error code = -803".
        if (sqlText.isEmpty() && code != 0) sqlText = QStringLiteral("SQL error code = %1").arg(code);
    }
    return Error(server, sqlText, code, engineCodesOf(status->getErrors()));
}

} // namespace htrb::fb
