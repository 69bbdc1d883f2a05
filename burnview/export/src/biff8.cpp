/*
 * Writes an XLS (BIFF8) workbook inside a compound document container. Workbook streams records
 * into a buffer, starting after a reserved header sector. The constructor writes the global
 * records, including one sheet entry per name whose stream offset is not yet known. beginSheet,
 * number, text and endSheet then write each sheet in turn. close pads the stream and patches in
 * the sheet offsets; writeContainer appends the directory, FAT and DIFAT and finally writes the
 * header at offset 0. Calls must run: constructor, one beginSheet…endSheet per name, then close.
 */
#include "biff8.h"

#include "sheets.h"
#include "view/export.h"

#include <QtEndian>
#include <cstring>

namespace htrb::view::biff8 {
namespace {

constexpr int kSector = 512;
constexpr quint32 kFreeSect = 0xFFFFFFFF, kEndOfChain = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD,
                  kDifSect = 0xFFFFFFFC, kNoStream = 0xFFFFFFFF;
constexpr int kHeaderFatSlots = 109;
constexpr int kMinStream = 4096; // smaller streams would belong to the mini stream

// Cell XF indices: 15 style XFs come first, then the cell XFs in Style order.
constexpr quint16 kFirstCellXf = 15;
// The custom number format index defined in the globals for date-time cells and referenced by
// their XF.
constexpr quint16 kDateFormat = 164;

// Little-endian byte builder; each method appends to data and returns *this so calls chain.
class Bytes {
public:
    Bytes& u8(quint8 v) { return raw(&v, 1); }
    Bytes& u16(quint16 v) {
        v = qToLittleEndian(v);
        return raw(&v, 2);
    }
    Bytes& u32(quint32 v) {
        v = qToLittleEndian(v);
        return raw(&v, 4);
    }
    Bytes& f64(double v) {
        quint64 bits;
        // The double's bits are copied with memcpy and then written as 8 little-endian bytes.
        std::memcpy(&bits, &v, 8);
        bits = qToLittleEndian(bits);
        return raw(&bits, 8);
    }
    Bytes& zeros(int n) {
        data.append(n, '\0');
        return *this;
    }
    // Unicode string body: option byte, then 8-bit characters when all fit, else UTF-16LE.
    Bytes& chars(const QString& s) {
        bool compressed = true;
        for (QChar c : s)
            compressed = compressed && c.unicode() < 0x100;
        // E.g. "data" gives option 0 and four single bytes, while a name holding U+03A9 gives
        // option 1 and two bytes per character.
        u8(compressed ? 0 : 1);
        for (QChar c : s)
            compressed ? u8(quint8(c.unicode())) : u16(c.unicode());
        return *this;
    }
    Bytes& raw(const void* p, int n) {
        data.append(static_cast<const char*>(p), n);
        return *this;
    }
    QByteArray data;
};

QByteArray bof(quint16 kind) {
    return Bytes().u16(0x0600).u16(kind).u16(0x0DBB).u16(0x07CC).u32(0).u32(0x06).data;
}

QByteArray font(bool bold) {
    const QString name = QStringLiteral("Arial");
    return Bytes()
        // Bit 0 of the options repeats "bold" for readers of older versions.
        .u16(200)
        .u16(bold ? 1 : 0)
        .u16(0x7FFF)
        .u16(bold ? 700 : 400)
        .u16(0)
        .u8(0)
        .u8(0)
        .u8(0)
        .u8(0)
        .u8(quint8(name.size()))
        .chars(name)
        .data;
}

// `style` switches between the values of a style XF and those of a cell XF.
QByteArray xf(quint16 fontIndex, quint16 format, bool style) {
    return Bytes()
        .u16(fontIndex)
        .u16(format)
        .u16(style ? 0xFFF5 : 0x0001)
        .u8(0x20)
        .u8(0)
        .u8(0)
        .u8(style ? 0 : 0xF8)
        .u32(0)
        .u32(0)
        .u16(0x20C0)
        .data;
}

} // namespace

Workbook::Workbook(const QString& path, const QStringList& sheetNames) : file_(path), sheets_(sheetNames) {
    if (!file_.open(QIODevice::WriteOnly)) throw ExportError::NotWritable(path);
    // The compound document header is written last; the workbook stream starts at sector 0.
    file_.write(QByteArray(kSector, '\0'));
    writeGlobals();
}

// Without close() the file is discarded: an earlier file of the name stays as it was.
Workbook::~Workbook() = default;

void Workbook::record(quint16 type, const QByteArray& data) {
    Bytes h;
    // Each record is a 4-byte header of type and body length, then the body; streamSize_ counts
    // every byte, so it always holds the stream position of the next record.
    h.u16(type).u16(quint16(data.size()));
    buf_ += h.data;
    buf_ += data;
    streamSize_ += 4 + data.size();
    if (buf_.size() >= (1 << 20)) flush();
}

void Workbook::flush() {
    if (file_.write(buf_) != buf_.size()) throw ExportError::WriteFailed(file_.fileName());
    buf_.clear();
}

void Workbook::writeGlobals() {
    record(0x0809, bof(0x0005));
    record(0x0042, Bytes().u16(1200).data); // code page: UTF-16
    record(0x003D,
           Bytes().u16(0).u16(0).u16(0x4000).u16(0x2000).u16(0x38).u16(0).u16(0).u16(1).u16(0x258).data);
    for (int i = 0; i < 4; ++i)
        record(0x0031, font(false));
    record(0x0031, font(true)); // font index 5 (index 4 does not exist in BIFF)
    const QString dateFormat = QStringLiteral("dd.mm.yyyy hh:mm:ss");
    record(0x041E, Bytes().u16(kDateFormat).u16(quint16(dateFormat.size())).chars(dateFormat).data);
    // Fifteen style XFs, then five cell XFs in Style order, so kFirstCellXf + style picks the XF;
    // reordering these lines changes every cell's format.
    for (int i = 0; i < kFirstCellXf; ++i)
        record(0x00E0, xf(0, 0, true));
    record(0x00E0, xf(0, 0, false));                         // General
    record(0x00E0, xf(0, 1, false));                         // "0"
    record(0x00E0, xf(0, 2, false));                         // "0.00"
    record(0x00E0, xf(0, kDateFormat, false));               // date and time
    record(0x00E0, xf(5, 0, false));                         // bold
    record(0x0293, Bytes().u16(0x8000).u8(0).u8(0xFF).data); // style "Normal"
    for (const QString& name : sheets_) {
        // Remembers where this entry's offset field sits: 4 bytes past the record start, skipping
        // the header. close overwrites the zero written here.
        sheetOffsetFields_.push_back(streamSize_ + 4);
        record(0x0085, Bytes().u32(0).u16(0).u8(quint8(name.size())).chars(name).data);
    }
    record(0x000A, {});
}

void Workbook::beginSheet(int rows, int columns) {
    // The sheet's own start position, written by close into the field recorded for the sheet with
    // the same index.
    sheetOffsets_.push_back(quint32(streamSize_));
    record(0x0809, bof(0x0010));
    // The row count includes the header row.
    record(0x0200, Bytes().u32(0).u32(quint32(rows)).u16(0).u16(quint16(columns)).u16(0).data);
    record(0x023E, Bytes().u16(0x06B6).u16(0).u16(0).u32(64).u16(0).u16(0).u32(0).data);
}

void Workbook::number(int row, int column, double value, Style style) {
    record(0x0203,
           Bytes().u16(quint16(row)).u16(quint16(column)).u16(kFirstCellXf + quint16(style)).f64(value).data);
}

void Workbook::text(int row, int column, const QString& value, Style style) {
    // The text is cut to 255 characters before its length is written.
    const QString v = value.left(255);
    record(0x0204, Bytes()
                       .u16(quint16(row))
                       .u16(quint16(column))
                       .u16(kFirstCellXf + quint16(style))
                       .u16(quint16(v.size()))
                       .chars(v)
                       .data);
}

void Workbook::endSheet() {
    record(0x000A, {});
}

void Workbook::close() {
    if (sheetOffsets_.size() != sheetOffsetFields_.size())
        throw ExportError("XLS: Anzahl der Blätter stimmt nicht");
    // Padding to 4096 bytes keeps the stream at the size kMinStream names.
    if (streamSize_ < kMinStream) {
        buf_.append(int(kMinStream - streamSize_), '\0');
        streamSize_ = kMinStream;
    }
    // The stream ends on a sector boundary so the directory follows without a gap.
    buf_.append(int((kSector - streamSize_ % kSector) % kSector), '\0');
    flush();
    for (size_t i = 0; i < sheetOffsets_.size(); ++i) {
        // The stream starts after the header sector, so a stream offset lies at kSector plus that
        // offset in the file.
        file_.seek(kSector + sheetOffsetFields_[i]);
        Bytes b;
        b.u32(sheetOffsets_[i]);
        file_.write(b.data);
    }
    writeContainer();
    if (!file_.commit()) throw ExportError::WriteFailed(file_.fileName());
}

// Compound document: [header][workbook stream sectors][directory][FAT sectors][DIFAT sectors].
void Workbook::writeContainer() {
    const quint32 streamSectors = quint32((streamSize_ + kSector - 1) / kSector);
    const quint32 dirSector = streamSectors;
    quint32 fatSectors = 1, difatSectors = 0;
    for (;;) {
        // Each FAT sector maps 128 sectors, the header holds 109 FAT positions and each DIFAT
        // sector 127 more. fatSectors grows until the FAT covers the stream, the directory, the
        // FAT and the DIFAT; e.g. 10 stream sectors give 12 in all and one FAT sector.
        difatSectors = fatSectors > kHeaderFatSlots ? (fatSectors - kHeaderFatSlots + 126) / 127 : 0;
        const quint32 total = streamSectors + 1 + fatSectors + difatSectors;
        if (quint64(fatSectors) * 128 >= total) break;
        ++fatSectors;
    }
    const quint32 firstFat = dirSector + 1, firstDifat = firstFat + fatSectors;

    file_.seek(kSector + qint64(streamSectors) * kSector);
    auto entry = [](const QString& name, quint8 type, quint32 child, quint32 start, quint32 size) {
        Bytes e;
        for (QChar c : name)
            e.u16(c.unicode());
        // The UTF-16 name is padded to 64 bytes; the length field counts its bytes plus a
        // terminating null, e.g. 18 for "Workbook".
        e.zeros(64 - 2 * int(name.size()));
        e.u16(name.isEmpty() ? 0 : quint16(2 * (name.size() + 1))).u8(type).u8(1);
        e.u32(kNoStream).u32(kNoStream).u32(child).zeros(16).u32(0).zeros(16).u32(start).u32(size).u32(0);
        return e.data;
    };
    // Four 128-byte entries fill the one directory sector: the root (whose child is entry 1), the
    // workbook stream starting at sector 0, and two empty entries.
    QByteArray dir = entry(QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0);
    dir += entry(QStringLiteral("Workbook"), 2, kNoStream, 0, quint32(streamSize_));
    dir += entry(QString(), 0, kNoStream, 0, 0);
    dir += entry(QString(), 0, kNoStream, 0, 0);
    file_.write(dir);

    Bytes fat;
    for (quint32 s = 0; s < streamSectors; ++s)
        fat.u32(s + 1 == streamSectors ? kEndOfChain : s + 1);
    fat.u32(kEndOfChain); // directory
    for (quint32 i = 0; i < fatSectors; ++i)
        fat.u32(kFatSect);
    for (quint32 i = 0; i < difatSectors; ++i)
        fat.u32(kDifSect);
    // Free entries pad the FAT to whole sectors.
    while (fat.data.size() < qsizetype(fatSectors) * kSector)
        fat.u32(kFreeSect);
    file_.write(fat.data);

    Bytes difat;
    for (quint32 d = 0; d < difatSectors; ++d) {
        for (quint32 i = 0; i < 127; ++i) {
            const quint32 fatIndex = kHeaderFatSlots + d * 127 + i;
            difat.u32(fatIndex < fatSectors ? firstFat + fatIndex : kFreeSect);
        }
        // The last slot of each DIFAT sector links to the next one or ends the chain.
        difat.u32(d + 1 < difatSectors ? firstDifat + d + 1 : kEndOfChain);
    }
    file_.write(difat.data);

    Bytes header;
    header.raw("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8).zeros(16);
    header.u16(0x003E).u16(0x0003).u16(0xFFFE).u16(9).u16(6).zeros(6);
    header.u32(0).u32(fatSectors).u32(dirSector).u32(0).u32(kMinStream);
    header.u32(kEndOfChain).u32(0).u32(difatSectors ? firstDifat : kEndOfChain).u32(difatSectors);
    // The first 109 FAT sector positions go into the header; the rest are listed in the DIFAT.
    for (quint32 i = 0; i < kHeaderFatSlots; ++i)
        header.u32(i < fatSectors ? firstFat + i : kFreeSect);
    // The header goes over the sector reserved by the constructor.
    file_.seek(0);
    file_.write(header.data);
}

} // namespace htrb::view::biff8

namespace htrb::view {

void WriteXls(const RecordTable& table, const QString& path, const ExportOptions& options) {
    const int columns = table.columnCount();
    const int perSheet = detail::RowsPerSheet(options);
    const int sheets = detail::SheetCount(table.rowCount(), perSheet);
    QStringList names;
    for (int s = 0; s < sheets; ++s)
        names << SheetName(s);
    biff8::Workbook wb(path, names);
    std::vector<biff8::Style> styles(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        const ColumnType t = table.column(c).type;
        // Date-times get the date style and texts General; other columns get two decimals when
        // ExportDecimals says 2, otherwise none.
        styles[c] = t == ColumnType::DateTime              ? biff8::Style::DateTime
                    : t == ColumnType::Text                ? biff8::Style::General
                    : ExportDecimals(table.column(c)) == 2 ? biff8::Style::Decimals2
                                                           : biff8::Style::Decimals0;
    }
    for (int s = 0; s < sheets; ++s) {
        // E.g. 250 records at 100 per sheet: the third sheet takes rows 200 to 249, written as
        // sheet rows 1 to 50 below the header.
        const int first = s * perSheet, last = std::min(table.rowCount(), first + perSheet);
        wb.beginSheet(last - first + 1, columns);
        for (int c = 0; c < columns; ++c)
            wb.text(0, c, table.column(c).name, biff8::Style::Bold);
        for (int row = first; row < last; ++row) {
            for (int c = 0; c < columns; ++c) {
                if (table.column(c).type == ColumnType::Text) {
                    const QString& text = table.text(c, row);
                    // Empty texts get no cell at all.
                    if (!text.isEmpty()) wb.text(row - first + 1, c, text, styles[c]);
                } else {
                    // Date-time columns are written as numbers too; their date style formats them.
                    wb.number(row - first + 1, c, table.number(c, row), styles[c]);
                }
            }
            detail::Progress(options, row + 1);
        }
        wb.endSheet();
    }
    wb.close();
}

} // namespace htrb::view
