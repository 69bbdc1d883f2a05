#include "protocol/frames.h"

#include "protocol/fields.h"

#include <algorithm>

namespace protocol {

Frame ParseFrame(QByteArrayView text) {
    Frame f;
    f.text = text.toByteArray();
    if (text.isEmpty()) return f;
    f.letter = text.front();
    const char last = text.back();
    if (text.size() > 1 && last >= 'a' && last <= 'z') f.followUp = last;
    QByteArrayView rest = text.sliced(1);
    if (!rest.isEmpty()) {
        const char status = rest.front();
        if (status == '?') {
            f.kind = Frame::Kind::Unknown;
            rest = rest.sliced(1);
        } else if (status == 'E' || status == 'F') {
            f.kind = Frame::Kind::Error;
            rest = rest.sliced(1);
            f.faultNumber = FieldList(rest).integer(1);
        }
    }
    f.fields = rest.toByteArray();
    return f;
}

void FrameBuffer::append(QByteArrayView data) {
    buffer_.append(data);
    bound();
}

void FrameBuffer::bound() {
    if (buffer_.size() <= MaxPending) return;
    // Whatever ends with a "#" cannot be the start of a frame still arriving.
    const qsizetype lastHash = buffer_.lastIndexOf('#');
    if (lastHash >= 0) buffer_.remove(0, lastHash + 1);
    if (buffer_.size() > MaxPending) buffer_.remove(0, buffer_.size() - MaxPending / 4);
}

void FrameBuffer::discard(qsizetype count, QList<Frame>& stale) {
    if (stale_ == StaleFrames::Return) {
        qsizetype from = 0;
        for (qsizetype hash; (hash = buffer_.indexOf('#', from)) >= 0 && hash < count; from = hash + 1) {
            const QByteArrayView piece = QByteArrayView(buffer_).sliced(from, hash - from);
            const auto letter = std::find_if(piece.begin(), piece.end(), isCommandLetter);
            if (letter == piece.end()) continue; // noise
            Frame frame = ParseFrame(piece.sliced(letter - piece.begin()));
            frame.stale = true;
            stale.append(frame);
        }
    }
    buffer_.remove(0, count);
}

// A frame begins with the first command letter of a piece (the text up to and including its "#"); noise in
// front of that letter is no frame. A piece that begins with another letter than the awaited one is a
// stale answer as a whole: the awaited letter inside it (e.g. in a version text) is never a frame start.
bool FrameBuffer::takeOne(Frame& frame, QList<Frame>& stale) {
    const char letter = awaited_;
    if (!isCommandLetter(letter)) return false; // nothing awaited: keep the text for when a command is sent
    for (;;) {
        const qsizetype hash = buffer_.indexOf('#');
        const qsizetype pieceEnd = hash < 0 ? buffer_.size() : hash;
        qsizetype start = 0;
        while (start < pieceEnd && !isCommandLetter(buffer_[start]))
            ++start;
        const bool awaitedFrame = start < pieceEnd && buffer_[start] == letter;
        if (hash < 0) {
            // Incomplete: the awaited frame may have begun (the noise in front goes), or a stale one that is
            // dropped once its end is here.
            if (awaitedFrame) discard(start, stale);
            return false;
        }
        if (!awaitedFrame) {
            discard(hash + 1, stale);
            continue;
        }
        discard(start, stale);
        const qsizetype length = hash - start;
        frame = ParseFrame(QByteArrayView(buffer_).first(length));
        buffer_.remove(0, length + 1);
        awaited_ = 0;
        return true;
    }
}

QList<Frame> FrameBuffer::takeFrames() {
    QList<Frame> frames;
    if (buffer_.startsWith('#')) buffer_.remove(0, 1);
    Frame frame;
    while (takeOne(frame, frames)) {
        frames.append(frame);
        if (frame.isError() && (frame.letter == 'D' || frame.letter == 'Z')) break;
        if (frame.followUp) awaited_ = char(frame.followUp - 'a' + 'A');
    }
    return frames;
}

} // namespace protocol
