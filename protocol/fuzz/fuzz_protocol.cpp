// libFuzzer entry: frame extraction and field decoding on arbitrary bytes.
// Input: first byte = read size (1 … 64), second byte = awaited letter index; the rest is the received text.
#include "protocol/fields.h"
#include "protocol/frames.h"
#include "protocol/record.h"
#include "protocol/status.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Aborting turns a broken invariant into a crash that libFuzzer reports with its input.
void check(bool condition) {
    if (!condition) std::abort();
}

void decode(const protocol::Frame& f) {
    check(!f.text.contains('#'));
    check(f.letter >= 'A' && f.letter <= 'Z');
    if (f.followUp) check(f.followUp >= 'a' && f.followUp <= 'z');
    // Every frame is decoded both as a status and as a record answer, whatever its letter, so both
    // decoders see arbitrary fields.
    const protocol::StatusAnswer s = protocol::DecodeStatusAnswer(f.fields);
    check(int(s.plantState) >= 0 && int(s.plantState) < protocol::kPlantStates);
    const int orderCode = htrb::OrderStatusCode(s.orderState);
    check(orderCode >= 0 && orderCode < htrb::kStatusCount);
    // Holds because a missing or invalid date decodes as 31.12.2099.
    check(s.clock.date().isValid());
    const protocol::RecordAnswer r = protocol::DecodeRecordAnswer(f.fields);
    check(r.time.date().isValid() && r.time.time().isValid());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // A first byte of 70 gives 1 + 70 % 64 = 7, so frames get split across appends.
    const qsizetype readSize = 1 + data[0] % 64;
    const char letters[] = "ZDSFAMTIQC";
    // The size minus one leaves out the terminating null, giving ten letters; a second byte of 23
    // picks index 3, 'F'.
    char awaited = letters[data[1] % (sizeof letters - 1)];
    const QByteArrayView text(reinterpret_cast<const char*>(data) + 2, qsizetype(size - 2));

    protocol::FrameBuffer buffer;
    buffer.setAwaitedLetter(awaited);
    for (qsizetype pos = 0; pos < text.size(); pos += readSize) {
        buffer.append(text.sliced(pos, std::min(readSize, text.size() - pos)));
        check(buffer.pending().size() <= protocol::FrameBuffer::MaxPending);
        for (const protocol::Frame& f : buffer.takeFrames()) {
            decode(f);
        }
        // The next letter follows the chunk index: at pos 14 with chunk size 7 it is index 2, 'S'.
        if (buffer.awaitedLetter() == 0) // the next command goes out
            buffer.setAwaitedLetter(awaited = letters[(pos / readSize) % (sizeof letters - 1)]);
    }
    // Single fields on their own.
    protocol::IntField(text);
    // A missing or invalid date or time has a default, so even garbage text must give a valid
    // date-time.
    const QDateTime t = protocol::DateTimeField(text);
    check(t.date().isValid() && t.time().isValid());
    return 0;
}
