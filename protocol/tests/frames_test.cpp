/*
 * Drives FrameBuffer through scripted reads and compares each pass's frames, rendered by describe,
 * with what the link is expected to yield. Each case sets the awaited letter, appends bytes, takes
 * frames, and at the end checks the bytes still pending and the awaited letter left. Further tests
 * cap buffer growth under endless garbage or unsolicited text, and check how ParseFrame splits a
 * single frame.
 */
#include "protocol/frames.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace protocol;

namespace {

// What one call of takeFrames produced, written compactly: "Z:A:fields" / "Z:E5" / "Z:?" with ">x" for
// a follow-up letter and a leading "~" for a stale frame.
std::string describe(const Frame& f) {
    std::string s = f.stale ? "~" : "";
    s += f.letter;
    switch (f.kind) {
    case Frame::Kind::Answer:
        s += ":A:" + f.fields.toStdString();
        break;
    case Frame::Kind::Unknown:
        s += ":?";
        break;
    case Frame::Kind::Error:
        s += ":E" + std::to_string(f.faultNumber);
        break;
    }
    // followUp is 0 when the frame announces no follow-up, so nothing is added.
    if (f.followUp) s += std::string(">") + f.followUp;
    return s;
}

struct Step {
    char awaited;                    // letter set before the read (' ' = leave as it is)
    const char* read;                // bytes appended
    std::vector<std::string> frames; // frames taken by the pass after the read
};

struct FrameCase {
    const char* name;
    std::vector<Step> steps;
    const char* pending; // buffer left at the end
    char awaitedAfter;   // awaited letter left at the end
    // Most cases drop stale frames; the cases at the end set Return to see them handed out marked
    // with "~".
    StaleFrames stale = StaleFrames::Drop;
};

// Across the cases, taking the awaited frame leaves no letter awaited, while a trailing lower-case
// letter makes the buffer await that frame next. Text before the awaited letter is discarded, and
// a terminated frame of another letter never counts as awaited, even if the awaited letter occurs
// inside it. An error answer to a record request stops the pass and leaves the rest pending.
const std::vector<FrameCase> kCases = {
    {"status answer in two reads",
     {{'Z', "Z240131", {}}, {' ', "120000,1,0#", {"Z:A:240131120000,1,0"}}},
     "",
     0},
    {"leading stray terminator", {{'Z', "#Z1,2#", {"Z:A:1,2"}}}, "", 0},
    {"several stray terminators", {{'Z', "###Z1#", {"Z:A:1"}}}, "", 0},
    {"error answer to status request", {{'Z', "ZE5#", {"Z:E5"}}}, "", 0},
    {"F status character", {{'D', "DF12,3#", {"D:E12"}}}, "", 0},
    {"unknown command", {{'Q', "Q?#", {"Q:?"}}}, "", 0},
    {"bare answer", {{'S', "S#", {"S:A:"}}}, "", 0},
    {"text before the awaited letter is discarded", {{'D', "xx12,Z1,2#D5,6#", {"D:A:5,6"}}}, "", 0},
    {"follow-up frame announced by lower-case letter",
     {{'Z', "Z1,2,xd#D7,8#", {"Z:A:1,2,xd>d", "D:A:7,8"}}},
     "",
     0},
    {"follow-up not yet arrived", {{'Z', "Z1,xd#", {"Z:A:1,xd>d"}}, {' ', "D9#", {"D:A:9"}}}, "", 0},
    {"error answer to record request ends the pass", {{'D', "DE5,xz#Z1#", {"D:E5>z"}}}, "Z1#", 0},
    {"error answer to another command does not end the pass",
     {{'S', "SE4,xz#Z1#", {"S:E4>z", "Z:A:1"}}},
     "",
     0},
    {"terminator but no frame of the awaited letter is dropped", {{'D', "Z1,2#", {}}}, "", 'D'},
    {"stale text before the begun frame is dropped", {{'D', "Z1#D1,2", {}}}, "D1,2", 'D'},
    {"nothing awaited keeps the text", {{0, "Z1#", {}}}, "Z1#", 0},
    {"text kept until the command is sent", {{0, "Z1#", {}}, {'Z', "", {"Z:A:1"}}}, "", 0},
    {"incomplete frame stays", {{'Z', "Z1,2,3", {}}}, "Z1,2,3", 'Z'},
    {"answer after a late answer of the previous command",
     {{'D', "Z1#", {}}, {' ', "D3#", {"D:A:3"}}},
     "",
     0},
    {"a late answer is never searched for the awaited letter",
     {{'D', "Z1,AUDITCTL 1#D5,6#", {"D:A:5,6"}}},
     "",
     0},
    {"a late answer that is still arriving is no awaited frame",
     {{'D', "Z1,AUDITC", {}}, {' ', "TL 1#D5#", {"D:A:5"}}},
     "",
     0},
    {"noise before the awaited frame in an incomplete piece",
     {{'D', "\x01~12,D5", {}}, {' ', "#", {"D:A:5"}}},
     "",
     0},
    // Stale frames handed out.
    {"late record in front of the status answer",
     {{'Z', "D1,2#Z3#", {"~D:A:1,2", "Z:A:3"}}},
     "",
     0,
     StaleFrames::Return},
    {"late answer and nothing of the awaited letter",
     {{'D', "Z1,2#", {"~Z:A:1,2"}}},
     "",
     'D',
     StaleFrames::Return},
    {"noise before and inside stale pieces",
     {{'Z', "\x01#~12,D5#Z1#", {"~D:A:5", "Z:A:1"}}},
     "",
     0,
     StaleFrames::Return},
    {"late answer with the awaited letter inside handed out whole",
     {{'D', "Z1,AUDITCTL 1#D5#", {"~Z:A:1,AUDITCTL 1", "D:A:5"}}},
     "",
     0,
     StaleFrames::Return},
    {"stale error answer", {{'Z', "DE5#Z1#", {"~D:E5", "Z:A:1"}}}, "", 0, StaleFrames::Return},
    {"text without terminator before the begun frame is no frame",
     {{'D', "Z1#xxD1,2", {"~Z:A:1"}}, {' ', "#", {"D:A:1,2"}}},
     "",
     0,
     StaleFrames::Return},
    {"stale frames between announced follow-up frames",
     {{'Z', "Z1,xd#Q7#D7,8#", {"Z:A:1,xd>d", "~Q:A:7", "D:A:7,8"}}},
     "",
     0,
     StaleFrames::Return},
    {"nothing awaited keeps stale text for later",
     {{0, "D1#", {}}, {'Z', "Z2#", {"~D:A:1", "Z:A:2"}}},
     "",
     0,
     StaleFrames::Return},
};

} // namespace

