/*
 * Writes an order's archive file. It starts with a section of the AUFTRAEGE columns as
 * "name=value" lines, with the memo as quoted lines. A records section follows with the grid
 * captions and one line of cell texts per record, both in the grid's column order. LineFile
 * buffers the lines, converted with qz::toCp1252 and ended by CR LF, and writes them out in
 * blocks.
 */
#include "view/archive.h"

#include <QFile>
#include <QRegularExpression>
#include <qzlib/cp1252.h>
#include <qzlib/fil.h>
#include <qzlib/init.h>
#include <qzlib/str.h>

namespace htrb::view {

QString ArchiveFileName(const QString& messnr) {
    const QString name = messnr + QStringLiteral(".dat");
    // Rejects '/', '\\', NUL and the names "." and ".."; e.g. "A/B" throws with "A/B.dat" in the
    // message.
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
        // The buffer is written out each time it reaches 1 MiB, so memory use stays bounded
        // however many records there are.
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

// The order's memo: written as its lines, each in double quotes, separated by commas.
bool isMemo(const QString& column) {
    return column.compare(QLatin1String("KOMMENTAR"), Qt::CaseInsensitive) == 0;
}

QString memoText(const QString& text) {
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    // Any of CR LF, LF or CR splits the memo into lines; an empty memo gives an empty value rather
    // than a pair of quotes.
    return text.isEmpty() ? QString() : qz::JoinQuotedCsv(text.split(lineEnd));
}

} // namespace

void WriteArchive(const QString& path, const ArchiveInput& in) {
    // Without its order section the file would not be an archive of the run.
    if (in.orderRow.empty())
        throw ExportError(QStringLiteral("Auftrag %1 nicht gefunden: Archiv nicht geschrieben")
                              .arg(in.messnr)
                              .toStdString());
    LineFile out(path);
    const QString messnr = in.messnr.trimmed();
    out.line(u'[' + messnr + u']');
    for (const OrderColumnText& c : in.orderRow)
        out.line(c.name + u'=' + (isMemo(c.name) ? memoText(c.text) : c.text));
    out.line(u'[' + messnr + QStringLiteral(".Messdaten]"));
    const auto& grid = GridColumns();
    QStringList cells;
    for (int i : in.columnOrder)
        cells << grid[i].name;
    out.line(cells.join(in.separator));
    // Without a table only the captions line is written.
    const int rows = in.table ? in.table->rowCount() : 0;
    for (int row = 0; row < rows; ++row) {
        cells.clear();
        for (int i : in.columnOrder)
            cells << CellText(*in.table, grid[i], row);
        out.line(cells.join(in.separator));
        // Progress reports every 100 rows, e.g. after rows 100, 200 and so on.
        if (in.progress && (row + 1) % 100 == 0) in.progress(row + 1);
    }
    out.close();
}

} // namespace htrb::view
