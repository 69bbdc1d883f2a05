#include "schema/tempdb.h"

#include "schema/schema.h"

namespace htrb::schema {

TempDatabase::TempDatabase() {
    if (!dir_.isValid()) throw fb::Error(QStringLiteral("Temporärer Ordner nicht erstellbar"));
    path_ = dir_.filePath(QStringLiteral("HTRB_519.fdb"));
    CreateDatabase(params());
}

fb::ConnectParams TempDatabase::params() const {
    fb::ConnectParams p;
    p.database = path_;
    p.password = QStringLiteral("gravelpit");
    return p;
}

} // namespace htrb::schema