// Each case gets a fresh buffer; a step letter of ' ' keeps whatever letter the previous pass
// left.
TEST(FrameBuffer, TakesFramesAsTheLinkExpects) {
    for (const auto& c : kCases) {
        FrameBuffer buffer(c.stale);
        for (const auto& step : c.steps) {
            if (step.awaited != ' ') buffer.setAwaitedLetter(step.awaited);
            buffer.append(step.read);
            std::vector<std::string> got;
            for (const Frame& f : buffer.takeFrames())
                got.push_back(describe(f));
            EXPECT_EQ(got, step.frames) << c.name << " after reading \"" << step.read << '"';
        }
        EXPECT_EQ(buffer.pending(), QByteArray(c.pending)) << c.name;
        EXPECT_EQ(buffer.awaitedLetter(), c.awaitedAfter) << c.name;
    }
}

// Each read adds 1000 bytes without a terminator, and after every pass the pending bytes must stay
// within MaxPending.
TEST(FrameBuffer, GarbageWithoutTerminatorStaysBounded) {
    FrameBuffer buffer;
    buffer.setAwaitedLetter('Z');
    const QByteArray junk(1000, 'Z');
    for (int i = 0; i < 200; ++i) {
        buffer.append(junk);
        buffer.takeFrames();
        ASSERT_LE(buffer.pending().size(), FrameBuffer::MaxPending);
    }
    // The link recovers once a real answer arrives.
    buffer.append("#");
    buffer.takeFrames();
    // The letter is set again before the real answer, as a newly sent command would set it.
    buffer.setAwaitedLetter('Z');
    buffer.append("Z7,8#");
    const auto frames = buffer.takeFrames();
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0].fields, "7,8");
}

// While nothing is awaited the text is kept, so 5000 unsolicited frames would grow without limit
// but for the MaxPending cap.
TEST(FrameBuffer, UnsolicitedTextStaysBoundedWhileNothingIsAwaited) {
    FrameBuffer buffer;
    for (int i = 0; i < 5000; ++i) {
        buffer.append("Z1,2,3,4#");
        buffer.takeFrames();
    }
    EXPECT_LE(buffer.pending().size(), FrameBuffer::MaxPending);
}

TEST(ParseFrame, SplitsLetterStatusFieldsAndFollowUp) {
    // 'E' after the letter marks an error whose number is the first field; fields keep everything
    // after the letter, and the trailing lower-case 'a' is the follow-up letter.
    const Frame f = ParseFrame("ZE5,17a");
    EXPECT_EQ(f.letter, 'Z');
    EXPECT_EQ(f.kind, Frame::Kind::Error);
    EXPECT_EQ(f.faultNumber, 5);
    EXPECT_EQ(f.fields, "5,17a");
    EXPECT_EQ(f.followUp, 'a');
    // A frame is bare only when it is the letter alone.
    EXPECT_TRUE(ParseFrame("M").isBare());
    EXPECT_FALSE(ParseFrame("M0").isBare());
}
