#include "view/archive.h"

#include <QFile>
#include <qzlib/cp1252.h>
#include <qzlib/fil.h>
#include <qzlib/init.h>

namespace htrb::view {

QString ArchiveFileName(const QString& messnr) {
    const QString name = messnr + QStringLiteral(".dat");
    const bool escapes = messnr.contains(u'/') || messnr.contains(u'\\') || messnr.contains(QChar(0)) ||
                         messnr == QLatin1String(".") || messnr == QLatin1String("..");
    if (escapes) throw ExportError(QStringLiteral("Ungültiger Dateiname: %1").arg(name).toStdString());
    return qz::JoinPath(qz::paths().Archivpath, name);
}

namespace {

class LineFile {
public:
    explicit LineFile(const QString& path) : file_(path) {
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw ExportError::NotWritable(path);
    }
    void line(const QString& text) {
        buf_ += qz::toCp1252(text);
        buf_ += "\r\n";
        if (buf_.size() >= (1 << 20)) flush();
    }
    void close() {
        flush();
        file_.close();
    }

private:
    void flush() {
        if (file_.write(buf_) != buf_.size()) throw ExportError::WriteFailed(file_.fileName());
        buf_.clear();
    }
    QFile file_;
    QByteArray buf_;
};

} // namespace

void WriteArchive(const QString& path, const ArchiveInput& in) {
    LineFile out(path);
    const QString messnr = in.messnr.trimmed();
    out.line(u'[' + messnr + u']');
    for (const OrderColumnText& c : in.orderRow)
        out.line(c.name + u'=' + c.text);
    out.line(u'[' + messnr + QStringLiteral(".Messdaten]"));
    const auto& grid = GridColumns();
    QStringList cells;
    for (int i : in.columnOrder)
        cells << grid[i].name;
    out.line(cells.join(in.separator));
    const int rows = in.table ? in.table->rowCount() : 0;
    for (int row = 0; row < rows; ++row) {
        cells.clear();
        for (int i : in.columnOrder)
            cells << CellText(*in.table, grid[i], row);
        out.line(cells.join(in.separator));
        if (in.progress && (row + 1) % 100 == 0) in.progress(row + 1);
    }
    out.close();
}

} // namespace htrb::view
