#pragma once
// A fresh database from the project's schema in a temporary folder, removed with the object.
// For tests and benchmarks.
#include "fb/db.h"
#include <QTemporaryDir>

namespace htrb::schema {

class TempDatabase {
public:
    TempDatabase(); // throws fb::Error when the database cannot be created
    QString path() const { return path_; }
    QString folder() const { return dir_.path(); }
    fb::ConnectParams params() const;

private:
    QTemporaryDir dir_;
    QString path_;
};

} // namespace htrb::schema
