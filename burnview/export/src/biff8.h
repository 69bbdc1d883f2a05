#pragma once
// A small writer of Excel 97–2003 workbooks (BIFF8 records in a compound document), streaming to
// disk: cells go out as they are written, so memory does not grow with the number of rows.
#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <vector>

namespace htrb::view::biff8 {

// Cell styles the workbook offers.
enum class Style { General, Decimals0, Decimals2, DateTime, Bold };

class Workbook {
public:
    // The sheets are known up front: their positions are recorded in the workbook header.
    Workbook(const QString& path, const QStringList& sheetNames);
    ~Workbook();

    void beginSheet(int rows, int columns); // the next sheet, with its used size
    void number(int row, int column, double value, Style style);
    void text(int row, int column, const QString& value, Style style);
    void endSheet();
    // Writes the container and puts the file in place; throws ExportError on a write error.
    void close();

private:
    void record(quint16 type, const QByteArray& data);
    void writeGlobals();
    void flush();
    void writeContainer();

    QSaveFile file_; // written under a temporary name, renamed when complete
    QStringList sheets_;
    QByteArray buf_;
    qint64 streamSize_ = 0;                 // bytes of the workbook stream written so far
    std::vector<qint64> sheetOffsetFields_; // stream positions of the sheet offsets to patch
    std::vector<quint32> sheetOffsets_;
};

} // namespace htrb::view::biff8
