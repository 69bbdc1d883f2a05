#pragma once
// The ZIP container of an XLSX file, written front to back: every entry is deflated data whose
// local header is patched with CRC and sizes once the entry is complete. ZIP64 records appear only
// where a size or an offset needs them, so ordinary files stay readable by old readers.
#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace htrb::view::zip {

class Writer {
public:
    // Throws ExportError::WriteFailed naming `path` when the device refuses a write or a seek.
    Writer(QFileDevice& file, const QString& path);

    // Starts an entry; `large` gives its local header 64-bit sizes, for an entry that may pass 4 GB.
    void begin(const QByteArray& name, bool large);
    void write(const char* data, size_t size); // deflated bytes of the current entry
    // Ends the entry with the CRC-32 and size of its uncompressed data.
    void end(uint32_t crc, uint64_t size);
    void finish(); // the central directory

private:
    struct Entry {
        QByteArray name;
        bool large = false;
        uint64_t offset = 0, dataStart = 0, compressed = 0, size = 0;
        uint32_t crc = 0;
    };
    void put(const QByteArray& bytes);
    void check(bool ok);

    QFileDevice& file_;
    QString path_;
    std::vector<Entry> entries_;
    uint64_t position_ = 0;
    uint16_t dosTime_ = 0, dosDate_ = 0;
};

// Raw deflate (no header) of data handed over in pieces that are compressed independently, so
// different threads can compress the pieces of one entry: each piece but the last ends on a byte
// boundary after an empty stored block and refers to nothing before it.
class Deflater {
public:
    Deflater();
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    // Appends the compressed piece to `out`.
    void compress(const char* data, size_t size, bool lastOfEntry, std::vector<char>& out);

private:
    struct State;
    std::unique_ptr<State> state_;
};

uint32_t Crc32(const char* data, size_t size);
// The CRC-32 of A followed by B from the CRCs of both and the length of B.
uint32_t CombineCrc32(uint32_t crcA, uint32_t crcB, uint64_t lengthB);

} // namespace htrb::view::zip
