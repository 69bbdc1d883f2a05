#pragma once
// Taking answer frames out of the receive buffer of the controller link.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace protocol {

struct Frame {
    enum class Kind {
        Answer,  // no status character
        Unknown, // "?": the controller does not know the command
        Error,   // "E" or "F" + fault number: the command failed
    };

    char letter = 0; // command letter of the request
    Kind kind = Kind::Answer;
    int faultNumber = 0; // integer field 1 after the status character of an error answer
    QByteArray fields;   // everything after the letter (and the status character)
    char followUp = 0;   // trailing lower-case letter announcing a follow-up frame, else 0
    QByteArray text;     // the whole frame without "#", for the traffic log
    bool stale = false;  // found in front of the awaited answer, e.g. an answer that came after its wait

    bool isError() const { return kind != Kind::Answer; }
    // A frame made of the letter alone.
    bool isBare() const { return text.size() == 1; }
};

// What becomes of complete frames in the stale text in front of the awaited answer.
enum class StaleFrames {
    Drop,   // discarded with the stale text
    Return, // handed out by takeFrames, marked stale, in their place in the stream
};

// The receive buffer and the letter of the awaited answer. A frame is the text from the first command
// letter after a "#" up to the next "#"; the awaited one begins with the awaited letter. Frames of another
// letter in front of it are stale (late answers) and discarded whole, noise with them. Buffers that cannot
// yield the awaited frame are trimmed so that the link never stalls, and the buffer stays bounded on
// garbage.
class FrameBuffer {
public:
    // Beyond this many pending bytes the buffer only keeps what can still begin a frame.
    static constexpr qsizetype MaxPending = 16 * 1024;

    explicit FrameBuffer(StaleFrames stale = StaleFrames::Drop) : stale_(stale) {}

    void append(QByteArrayView data);
    // Set when a telegram is sent: its first character; 0 = no answer awaited.
    void setAwaitedLetter(char letter) { awaited_ = letter; }
    char awaitedLetter() const { return awaited_; }

    // One pass over the buffer: every complete frame of the awaited letter and of the follow-up frames it
    // announces, in order. The pass ends early after an error answer to "D" or "Z", leaving the rest of
    // the buffer for the next pass. With StaleFrames::Return the complete frames of the discarded text
    // come in their place too (a "#"-terminated piece of it is a frame from its first command letter on).
    QList<Frame> takeFrames();

    const QByteArray& pending() const { return buffer_; }
    void clear() { buffer_.clear(); }

private:
    static bool isCommandLetter(char c) { return c >= 'A' && c <= 'Z'; }
    bool takeOne(Frame& frame, QList<Frame>& stale);
    void discard(qsizetype count, QList<Frame>& stale);
    void bound();

    QByteArray buffer_;
    char awaited_ = 0;
    StaleFrames stale_;
};

// Splits a frame body into the frame's parts (letter, status, fields, follow-up). Exposed for tests.
Frame ParseFrame(QByteArrayView text);

} // namespace protocol
