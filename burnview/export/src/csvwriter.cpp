// CSV: the process list separator between fields, the process decimal separator in numbers,
// Windows-1252 text, CR LF line ends. Fields holding the separator, a quote or a line break are
// quoted.
#include "sheets.h"

#include <QDate>
#include <QSaveFile>
#include <charconv>
#include <qzlib/cp1252.h>
#include <qzlib/str.h>
#include <string>

namespace htrb::view {
namespace {

// Output is buffered in a std::string and written to the QSaveFile only when a line end leaves the
// buffer at kChunk (1 MiB) or more. The constructor throws NotWritable if the file cannot be
// opened.
class CsvOut {
public:
    CsvOut(const QString& path, char separator, char decimal) : file_(path), sep_(separator), dec_(decimal) {
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw ExportError::NotWritable(path);
        // The extra 4096 bytes give room for the line that pushes the buffer past kChunk, so that
        // line rarely reallocates.
        buf_.reserve(kChunk + 4096);
    }
    // A separator goes before every field except the first one of a line.
    void field(int index) {
        if (index > 0) buf_ += sep_;
    }
    // std::to_chars writes the shortest form that reads back to the same double, and its '.'
    // becomes the process decimal separator.
    void number(double v) {
        char tmp[32];
        const auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
        for (char* p = tmp; p != r.ptr; ++p)
            if (*p == '.') *p = dec_;
        // Quoting is needed only when the decimal separator equals the field separator. For
        // example, with ',' as both, 1.5 becomes "1,5" with quotes.
        const bool quote = dec_ == sep_ && std::find(tmp, r.ptr, sep_) != r.ptr;
        if (quote) buf_ += '"';
        buf_.append(tmp, r.ptr);
        if (quote) buf_ += '"';
    }
    // The cast truncates toward zero, so 2.9 is written as 2 and -2.9 as -2.
    void integer(double v) {
        char tmp[24];
        const auto r = std::to_chars(tmp, tmp + sizeof tmp, static_cast<long long>(v));
        buf_.append(tmp, r.ptr);
    }
    // A quote inside a quoted field is doubled, so a"b becomes "a""b". Bytes that need no quoting
    // are copied as they are.
    void text(const QByteArray& bytes) {
        const bool quote =
            bytes.contains(sep_) || bytes.contains('"') || bytes.contains('\n') || bytes.contains('\r');
        if (!quote) {
            buf_.append(bytes.constData(), size_t(bytes.size()));
            return;
        }
        buf_ += '"';
        for (char c : bytes) {
            if (c == '"') buf_ += '"';
            buf_ += c;
        }
        buf_ += '"';
    }
    void endLine() {
        buf_ += "\r\n";
        // The size check runs only at line ends, so the buffer can pass kChunk by up to one line.
        if (buf_.size() >= kChunk) flush();
    }
    // The file appears under its name only when complete.
    void close() {
        // Without the commit, QSaveFile drops its temporary file and any existing file at the path
        // stays as it was.
        flush();
        if (!file_.commit()) throw ExportError::WriteFailed(file_.fileName());
    }

private:
    static constexpr size_t kChunk = 1 << 20;
    // A short write counts as a failure and throws WriteFailed.
    void flush() {
        if (file_.write(buf_.data(), qint64(buf_.size())) != qint64(buf_.size()))
            throw ExportError::WriteFailed(file_.fileName());
        buf_.clear();
    }
    QSaveFile file_;
    std::string buf_;
    char sep_, dec_;
};

// "dd.mm.yyyy hh:mm:ss" of a date-time number; the date part is cached, it changes rarely.
class DateTimeText {
public:
    // v counts days from 1899-12-30, and its fraction is the time of day. Rounding can produce
    // 86400 seconds, which rolls over into the next day: 44999.999999999 gives day 45000 at
    // 00:00:00. For 45000.5 the result is day 45000 at 12:00:00.
    QByteArray operator()(double v) {
        const double dayPart = std::floor(v);
        long long seconds = std::llround((v - dayPart) * 86400.0);
        long long day = (long long)dayPart;
        if (seconds >= 86400) seconds -= 86400, ++day;
        if (day != cachedDay_) {
            cachedDay_ = day;
            date_ = QDate(1899, 12, 30).addDays(day).toString(QStringLiteral("dd.MM.yyyy ")).toLatin1();
        }
        const int h = int(seconds / 3600), m = int(seconds / 60 % 60), s = int(seconds % 60);
        const char time[8] = {char('0' + h / 10), char('0' + h % 10), ':',
                              char('0' + m / 10), char('0' + m % 10), ':',
                              char('0' + s / 10), char('0' + s % 10)};
        return date_ + QByteArray(time, 8);
    }

private:
    // The lowest long long never matches a real day, so the first call always formats the date.
    long long cachedDay_ = std::numeric_limits<long long>::min();
    QByteArray date_;
};

char singleByte(QChar c, char fallback) {
    const int code = qz::cp1252Code(c);
    // A code of zero or below means there is no Windows-1252 byte for the character, and the
    // fallback is used.
    return code > 0 ? char(code) : fallback;
}

} // namespace

// Writes a header line of column names, then one line per record. Progress is passed the number of
// records written after each line, and it reports only at multiples of 100.
void WriteCsv(const RecordTable& table, const QString& path, const ExportOptions& options) {
    CsvOut out(path, singleByte(qz::formats().listSeparator, ';'),
               singleByte(qz::formats().decimalSeparator, ','));
    const int columns = table.columnCount();
    for (int c = 0; c < columns; ++c) {
        out.field(c);
        // Header names are converted with toLatin1, while text cells are converted with
        // qz::toCp1252.
        out.text(table.column(c).name.toLatin1());
    }
    out.endLine();
    // The column types are read once here, so the cell loop switches on a plain vector.
    std::vector<ColumnType> types(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c)
        types[c] = table.column(c).type;
    DateTimeText dateTime;
    for (int row = 0; row < table.rowCount(); ++row) {
        for (int c = 0; c < columns; ++c) {
            out.field(c);
            switch (types[c]) {
            case ColumnType::Integer:
                out.integer(table.number(c, row));
                break;
            case ColumnType::Float:
                out.number(table.number(c, row));
                break;
            case ColumnType::DateTime:
                // A date-time cell goes out as formatted text, quoted only if that text holds the
                // separator.
                out.text(dateTime(table.number(c, row)));
                break;
            case ColumnType::Text:
                out.text(qz::toCp1252(table.text(c, row)));
                break;
            }
        }
        out.endLine();
        detail::Progress(options, row + 1);
    }
    out.close();
}

} // namespace htrb::view
