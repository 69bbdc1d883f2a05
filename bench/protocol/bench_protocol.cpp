// Decoding speed of controller answers against a plain split of the same bytes at ",".
#include <protocol/frames.h>
#include <protocol/record.h>
#include <protocol/status.h>

#include <chrono>
#include <cstdio>
#include <functional>

namespace {

using Clock = std::chrono::steady_clock;

// One untimed call warms up caches and allocations; the timed loop then runs rounds calls and
// returns their total time.
double seconds(const std::function<void()>& run, int rounds) {
    run(); // warm up
    const auto start = Clock::now();
    for (int i = 0; i < rounds; ++i)
        run();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void report(const char* name, double ours, double plain, long frames) {
    std::printf("%s: ours %.4f s, plain split %.4f s, ratio %.2f\n", name, ours, plain, ours / plain);
    // Throughput is counted from our time only, for example 200000 frames in 0.5 s print 400000.
    std::printf("%s: %.0f frames per second\n", name, frames / ours);
}

protocol::StatusAnswer sampleStatus() {
    protocol::StatusAnswer s;
    s.clock = QDateTime(QDate(2025, 6, 1), QTime(12, 0, 0));
    s.plantState = protocol::PlantState::InOperation;
    s.orderState = protocol::OrderState::Running;
    s.orderKey = 4711;
    s.recordCount = 1234;
    s.remainingSeconds = 3456789;
    s.tSetpoint = 125;
    s.tRest = 30;
    for (int m = 0; m < protocol::kModules; ++m) {
        s.tc[m] = 124.8 + m * 0.1;
        s.iDrm[m] = 0.321 + m * 0.01;
        s.iRrm[m] = 0.298 + m * 0.01;
        s.igPos[m] = s.igNeg[m] = 0.02;
        s.ugPos[m] = s.ugNeg[m] = -15;
        s.tjPos[m] = s.tjNeg[m] = 127.5;
        s.tdPos[m] = s.tdNeg[m] = 126.1;
    }
    s.uPos = s.uNeg = 1200;
    s.iSumPos = 3.2;
    s.iSumNeg = 2.9;
    s.version = "V2.10";
    return s;
}

protocol::RecordAnswer sampleRecord() {
    protocol::RecordAnswer r;
    r.number = 1234;
    r.time = QDateTime(QDate(2025, 6, 1), QTime(12, 0, 0));
    r.event = 7;
    r.remainingSeconds = 3456789;
    for (int m = 0; m < htrb::kPositions; ++m) {
        r.values.TC[m] = 124.8 + m * 0.1;
        r.values.TCSoll[m] = 125;
        r.values.I_DRM[m] = 0.321;
        r.values.I_RRM[m] = 0.298;
        r.values.Tj_pos[m] = r.values.Tj_neg[m] = 127.5;
        r.values.Td_pos[m] = r.values.Td_neg[m] = 126.1;
        r.values.ug_pos[m] = r.values.ug_neg[m] = -15;
        r.values.ITrend_pos[m] = 0.001;
    }
    r.values.U_DRM = r.values.U_RRM = 1200;
    r.values.STATUS = "3";
    return r;
}

// Body of a frame: without the letter and the "#".
QByteArray bodyOf(const QByteArray& frame) {
    // Drops the first and last byte: "Zab,c#" becomes "ab,c".
    return frame.mid(1, frame.size() - 2);
}

// The results are added into a volatile, so the compiler cannot drop the decode calls as unused.
volatile long sink = 0;

} // namespace

int main() {
    constexpr int kRounds = 200000;
    const QByteArray status = bodyOf(protocol::EncodeStatusAnswer(sampleStatus()));
    const QByteArray record = bodyOf(protocol::EncodeRecordAnswer(sampleRecord()));

    const double statusOurs =
        seconds([&] { sink = sink + long(protocol::DecodeStatusAnswer(status).recordCount); }, kRounds);
    // The baseline only splits at commas and counts the pieces, without converting any field.
    const double statusPlain = seconds([&] { sink = sink + long(status.split(',').size()); }, kRounds);
    report("status decode", statusOurs, statusPlain, kRounds);

    // As the strand program and the back-fill take a record: decoded only when complete.
    const double recordOurs = seconds(
        [&] { sink = sink + long(protocol::DecodeCompleteRecordAnswer(record).value().number); }, kRounds);
    const double recordPlain = seconds([&] { sink = sink + long(record.split(',').size()); }, kRounds);
    report("record decode", recordOurs, recordPlain, kRounds);

    // A stream of status answers arriving in reads of 1400 bytes: framing and decoding against splitting
    // the same bytes at "#" and ",".
    constexpr int kFrames = 20000;
    QByteArray stream;
    // Each frame is rebuilt as "Z", the body and "#", 20,000 times in a row.
    for (int i = 0; i < kFrames; ++i)
        stream += "Z" + status + "#";
    const double streamOurs = seconds(
        [&] {
            protocol::FrameBuffer buffer;
            // The last slice is shorter when the stream length is not a multiple of 1400.
            for (qsizetype pos = 0; pos < stream.size(); pos += 1400) {
                buffer.append(
                    QByteArrayView(stream).sliced(pos, std::min<qsizetype>(1400, stream.size() - pos)));
                // Each answer is followed by the next request, as on the link.
                for (;;) {
                    buffer.setAwaitedLetter('Z');
                    const QList<protocol::Frame> frames = buffer.takeFrames();
                    // An empty list means the buffer holds no complete frame yet, so the next read
                    // is appended.
                    if (frames.isEmpty()) break;
                    sink = sink + long(protocol::DecodeStatusAnswer(frames.front().fields).orderKey);
                }
            }
        },
        10);
    const double streamPlain = seconds(
        [&] {
            for (const QByteArray& frame : stream.split('#'))
                sink = sink + long(frame.split(',').size());
        },
        10);
    // Ten timed passes over kFrames frames each give the frame count used for the rate.
    report("status stream", streamOurs, streamPlain, 10L * kFrames);
    return 0;
}
