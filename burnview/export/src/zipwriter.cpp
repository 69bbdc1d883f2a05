/*
 * Writes a ZIP archive front to back, seeking back only to patch headers. begin writes a local
 * header with zero CRC and sizes and records where the header and its data start. write appends
 * already deflated bytes and advances position_. end rewrites that header in place once the CRC
 * and sizes are known, then seeks back to position_. Per entry the calls go begin, write any
 * number of times, then end; finish runs once at the end and builds the central directory from
 * entries_. Deflater makes the deflated pieces, and Crc32 with CombineCrc32 joins CRCs of pieces
 * checksummed apart.
 */
#include "zipwriter.h"

#include "view/export.h"

#include <QDateTime>
#include <algorithm>
#include <array>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

namespace htrb::view::zip {
namespace {

// kMax32 is both the 32-bit limit and the value that sends ZIP readers to the ZIP64 extra field;
// kVersion and kVersion64 are the version-needed values for plain and ZIP64 records.
constexpr uint32_t kMax32 = 0xFFFFFFFFu;
constexpr uint16_t kDeflated = 8;
constexpr uint16_t kVersion = 20, kVersion64 = 45;

// Little-endian record builder: u16(0x1234) appends 0x34 then 0x12, and u32 and u64 are each built
// from two halves, low half first.
class Bytes {
public:
    Bytes& u16(uint32_t v) {
        data_.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
        return *this;
    }
    Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& u64(uint64_t v) { return u32(uint32_t(v)).u32(uint32_t(v >> 32)); }
    Bytes& raw(const QByteArray& b) {
        data_.append(b);
        return *this;
    }
    const QByteArray& data() const { return data_; }

private:
    QByteArray data_;
};

// Local header: fixed part up to and with the extra field length, then name and extra field.
QByteArray localHeader(const QByteArray& name, bool large, uint16_t time, uint16_t date, uint32_t crc,
                       uint64_t compressed, uint64_t size) {
    Bytes h;
    h.u32(0x04034b50).u16(large ? kVersion64 : kVersion).u16(0).u16(kDeflated).u16(time).u16(date).u32(crc);
    // With large, both 32-bit size fields hold kMax32 and the real sizes go into a 20-byte extra
    // field after the name (4 bytes of tag and length, then two 64-bit sizes, uncompressed first).
    // The header length thus depends only on the name and large, which lets end rewrite it in
    // place.
    if (large)
        h.u32(kMax32).u32(kMax32);
    else
        h.u32(uint32_t(compressed)).u32(uint32_t(size));
    h.u16(uint16_t(name.size())).u16(large ? 20 : 0).raw(name);
    if (large) h.u16(0x0001).u16(16).u64(size).u64(compressed);
    return h.data();
}

// x^(2^k) mod the CRC-32 polynomial, for k = 0 … 31.
uint32_t multiplyModP(uint32_t a, uint32_t b) {
    // Multiplies two polynomials modulo the reflected CRC-32 polynomial, where bit 31 is x^0.
    // Walking a's bits from x^0 upward, b is added wherever a has a term, then multiplied by x
    // (shift right, reducing when a term drops off). The loop stops at a's highest-degree term, so
    // a must be nonzero.
    uint32_t m = 1u << 31, p = 0;
    for (;;) {
        if (a & m) {
            p ^= b;
            if ((a & (m - 1)) == 0) break;
        }
        m >>= 1;
        b = b & 1 ? (b >> 1) ^ 0xEDB88320u : b >> 1;
    }
    return p;
}

// Built once on first use; squaring doubles the exponent at each step, so CombineCrc32 reaches x^n
// with one multiplication per set bit of n.
const std::array<uint32_t, 32>& powersOfX() {
    static const std::array<uint32_t, 32> table = [] {
        std::array<uint32_t, 32> t{};
        uint32_t p = 1u << 30; // x^1
        t[0] = p;
        for (size_t n = 1; n < t.size(); ++n)
            t[n] = p = multiplyModP(p, p);
        return t;
    }();
    return table;
}

} // namespace

Writer::Writer(QFileDevice& file, const QString& path) : file_(file), path_(path) {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    // DOS time keeps seconds in 2-second steps: 14:35:27 packs as (14 << 11) | (35 << 5) | 13.
    // Years before 1980 clamp to 0, since the date counts years from 1980 in its top seven bits.
    // Every entry shares this one timestamp.
    dosTime_ = uint16_t((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2));
    dosDate_ = uint16_t((std::max(d.year() - 1980, 0) << 9) | (d.month() << 5) | d.day());
}

void Writer::check(bool ok) {
    if (!ok) throw ExportError::WriteFailed(path_);
}

void Writer::put(const QByteArray& bytes) {
    write(bytes.constData(), size_t(bytes.size()));
}

void Writer::write(const char* data, size_t size) {
    // position_ counts each byte this writer emitted and serves as the offset for headers and the
    // directory; the device is never asked, so it has to start empty at position 0.
    check(file_.write(data, qint64(size)) == qint64(size));
    position_ += size;
}

void Writer::begin(const QByteArray& name, bool large) {
    // dataStart marks where the compressed bytes begin, so end can take their length from
    // position_.
    const QByteArray header = localHeader(name, large, dosTime_, dosDate_, 0, 0, 0);
    entries_.push_back({name, large, position_, position_ + uint64_t(header.size())});
    put(header);
}

void Writer::end(uint32_t crc, uint64_t size) {
    Entry& e = entries_.back();
    e.crc = crc;
    e.size = size;
    e.compressed = position_ - e.dataStart;
    // An entry begun without large must keep both sizes below 4 GB, as its header has no 64-bit
    // fields; otherwise the export fails with WriteFailed.
    check(e.large || (e.size < kMax32 && e.compressed < kMax32));
    // The new header is exactly as long as the placeholder, so it covers no data; seeking back to
    // position_ lets the next entry or finish continue at the end.
    check(file_.seek(qint64(e.offset)));
    const QByteArray header = localHeader(e.name, e.large, dosTime_, dosDate_, e.crc, e.compressed, e.size);
    check(file_.write(header) == header.size());
    check(file_.seek(qint64(position_)));
}

void Writer::finish() {
    const uint64_t directoryStart = position_;
    for (const Entry& e : entries_) {
        // A large entry gives its sizes in 64 bits here too, as its local header does.
        const bool offset64 = e.offset >= kMax32;
        // Sizes precede the offset in the extra field; each 32-bit field whose value moved there
        // holds kMax32 instead.
        Bytes extra;
        if (e.large) extra.u64(e.size).u64(e.compressed);
        if (offset64) extra.u64(e.offset);
        const QByteArray fields = extra.data();
        Bytes h;
        h.u32(0x02014b50)
            .u16(kVersion64)
            .u16(e.large || offset64 ? kVersion64 : kVersion)
            .u16(0)
            .u16(kDeflated);
        h.u16(dosTime_).u16(dosDate_).u32(e.crc);
        h.u32(e.large ? kMax32 : uint32_t(e.compressed)).u32(e.large ? kMax32 : uint32_t(e.size));
        // The extra length adds the 4-byte tag and length to the fields: 20 for a large entry
        // below 4 GB, 28 when its offset also needs 64 bits.
        h.u16(uint16_t(e.name.size())).u16(fields.isEmpty() ? 0 : uint16_t(4 + fields.size())).u16(0);
        h.u16(0).u16(0).u32(0).u32(offset64 ? kMax32 : uint32_t(e.offset)).raw(e.name);
        if (!fields.isEmpty()) h.u16(0x0001).u16(uint16_t(fields.size())).raw(fields);
        put(h.data());
    }
    const uint64_t directorySize = position_ - directoryStart;
    const uint64_t count = entries_.size();
    // ZIP64 end record and locator appear only when a value overflows the plain end record; a
    // count of 0xFFFF already counts as overflow because that value is the marker. The 44 is the
    // record length after its first 12 bytes: 2+2+4+4+8+8+8+8. The locator points back to the
    // record's start.
    if (directoryStart >= kMax32 || directorySize >= kMax32 || count >= 0xFFFF) {
        const uint64_t record = position_;
        Bytes z;
        z.u32(0x06064b50).u64(44).u16(kVersion64).u16(kVersion64).u32(0).u32(0);
        z.u64(count).u64(count).u64(directorySize).u64(directoryStart);
        z.u32(0x07064b50).u32(0).u64(record).u32(1);
        put(z.data());
    }
    Bytes end;
    end.u32(0x06054b50).u16(0).u16(0);
    // The plain end record always follows, each value clamped to its field's maximum so readers
    // switch to the ZIP64 record.
    end.u16(uint16_t(std::min<uint64_t>(count, 0xFFFF))).u16(uint16_t(std::min<uint64_t>(count, 0xFFFF)));
    end.u32(uint32_t(std::min<uint64_t>(directorySize, kMax32)));
    end.u32(uint32_t(std::min<uint64_t>(directoryStart, kMax32))).u16(0);
    put(end.data());
}

struct Deflater::State {
    isal_zstream stream;
    std::vector<uint8_t> levelBuffer = std::vector<uint8_t>(ISAL_DEF_LVL1_DEFAULT);
};

Deflater::Deflater() : state_(std::make_unique<State>()) {}
Deflater::~Deflater() = default;

void Deflater::compress(const char* data, size_t size, bool lastOfEntry, std::vector<char>& out) {
    isal_zstream& s = state_->stream;
    // The stream is reset on each call, so a piece has no history and any thread with its own
    // Deflater can compress it.
    isal_deflate_init(&s);
    s.level = 1;
    s.level_buf = state_->levelBuffer.data();
    s.level_buf_size = uint32_t(state_->levelBuffer.size());
    s.gzip_flag = IGZIP_DEFLATE;
    size_t written = out.size();
    // A first reservation of size + size/16 + 4096 bytes usually holds the piece; below 4096 free
    // bytes the buffer later grows by half plus 64 KiB.
    out.resize(written + size + size / 16 + 4096);
    size_t done = 0;
    for (;;) {
        // The engine counts in 32 bits: very large pieces go in parts.
        if (s.avail_in == 0 && done < size) {
            // Input goes in parts of at most 2^30 bytes so avail_in fits its 32-bit field.
            const size_t part = std::min<size_t>(size - done, size_t(1) << 30);
            s.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(data + done));
            s.avail_in = uint32_t(part);
            done += part;
        }
        const bool finalPart = done == size;
        s.end_of_stream = lastOfEntry && finalPart ? 1 : 0;
        // A piece that is not last ends with SYNC_FLUSH on a byte boundary; the last sets
        // end_of_stream only with its final part, closing the deflate stream.
        s.flush = lastOfEntry ? NO_FLUSH : SYNC_FLUSH;
        if (out.size() - written < 4096) out.resize(out.size() + out.size() / 2 + 65536);
        s.next_out = reinterpret_cast<uint8_t*>(out.data() + written);
        s.avail_out = uint32_t(std::min<size_t>(out.size() - written, size_t(1) << 30));
        const uint32_t before = s.avail_out;
        if (isal_deflate(&s) != COMP_OK) throw ExportError("XLSX: Komprimierung fehlgeschlagen");
        written += before - s.avail_out;
        // Done: the final block written, or (for a flush) all input taken with room left in the output.
        if (finalPart && s.avail_in == 0 &&
            (lastOfEntry ? s.internal_state.state == ZSTATE_END : s.avail_out > 0))
            break;
    }
    // Shrinks the reserved room back to the bytes actually produced.
    out.resize(written);
}

uint32_t Crc32(const char* data, size_t size) {
    // CRC-32 as ZIP stores it, starting from 0; separate pieces are joined with CombineCrc32.
    return crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(data), size);
}

uint32_t CombineCrc32(uint32_t crcA, uint32_t crcB, uint64_t lengthB) {
    // crcA shifted over lengthB zero bytes (x^(8 * lengthB)), then crcB added.
    uint32_t shift = 1u << 31; // x^0
    unsigned k = 3;            // 2^3 bits per byte
    // Example: lengthB = 5 is binary 101, so k = 3 and k = 5 multiply x^8 by x^32 into x^40, the
    // 40 bits of B. With lengthB = 0, shift stays x^0 and the result is crcA ^ crcB.
    for (uint64_t n = lengthB; n; n >>= 1, ++k)
        if (n & 1) shift = multiplyModP(powersOfX()[k & 31], shift);
    return multiplyModP(shift, crcA) ^ crcB;
}

} // namespace htrb::view::zip
