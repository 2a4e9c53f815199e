// The cassette drive against real image files in a scratch folder.
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/LoopCore.h"
#include "devices/TapeUnit.h"
#include "support/FileSizeLimit.h"
#include "support/LinkHarness.h"
#include "support/RecordingHost.h"
#include "support/DeviceProbe.h"
#include "support/TapeProbe.h"

namespace hpil {
namespace {

using namespace frames;
using test::ScratchFolder;
using MessageHost = test::RecordingHost;

// The record length that every offset below is built from, 256 bytes per the buffer comments
// further down; the 131072-byte images hold records 0 to 511.
constexpr int Rec = XTapeDevice::RecordSize;

// Every byte of a patterned image tells its record and its place in it.
std::uint8_t Pattern(int record, int byte) {
  // The narrowing cast wraps modulo 256. For example, Pattern(3, 0) = 3*37 + 0 + 1 = 112 and
  // Pattern(0, 1) = 4, so a misplaced record or byte usually shows up as a wrong value.
  return static_cast<std::uint8_t>(record * 37 + byte * 3 + 1);
}
std::string PatternRecord(int record) {
  // Exactly one record long, so PatternRecord(r) can be compared with, or spliced over, one
  // Rec-sized slice of an image.
  std::string r(Rec, '\0');
  for (int b = 0; b < Rec; ++b) r[b] = static_cast<char>(Pattern(record, b));
  return r;
}
std::string PatternImage(std::size_t bytes) {
  std::string image;
  // Appends whole records until the length is reached, then cuts the tail. PatternImage(1000)
  // holds records 0 to 2 and the first 232 bytes of record 3, and PatternImage(0) is empty.
  for (int r = 0; image.size() < bytes; ++r) image += PatternRecord(r);
  image.resize(bytes);
  return image;
}

// Takes queued frames as the loop driver releases them, asking the
// streaming device for more while the queue is empty. Stops at the first
// frame that is not data (included), at max frames, or when nothing comes.
std::vector<Frame> Pull(LoopCore& loop, std::size_t max = 100000) {
  // The result is compared with whole expected vectors, so the terminating non-data frame (ETO, a
  // status byte) is kept in it.
  std::vector<Frame> out;
  while (out.size() < max) {
    // Only an empty queue triggers SendNext, so queued replies such as the stale frame in the
    // command rows are drained before the drive is asked for more.
    if (loop.QueuedCount() == 0) {
      XDevice* talker = loop.IdlePendingTalker();
      // A pending talker that has since stopped being a talker (after UNT, say) is treated like
      // none, which ends the pull instead of producing more stream bytes.
      if (talker && !talker->Talker()) talker = nullptr;
      if (!talker) break;
      talker->SendNext();
    }
    // Arming comes before taking because TakeArmedReply yields nothing until the loop has armed
    // the next queued reply.
    loop.ArmIfPending();
    std::optional<Frame> f = loop.TakeArmedReply();
    if (!f) break;
    out.push_back(*f);
    // ETO and other control replies end a pull, so one call never runs past the end of a transfer.
    if (!IsDataFrame(*f)) break;
  }
  return out;
}

// Turns expected bytes into the data frames a stream should produce, one frame per byte.
std::vector<Frame> DataFrames(const std::string& bytes) {
  std::vector<Frame> out;
  // Iterating as unsigned char keeps bytes of 0x80 and above, such as 0xE0, at 0 to 255 instead of
  // sign-extending into large frame values.
  for (unsigned char c : bytes) out.push_back(c);
  return out;
}

// Fixture that owns a scratch folder, a host that records messages and notices, and a loop bound
// to that host. Each drive is built on this loop, so frames it queues are read back with
// Pull(Loop).
class Tape : public ::testing::Test {
 protected:
  ScratchFolder Folder;
  MessageHost Host;
  LoopCore Loop{&Host};
  // Every test uses this one image name, so Image() always reads the file the drive was opened on
  // unless a test opens another name.
  std::string ImagePath = Folder.File("TAPE.LIF");

  std::unique_ptr<XTapeDevice> Open(const std::string& path) {
    // The 2 is the address that LAD + 2 and TAD + 2 reach in the tests below.
    return std::make_unique<XTapeDevice>(Loop, 2, "CASSETE", 0x10, path);
  }
  // Writes the image before constructing the drive, because the constructor opens the file and
  // sizes the medium from its length.
  std::unique_ptr<XTapeDevice> OpenWith(const std::string& contents) {
    Folder.Write("TAPE.LIF", contents);
    return Open(ImagePath);
  }
  std::string Image() const { return Folder.Read("TAPE.LIF"); }

  // Goes straight to the drive's frame handler, without the loop, so one frame's effect can be
  // checked in isolation; the result is whether the frame is passed on.
  static bool Offer(XTapeDevice& tape, Frame frame) { return tape.HandleFrame(frame); }
  // Sets the listener flag directly rather than through LAD, so a test can start with data bytes
  // at once.
  static void Listen(XTapeDevice& tape) { test::DeviceProbe::SetListener(tape, true); }
  // Results are ignored here; only the command rows check the pass-on result.
  static void Send(XTapeDevice& tape, const std::vector<Frame>& frames) {
    for (Frame f : frames) Offer(tape, f);
  }
};

// ---- one command at a time -------------------------------------------------

struct DriveState {
  // The 16-bit record number, read back as CurrentRecord() and set through RecordHigh and
  // RecordLow.
  int Record;
  std::uint8_t BytePointer;
  std::uint8_t BufferSelect;
  std::uint8_t ListenMode;
  std::uint8_t TalkMode;
  std::uint8_t WriteBack;
  std::uint8_t SeekPhase;
  // Only the first byte of each buffer is compared; rows fill each buffer with one value, so one
  // byte shows which fill or record landed there.
  std::uint8_t First0;  // Buffer[0]
  std::uint8_t First1;  // Buffer[256]
  std::uint8_t Status;
};

bool operator==(const DriveState& a, const DriveState& b) {
  // Member-wise equality so EXPECT_EQ can compare whole snapshots and print both sides through the
  // operator below.
  return a.Record == b.Record && a.BytePointer == b.BytePointer &&
         a.BufferSelect == b.BufferSelect && a.ListenMode == b.ListenMode &&
         a.TalkMode == b.TalkMode && a.WriteBack == b.WriteBack && a.SeekPhase == b.SeekPhase &&
         a.First0 == b.First0 && a.First1 == b.First1 && a.Status == b.Status;
}
std::ostream& operator<<(std::ostream& os, const DriveState& s) {
  // Bytes are printed as int, so a failure shows numbers and not raw characters.
  return os << "{record " << s.Record << ", bp " << int(s.BytePointer) << ", sel "
            << int(s.BufferSelect) << ", listen " << int(s.ListenMode) << ", talk "
            << int(s.TalkMode) << ", writeback " << int(s.WriteBack) << ", seek "
            << int(s.SeekPhase) << ", buf0 " << int(s.First0) << ", buf1 " << int(s.First1)
            << ", status " << int(s.Status) << "}";
}

DriveState StateOf(XTapeDevice& t) {
  // Builds one snapshot from the drive and its probe; the probe is constructed again for each
  // field. Buffer[Rec] is the first byte of buffer 1.
  return {t.CurrentRecord(), test::TapeProbe(t).BytePointer, test::TapeProbe(t).BufferSelect, test::TapeProbe(t).ListenMode, test::TapeProbe(t).TalkMode,
          test::TapeProbe(t).WriteBack,       test::TapeProbe(t).SeekPhase,   test::TapeProbe(t).Buffer[0],    test::TapeProbe(t).Buffer[Rec], t.Status()};
}

// Fills that differ from each other and from any patterned record byte a row expects, so each
// First0/First1 value tells where a buffer's contents came from.
constexpr std::uint8_t B0 = 0x11, B1 = 0x22;  // fills of the two buffers before each row
// 3*37 + 1 = 112. A row that reads record 3 into buffer 0 expects First0 to become this value.
const std::uint8_t R3 = Pattern(3, 0);          // first byte of record 3 on the image
// Starting state for most rows: record 3, byte pointer 7, buffer 1 selected, listen and talk mode
// 2, write-back 1, seek phase 1, buffers filled with B0/B1, status 17. Every field is non-zero, so
// any reset shows up in the snapshot.
const DriveState Before = {3, 7, 1, 2, 2, 1, 1, B0, B1, 17};
// Rows expect {Stale} back when a frame leaves the queue alone and something else when it replaces
// or empties it.
constexpr Frame Stale = 0x0AA;  // a reply still queued when the frame arrives

struct CommandCase {
  // Row description, read by the test below. In and PassOn are the frame offered and its expected
  // handler result; After, Queued, StillTalking and Written are the expected state, pulled frames,
  // talker ownership and image change.
  const char* Name;
  bool Listener, Talker;
  DriveState Start;
  Frame In;
  bool PassOn;
  DriveState After;
  std::vector<Frame> Queued;
  bool StillTalking;  // the drive is PendingTalker afterwards
  // The image is expected to differ from the original only in this record, which must hold Rec
  // bytes of B0.
  int Written;        // the record that now holds buffer 0 on the image, or -1
};

// Takes the state by value, so Before is never changed and each row derives its own variant.
DriveState With(DriveState s, void (*change)(DriveState&)) {
  change(s);
  return s;
}

class TapeCommands : public Tape, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(TapeCommands, FrameHasTheStatedEffect) {
  const CommandCase& c = GetParam();
  // A 512-record image, so record 3 and the records next to it lie inside the medium for every
  // row.
  const std::string original = PatternImage(131072);
  auto tape = OpenWith(original);
  test::DeviceProbe::SetListener(*tape, c.Listener);
  test::DeviceProbe::SetTalker(*tape, c.Talker);
  // The record is split into its high and low bytes; a start of 3 gives RecordHigh 0 and RecordLow
  // 3.
  test::TapeProbe(*tape).RecordHigh = static_cast<std::uint8_t>(c.Start.Record >> 8);
  test::TapeProbe(*tape).RecordLow = static_cast<std::uint8_t>(c.Start.Record);
  test::TapeProbe(*tape).BytePointer = c.Start.BytePointer;
  test::TapeProbe(*tape).BufferSelect = c.Start.BufferSelect;
  test::TapeProbe(*tape).ListenMode = c.Start.ListenMode;
  test::TapeProbe(*tape).TalkMode = c.Start.TalkMode;
  test::TapeProbe(*tape).WriteBack = c.Start.WriteBack;
  test::TapeProbe(*tape).SeekPhase = c.Start.SeekPhase;
  // Buffer 0 is the first Rec bytes and buffer 1 the rest, each filled with its row value.
  std::fill(test::TapeProbe(*tape).Buffer.begin(), test::TapeProbe(*tape).Buffer.begin() + Rec, c.Start.First0);
  std::fill(test::TapeProbe(*tape).Buffer.begin() + Rec, test::TapeProbe(*tape).Buffer.end(), c.Start.First1);
  test::DeviceProbe::SetStatus(*tape, c.Start.Status);
  // Queued before the frame is offered, so Queued tells whether the command keeps, replaces or
  // drops replies already waiting.
  Loop.QueueReply(Stale);

  EXPECT_EQ(Offer(*tape, c.In), c.PassOn);
  // Checked before Pull, because pulling a stream moves the byte pointer and may read records.
  EXPECT_EQ(StateOf(*tape), c.After);
  EXPECT_EQ(Loop.PendingTalker() == tape.get(), c.StillTalking);
  // At most 10 frames: a stream row would otherwise pull a whole buffer and more.
  EXPECT_EQ(Pull(Loop, 10), c.Queued);

  std::string expected = original;
  // Every writing row keeps First0 at B0, so the written record is expected to be all B0.
  if (c.Written >= 0) expected.replace(c.Written * Rec, Rec, std::string(Rec, char(B0)));
  // Compared with == inside EXPECT_TRUE so a mismatch in a 128 KiB image is not printed in full.
  EXPECT_TRUE(Image() == expected) << "the image holds exactly what was written";
}

// A capture-less lambda, so it converts to the plain function pointer that With takes.
#define CHANGE(body) [](DriveState& s) { body; }
const std::vector<Frame> Kept = {Stale};
// The snapshot after a full drive clear: record, pointer, modes, both buffers' first bytes and
// status all zero.
const DriveState Cleared = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Traced examples: Ddl8 with write-back 1 writes buffer 0 over record 3 and moves to 4, while
// write-back 0 or 2 writes and stays. Ddl6 reads record 3 into buffer 0 (First0 = 112) without
// advancing; Ddt2 reads it and advances to 4. A talk-mode-2 SDA reports record high 0x000, low
// 0x003, pointer 0x007, then ETO. A talk-mode-1 SDA on buffer 1 streams B1 bytes and keeps the
// drive as pending talker.
INSTANTIATE_TEST_SUITE_P(
    Rows, TapeCommands,
    ::testing::Values(
        // Listener commands: each resets the status first.
        CommandCase{"Ddl0", true, false, Before, DDL + 0, true,
                    With(Before, CHANGE(s.BufferSelect = 0; s.ListenMode = 1; s.WriteBack = 1; s.Status = 0)), Kept, false, -1},
        CommandCase{"Ddl1", true, false, With(Before, CHANGE(s.BufferSelect = 0)), DDL + 1, true,
                    With(Before, CHANGE(s.BufferSelect = 1; s.ListenMode = 1; s.WriteBack = 0; s.Status = 0)), Kept, false, -1},
        CommandCase{"Ddl2", true, false, Before, DDL + 2, true,
                    With(Before, CHANGE(s.BufferSelect = 0; s.BytePointer = 0; s.ListenMode = 1; s.WriteBack = 1; s.Status = 0)), Kept, false, -1},
        CommandCase{"Ddl3", true, false, Before, DDL + 3, true,
                    With(Before, CHANGE(s.ListenMode = 2; s.Status = 0)), Kept, false, -1},
        CommandCase{"Ddl4", true, false, With(Before, CHANGE(s.SeekPhase = 2)), DDL + 4, true,
                    With(Before, CHANGE(s.ListenMode = 3; s.SeekPhase = 0; s.WriteBack = 0; s.Status = 0)), Kept, false, -1},
        CommandCase{"Ddl6ReadsTheRecordWithoutAdvancing", true, false, Before, DDL + 6, true,
                    With(Before, CHANGE(s.BufferSelect = 0; s.ListenMode = 1; s.WriteBack = 2; s.First0 = R3; s.Status = 0)), Kept, false, -1},
        CommandCase{"Ddl7ClearsTheDrive", true, false, Before, DDL + 7, true, Cleared, Kept, false, -1},
        CommandCase{"Ddl8WriteBack1Advances", true, false, Before, DDL + 8, true,
                    With(Before, CHANGE(s.Record = 4; s.Status = 0)), Kept, false, 3},
        CommandCase{"Ddl8WriteBack2Stays", true, false, With(Before, CHANGE(s.WriteBack = 2)), DDL + 8, true,
                    With(Before, CHANGE(s.WriteBack = 2; s.Status = 0)), Kept, false, 3},
        CommandCase{"Ddl8WriteBack0Stays", true, false, With(Before, CHANGE(s.WriteBack = 0)), DDL + 8, true,
                    With(Before, CHANGE(s.WriteBack = 0; s.Status = 0)), Kept, false, 3},
        CommandCase{"Ddl9CopiesBuffer0", true, false, Before, DDL + 9, true,
                    With(Before, CHANGE(s.BytePointer = 0; s.First1 = B0; s.Status = 0)), Kept, false, -1},
        CommandCase{"Ddl10Exchanges", true, false, Before, DDL + 10, true,
                    With(Before, CHANGE(s.BytePointer = 0; s.First0 = B1; s.First1 = B0; s.Status = 0)), Kept, false, -1},
        CommandCase{"Ddl11", true, false, Before, DDL + 11, true,
                    With(Before, CHANGE(s.ListenMode = 0; s.WriteBack = 0; s.Status = 0)), Kept, false, -1},
        CommandCase{"Ddl31", true, false, Before, DDL + 31, true,
                    With(Before, CHANGE(s.ListenMode = 0; s.WriteBack = 0; s.Status = 0)), Kept, false, -1},
        CommandCase{"DdlNotListening", false, true, Before, DDL + 8, true, Before, Kept, false, -1},
        // Talker commands.
        CommandCase{"Ddt0", false, true, Before, DDT + 0, true,
                    With(Before, CHANGE(s.BufferSelect = 0; s.TalkMode = 1; s.WriteBack = 0; s.Status = 0)), Kept, false, -1},
        CommandCase{"Ddt1", false, true, With(Before, CHANGE(s.BufferSelect = 0)), DDT + 1, true,
                    With(Before, CHANGE(s.BufferSelect = 1; s.TalkMode = 1; s.Status = 0)), Kept, false, -1},
        CommandCase{"Ddt2ReadsAndAdvances", false, true, Before, DDT + 2, true,
                    With(Before, CHANGE(s.Record = 4; s.BufferSelect = 0; s.TalkMode = 1; s.WriteBack = 0;
                                        s.BytePointer = 0; s.First0 = R3; s.Status = 0)), Kept, false, -1},
        CommandCase{"Ddt3", false, true, With(Before, CHANGE(s.TalkMode = 0)), DDT + 3, true,
                    With(Before, CHANGE(s.TalkMode = 2; s.Status = 0)), Kept, false, -1},
        CommandCase{"Ddt4Exchanges", false, true, Before, DDT + 4, true,
                    With(Before, CHANGE(s.BytePointer = 0; s.First0 = B1; s.First1 = B0; s.Status = 0)), Kept, false, -1},
        CommandCase{"Ddt5EndsEverything", false, true, Before, DDT + 5, true,
                    With(Before, CHANGE(s.TalkMode = 0; s.Status = 0)), {}, false, -1},
        CommandCase{"Ddt31", false, true, Before, DDT + 31, true,
                    With(Before, CHANGE(s.TalkMode = 0; s.Status = 0)), {}, false, -1},
        CommandCase{"DdtNotTalking", true, false, Before, DDT + 2, true, Before, Kept, false, -1},
        // Talk responses: the SDA is consumed and replaces what was queued.
        CommandCase{"SdaNothingToSend", false, true, With(Before, CHANGE(s.TalkMode = 0)), SDA, false,
                    With(Before, CHANGE(s.TalkMode = 0)), {ETO}, false, -1},
        CommandCase{"SdaStartsTheStream", false, true, With(Before, CHANGE(s.TalkMode = 1; s.BufferSelect = 1)), SDA, false,
                    With(Before, CHANGE(s.TalkMode = 1; s.BufferSelect = 1; s.BytePointer = 7)),
                    {B1, B1, B1, B1, B1, B1, B1, B1, B1, B1}, true, -1},
        CommandCase{"SdaPositionReport", false, true, Before, SDA, false,
                    With(Before, CHANGE(s.TalkMode = 0)), {0x000, 0x003, 0x007, ETO}, false, -1},
        CommandCase{"SdaNotTalkingPassesOn", true, false, Before, SDA, true, Before, Kept, false, -1},
        // Ends of a listener transfer.
        CommandCase{"EtoWritesBack", true, false, Before, ETO, true,
                    With(Before, CHANGE(s.ListenMode = 0)), Kept, false, 3},
        CommandCase{"EtoWithoutWriteBack", true, false, With(Before, CHANGE(s.WriteBack = 0)), ETO, true,
                    With(Before, CHANGE(s.ListenMode = 0; s.WriteBack = 0)), Kept, false, -1},
        CommandCase{"EtoNotListening", false, false, Before, ETO, true, Before, Kept, false, -1},
        CommandCase{"EteWritesNothing", true, false, Before, ETE, true,
                    With(Before, CHANGE(s.ListenMode = 0; s.WriteBack = 0)), Kept, false, -1},
        // Clears through the inherited handler reach the drive.
        CommandCase{"DclClears", false, false, Before, DCL, true, Cleared, Kept, false, -1},
        CommandCase{"SdcListeningClears", true, false, Before, SDC, true, Cleared, Kept, false, -1},
        CommandCase{"SdcNotListening", false, false, Before, SDC, true, Before, Kept, false, -1},
        CommandCase{"SstReportsWithoutClearing", false, true, Before, SST, true, Before, {17, ETO}, false, -1}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.Name); });

// ---- the image file --------------------------------------------------------

struct GeometryCase {
  const char* Name;
  // A negative length means the test writes no file, so the constructor meets a missing name.
  long Length;  // -1: no file
  int LastRecord;
  int RecordGroups;
  std::uint8_t Status;
};

class TapeGeometry : public Tape, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(TapeGeometry, IsChosenFromTheLength) {
  const GeometryCase& c = GetParam();
  // 0x5A is only filler; the geometry comes from the file length alone.
  if (c.Length >= 0) Folder.Write("TAPE.LIF", std::string(c.Length, '\x5A'));
  auto tape = Open(ImagePath);
  EXPECT_EQ(test::TapeProbe(*tape).LastRecord, c.LastRecord);
  EXPECT_EQ(test::TapeProbe(*tape).RecordGroups, c.RecordGroups);
  EXPECT_EQ(tape->Status(), c.Status);
  // Any existing file, even an empty one, gives a valid handle.
  EXPECT_EQ(tape->FileHandle() >= 0, c.Length >= 0);
  // Only the missing file raises a message; short, odd or large lengths are accepted silently.
  EXPECT_EQ(Host.MessageCount(), c.Length >= 0 ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, TapeGeometry,
    ::testing::Values(GeometryCase{"Missing", -1, 511, 2, 20},
                      GeometryCase{"Empty", 0, 511, 2, 0},
                      GeometryCase{"OddLength", 1000, 511, 2, 0},
                      GeometryCase{"ExactlySmall", 131072, 511, 2, 0},
                      GeometryCase{"OneByteMore", 131073, 2463, 10, 0},
                      GeometryCase{"ExactlyLarge", 630784, 2463, 10, 0}),
    [](const ::testing::TestParamInfo<GeometryCase>& info) { return std::string(info.param.Name); });

TEST_F(Tape, MissingImageShowsOneMessageAndAnswersWithStatus20) {
  // A fresh name, so the test also checks that opening never creates the file.
  auto tape = Open(Folder.File("NOPE.LIF"));
  ASSERT_EQ(Host.MessageCount(), 1u);
  EXPECT_EQ(Host.Messages()[0], "Cannot open file: " + Folder.File("NOPE.LIF") + "\nNo such file or directory.");
  EXPECT_FALSE(std::filesystem::exists(Folder.File("NOPE.LIF"))) << "the drive never creates an image";

  test::DeviceProbe::SetListener(*tape, true);
  test::DeviceProbe::SetTalker(*tape, true);
  // Status is reset before every command, so each 20 comes from that command and not from an
  // earlier one, for all 32 DDL and all 32 DDT numbers.
  for (unsigned n = 0; n < 32; ++n) {
    test::DeviceProbe::SetStatus(*tape, 0);
    Offer(*tape, DDL + n);
    EXPECT_EQ(tape->Status(), 20) << "after DDL " << n;
    test::DeviceProbe::SetStatus(*tape, 0);
    Offer(*tape, DDT + n);
    EXPECT_EQ(tape->Status(), 20) << "after DDT " << n;
  }
  // Buffers and pointers still work: a position report and a stream answer.
  Send(*tape, {DDL + 7, DDL + 4, 0x001, 0x002, DDL + 3, 0x009, DDT + 3, SDA});
  EXPECT_EQ(Pull(Loop), (std::vector<Frame>{0x001, 0x002, 0x009, ETO}));
  // DDT 1 selects buffer 1 for talking and keeps the pointer, which DDL 3 sets to 254. The stream
  // gives bytes 254 and 255 of the cleared buffer, both zero, then ETO.
  Send(*tape, {DDT + 1, DDL + 3, 0x0FE, SDA});
  EXPECT_EQ(Pull(Loop), (std::vector<Frame>{0x000, 0x000, ETO}));
  // The many failing commands add no message beyond the one from the constructor.
  EXPECT_EQ(Host.MessageCount(), 1u);
}

TEST_F(Tape, FormatFillsTheMediumAndNeverShortensTheFile) {
  struct Case {
    std::size_t Before;
    std::size_t FormattedBytes;
  };
  // Each pair is the starting length and the medium the format fills: up to 131072 bytes the small
  // medium, above it the large one. 700000 bytes keeps 69216 bytes after 630784 untouched.
  for (const Case c : {Case{0, 131072}, Case{1000, 131072}, Case{131073, 630784}, Case{700000, 630784}}) {
    SCOPED_TRACE(c.Before);
    const std::string original = PatternImage(c.Before);
    auto tape = OpenWith(original);
    Listen(*tape);
    // The seek before DDL 5 shows that the format ignores the current record and ends in the
    // Cleared state.
    Send(*tape, {DDL + 4, 0x001, 0x005, DDL + 5});
    const std::string image = Image();
    ASSERT_EQ(image.size(), std::max(c.Before, c.FormattedBytes));
    // Either the whole file is 0xFF, or the first non-0xFF byte sits exactly at the end of the
    // medium.
    EXPECT_EQ(image.find_first_not_of('\xFF'), c.FormattedBytes == image.size() ? std::string::npos : c.FormattedBytes);
    EXPECT_TRUE(image.substr(c.FormattedBytes) == original.substr(std::min(original.size(), c.FormattedBytes)))
        << "bytes beyond the medium are left alone";
    EXPECT_EQ(StateOf(*tape), Cleared);
  }
}

TEST_F(Tape, SeekSetsTheRecordAndFlagsOneOutsideTheMedium) {
  struct Case {
    std::size_t Image;
    std::vector<Frame> Bytes;
    int Record;
    std::uint8_t Status;
  };
  // Record = high*256 + low. 0x002 alone already gives 512, beyond 511 on the small image, so 28
  // is set before the low byte arrives. On the large image 2559 passes and 2560 is flagged.
  // 0x201/0x310 show that only the low 8 bits count: 1*256 + 0x10 = 272.
  const Case cases[] = {
      {131072, {0x001, 0x0FF}, 511, 0},
      {131072, {0x002, 0x000}, 512, 28},
      {131072, {0x002}, 2 * 256, 28},        // flagged at the high byte already
      {131072, {0x001, 0x000, 0x005}, 256, 0},  // a third byte is ignored
      {131072, {0x003, 0x000, 0x000}, 768, 28},
      {630784, {0x009, 0x0FF}, 2559, 0},  // passes although a format never writes it
      {630784, {0x00A, 0x000}, 2560, 28},
      {131072, {0x200 | 0x001, 0x300 | 0x010}, 272, 0},  // END and service bits are ignored
  };
  for (const Case& c : cases) {
    auto tape = OpenWith(PatternImage(c.Image));
    Listen(*tape);
    // An odd pointer value that a seek must leave as it is.
    test::TapeProbe(*tape).BytePointer = 9;
    Offer(*tape, DDL + 4);
    Send(*tape, c.Bytes);
    EXPECT_EQ(tape->CurrentRecord(), c.Record);
    EXPECT_EQ(tape->Status(), c.Status);
    EXPECT_EQ(test::TapeProbe(*tape).BytePointer, 9) << "a seek leaves the byte pointer";
  }
}

TEST_F(Tape, PointerModeTakesTheLastByte) {
  auto tape = OpenWith(PatternImage(131072));
  Listen(*tape);
  // 0x2F0 carries the END bit, yet only its low byte 0xF0 is kept as the pointer, and the drive
  // stays in pointer mode.
  Send(*tape, {DDL + 3, 0x010, 0x2F0});
  EXPECT_EQ(test::TapeProbe(*tape).BytePointer, 0xF0);
  EXPECT_EQ(test::TapeProbe(*tape).ListenMode, 2);
}

TEST_F(Tape, AdvancePastTheMediumWritesBeyondItAndTheNextOpenGrowsTheGeometry) {
  auto tape = OpenWith(PatternImage(131072));
  Listen(*tape);
  // Seek to 0x01FF = 511, the last small record, then DDL 2 listens into buffer 0 from pointer 0.
  Send(*tape, {DDL + 4, 0x001, 0x0FF, DDL + 2});
  for (int i = 0; i < Rec; ++i) Offer(*tape, 0x0E0);
  EXPECT_EQ(tape->CurrentRecord(), 512);
  // The full record goes to record 511, and the advance to 512 leaves the medium, hence 17.
  EXPECT_EQ(tape->Status(), 17);
  for (int i = 0; i < Rec; ++i) Offer(*tape, 0x0E1);
  EXPECT_EQ(tape->CurrentRecord(), 513);
  EXPECT_EQ(tape->Status(), 17);
  const std::string image = Image();
  // Writing at record 512 grows the file by one record, to 131328 bytes, past the small size.
  ASSERT_EQ(image.size(), 131072u + Rec);
  EXPECT_EQ(image.substr(511 * Rec, Rec), std::string(Rec, '\xE0'));
  EXPECT_EQ(image.substr(512 * Rec), std::string(Rec, '\xE1'));

  // Reopening by the stored name measures the grown file, and one byte over 131072 already selects
  // the large geometry.
  tape->OpenImage();
  EXPECT_EQ(test::TapeProbe(*tape).LastRecord, 2463);
  EXPECT_EQ(test::TapeProbe(*tape).RecordGroups, 10);
  EXPECT_EQ(tape->Status(), 0);
}

TEST_F(Tape, AdvanceCarriesIntoTheHighByteAndWrapsAt65536) {
  auto tape = OpenWith(PatternImage(630784));
  Listen(*tape);
  // Each tuple is start record, record after the advance and expected status. 255 carries into the
  // high byte, 2559 steps past the large medium, and 65535 wraps to 0 because the record is two
  // bytes.
  for (auto [start, after, status] : {std::tuple{255, 256, 0}, std::tuple{2559, 2560, 17},
                                      std::tuple{65535, 0, 0}}) {
    test::TapeProbe(*tape).RecordHigh = static_cast<std::uint8_t>(start >> 8);
    test::TapeProbe(*tape).RecordLow = static_cast<std::uint8_t>(start);
    // DDL 8 advances only with write-back 1, so it is set again before each advance.
    test::TapeProbe(*tape).WriteBack = 1;
    Offer(*tape, DDL + 8);
    EXPECT_EQ(tape->CurrentRecord(), after);
    EXPECT_EQ(tape->Status(), status) << "advancing from " << start;
  }
}

// ---- listener transfers ----------------------------------------------------

TEST_F(Tape, FullRecordIsWrittenOnceAtItsLastByteAndTheRecordMovesOn) {
  const std::string original = PatternImage(131072);
  auto tape = OpenWith(original);
  Listen(*tape);
  // Seek to record 4, then DDL 2 starts a listener transfer into buffer 0 at pointer 0.
  Send(*tape, {DDL + 4, 0x000, 0x004, DDL + 2});
  std::string record;
  for (int i = 0; i < Rec; ++i) {
    record += static_cast<char>(255 - i);
    Offer(*tape, static_cast<Frame>(255 - i));
    // After Rec - 1 bytes (i == Rec - 2) nothing may be on the image yet; only the last byte
    // triggers the write.
    if (i == Rec - 2) {
      ASSERT_TRUE(Image() == original) << "nothing written before the 256th byte";
    }
  }
  EXPECT_TRUE(Image() == std::string(original).replace(4 * Rec, Rec, record));
  EXPECT_EQ(tape->CurrentRecord(), 5);
  // The pointer wraps to 0 after the full record, ready for record 5.
  EXPECT_EQ(test::TapeProbe(*tape).BytePointer, 0);
  EXPECT_EQ(tape->Status(), 0);
}

TEST_F(Tape, EndByteWritesAShortRecordOverTheOlderBufferBytes) {
  const std::string original = PatternImage(131072);
  auto tape = OpenWith(original);
  Listen(*tape);
  Send(*tape, {DDL + 4, 0x000, 0x002, DDL + 2});
  std::fill(test::TapeProbe(*tape).Buffer.begin(), test::TapeProbe(*tape).Buffer.begin() + Rec, 0x77);
  // Nine data bytes '0' to '8' fill positions 0 to 8 of a buffer pre-filled with 0x77.
  for (Frame f : {0x030, 0x031, 0x032, 0x033, 0x034, 0x035, 0x036, 0x037, 0x038}) Offer(*tape, f);
  // END with '9' stores the tenth byte and writes the whole buffer. Bytes 10 to 255 therefore keep
  // the older 0x77 fill instead of the record's patterned bytes.
  Offer(*tape, 0x200 | 0x039);  // END
  const std::string expected = "0123456789" + std::string(Rec - 10, '\x77');
  EXPECT_TRUE(Image() == std::string(original).replace(2 * Rec, Rec, expected));
  EXPECT_EQ(tape->CurrentRecord(), 2) << "a short record does not advance";
  EXPECT_EQ(test::TapeProbe(*tape).BytePointer, 10);
}

TEST_F(Tape, Buffer1WrapsWithoutWritingUntilAnEndByteWritesBuffer0) {
  const std::string original = PatternImage(131072);
  auto tape = OpenWith(original);
  Listen(*tape);
  // Buffer 0 holds 0x44, so the END write below shows buffer 0 reaching the medium although the
  // data went to buffer 1.
  std::fill(test::TapeProbe(*tape).Buffer.begin(), test::TapeProbe(*tape).Buffer.begin() + Rec, 0x44);
  Offer(*tape, DDL + 1);
  // 300 bytes into buffer 1 wrap the pointer at 256, leaving it at 44, and write nothing.
  for (int i = 0; i < 300; ++i) Offer(*tape, 0x055);
  EXPECT_TRUE(Image() == original);
  EXPECT_EQ(test::TapeProbe(*tape).BytePointer, 300 - 256);
  // END with data 0x55: the byte goes to buffer 1, buffer 0 is written to record 0, and the record
  // stays.
  Offer(*tape, 0x255);
  EXPECT_TRUE(Image() == std::string(original).replace(0, Rec, std::string(Rec, '\x44')));
  EXPECT_EQ(tape->CurrentRecord(), 0);
}

// An ETO writes back only bytes that are not on the medium yet: a record
// that a full buffer just wrote (or a read just brought in) is not written
// again over the next record, nor past the last record of the medium.
TEST_F(Tape, EtoAfterAWrittenOrReadRecordLeavesTheNextRecordAlone) {
  struct Case {
    const char* Name;
    int Record;
    std::vector<Frame> Before;  // after the seek
    int Written;                // the record a full buffer wrote, or -1
  };
  // A full record in which each byte is 0xA0 XOR its index, so the written record differs from the
  // pattern.
  std::vector<Frame> fullRecord = {DDL + 2};
  for (int i = 0; i < Rec; ++i) fullRecord.push_back(static_cast<Frame>(0x0A0 ^ i));
  const Case cases[] = {
      {"full record", 5, fullRecord, 5},
      {"full last record", 511, fullRecord, 511},
      {"read with DDT 2, then DDL 0", 5, {DDT + 2, DDL + 0}, -1},
      {"read with DDL 6", 5, {DDL + 6}, -1},
  };
  for (const Case& c : cases) {
    const std::string original = PatternImage(131072);
    auto tape = OpenWith(original);
    test::DeviceProbe::SetListener(*tape, true);
    test::DeviceProbe::SetTalker(*tape, true);
    // The seek uses the high and low bytes of c.Record, e.g. 511 gives 0x001 and 0x0FF.
    Send(*tape, {DDL + 4, static_cast<Frame>(c.Record >> 8), static_cast<Frame>(c.Record & 0xFF)});
    Send(*tape, c.Before);
    Offer(*tape, ETO);
    std::string expected = original;
    if (c.Written >= 0) {
      std::string record;
      for (int i = 0; i < Rec; ++i) record += static_cast<char>(0x0A0 ^ i);
      expected.replace(c.Written * Rec, Rec, record);
    }
    EXPECT_TRUE(Image() == expected) << c.Name << ": the image holds exactly the written record";
    // Only writing record 511 advances past the small medium, to 512, and sets 17.
    EXPECT_EQ(tape->Status(), c.Record == 511 && c.Written >= 0 ? 17 : 0) << c.Name;
    // The drive is destroyed before the next case rewrites the same image.
    tape.reset();
  }
}

TEST_F(Tape, EtoStillWritesBytesThatFollowAFullRecord) {
  const std::string original = PatternImage(131072);
  auto tape = OpenWith(original);
  Listen(*tape);
  Send(*tape, {DDL + 4, 0x000, 0x005, DDL + 2});
  // The first Rec bytes write record 5 and move to 6. Three more land at positions 0 to 2 of
  // buffer 0, whose older bytes are also 0xE0.
  for (int i = 0; i < Rec + 3; ++i) Offer(*tape, 0x0E0);
  Offer(*tape, ETO);
  const std::string written(Rec, '\xE0');
  EXPECT_TRUE(Image() ==
              std::string(original).replace(5 * Rec, Rec, written).replace(6 * Rec, Rec, written))
      << "the three bytes of record 6 reach the medium with the buffer's older bytes";
  EXPECT_EQ(tape->CurrentRecord(), 6);
}

TEST_F(Tape, UpdateOfPartOfARecordKeepsTheRest) {
  const std::string original = PatternImage(131072);
  auto tape = OpenWith(original);
  Listen(*tape);
  // DDL 6 reads record 7, bytes from pointer 100 overwrite part of it, ETO writes it back.
  Send(*tape, {DDL + 4, 0x000, 0x007, DDL + 3, 100, DDL + 6, 0x0AB, 0x0CD, ETO});
  std::string expected = PatternRecord(7);
  expected[100] = '\xAB';
  expected[101] = '\xCD';
  EXPECT_TRUE(Image() == std::string(original).replace(7 * Rec, Rec, expected));
  EXPECT_EQ(tape->CurrentRecord(), 7);
  // ETO leaves listen mode, but the record number does not change.
  EXPECT_EQ(test::TapeProbe(*tape).ListenMode, 0);
}

TEST_F(Tape, InterfaceClearInTheMiddleOfATransferKeepsItsPlace) {
  const std::string original = PatternImage(131072);
  auto tape = OpenWith(original);
  Listen(*tape);
  Send(*tape, {DDL + 2});
  for (int i = 0; i < 100; ++i) Offer(*tape, 0x066);
  // IFC clears the listener flag but keeps listen mode and the pointer, so re-addressing continues
  // the same record.
  Send(*tape, {IFC});
  EXPECT_FALSE(tape->Listener());
  EXPECT_EQ(test::TapeProbe(*tape).ListenMode, 1);
  EXPECT_EQ(test::TapeProbe(*tape).BytePointer, 100);
  for (int i = 0; i < 10; ++i) Offer(*tape, 0x099);  // not listening: ignored
  // LAD + 2 makes the drive a listener again; 100 + 156 = 256 bytes then complete record 0, which
  // writes it and moves to 1.
  Send(*tape, {LAD + 2});
  for (int i = 0; i < 156; ++i) Offer(*tape, 0x066);
  EXPECT_TRUE(Image() == std::string(original).replace(0, Rec, std::string(Rec, '\x66')));
  EXPECT_EQ(tape->CurrentRecord(), 1);
}

// ---- streams ---------------------------------------------------------------

TEST_F(Tape, Buffer0StreamRunsOnThroughConsecutiveRecords) {
  auto tape = OpenWith(PatternImage(131072));
  Listen(*tape);
  // Seek to record 5, then UNL and TAD + 2 make the drive the talker.
  Send(*tape, {DDL + 4, 0x000, 0x005, UNL, TAD + 2});
  // DDT 2 reads record 5 into buffer 0 and moves to 6; SDA starts streaming it.
  Send(*tape, {DDT + 2, SDA});
  std::vector<Frame> got = Pull(Loop, Rec);
  EXPECT_EQ(got, DataFrames(PatternRecord(5)));
  // Once buffer 0 has been sent, record 6 is loaded and the record moves on, so 7 is current while
  // 6 is being streamed.
  EXPECT_EQ(tape->CurrentRecord(), 7) << "record 6 is read as soon as record 5 has gone";
  got = Pull(Loop, Rec);
  EXPECT_EQ(got, DataFrames(PatternRecord(6)));
  // The drive is still the pending talker, so further pulls would go on with record 7.
  EXPECT_EQ(Loop.PendingTalker(), tape.get());
}

TEST_F(Tape, StreamReadsWhatIsOnTheImageNow) {
  // No cache: a record changed on the image by someone else is read as it is
  // now. (Record 1 is already in the buffer once record 0 has gone.)
  std::string original = PatternImage(131072);
  auto tape = OpenWith(original);
  test::DeviceProbe::SetTalker(*tape, true);
  Send(*tape, {DDT + 2, SDA});
  EXPECT_EQ(Pull(Loop, Rec), DataFrames(PatternRecord(0)));
  // Record 2 is changed only after record 1 is already in the buffer, so the second pull still
  // shows the pattern and the third shows the change.
  Folder.Write("TAPE.LIF", std::string(original).replace(2 * Rec, Rec, std::string(Rec, 'x')));
  EXPECT_EQ(Pull(Loop, Rec), DataFrames(PatternRecord(1)));
  EXPECT_EQ(Pull(Loop, Rec), DataFrames(std::string(Rec, 'x')));
}

TEST_F(Tape, Buffer1StreamEndsWithEto) {
  auto tape = OpenWith(PatternImage(131072));
  test::DeviceProbe::SetTalker(*tape, true);
  // Buffer 1 holds its own indices, so each streamed value is also the position it was sent from.
  for (int i = 0; i < Rec; ++i) test::TapeProbe(*tape).Buffer[Rec + i] = static_cast<std::uint8_t>(i);
  test::TapeProbe(*tape).BytePointer = 250;
  Send(*tape, {DDT + 1, SDA});  // DDT 1 keeps the pointer
  // Six bytes from 250 to the buffer's end, then ETO because buffer 1 does not move on to the next
  // record.
  EXPECT_EQ(Pull(Loop), (std::vector<Frame>{250, 251, 252, 253, 254, 255, ETO}));
  // A second SDA starts the buffer again from where the pointer stands.
  Offer(*tape, SDA);
  // The pointer has wrapped to 0, so the new stream starts at byte 0.
  EXPECT_EQ(Pull(Loop, 2), (std::vector<Frame>{0, 1}));
}

TEST_F(Tape, StreamEndsWhenTheDriveStopsTalking) {
  auto tape = OpenWith(PatternImage(131072));
  test::DeviceProbe::SetTalker(*tape, true);
  Send(*tape, {DDT + 0, SDA});
  // DDT 0 streams buffer 0 from its current pointer; three frames show the stream is running.
  EXPECT_EQ(Pull(Loop, 3).size(), 3u);
  Send(*tape, {UNT});
  // After UNT the drive is no longer a talker, so Pull finds no talker to ask.
  EXPECT_TRUE(Pull(Loop).empty());
  Send(*tape, {TAD + 2, SST});  // a status answer clears the stream
  // SST answers with the status byte (0) and ETO, and the old stream does not come back
  // afterwards.
  EXPECT_EQ(Pull(Loop), (std::vector<Frame>{0, ETO}));
  EXPECT_TRUE(Pull(Loop).empty());
}

// ---- failures of the host --------------------------------------------------

// Runs fn on a thread of its own that cannot override file permissions, so
// that a read-only file stays read-only even when the tests run as root.
void WithoutPermissionOverride(const std::function<void()>& fn) {
  // Capabilities are per thread on Linux, so the drop affects only this helper thread. The
  // reference capture is valid because join waits for the thread.
  std::thread([&] {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the header uses two data words; CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH both
    // lie in the first (bits below 32).
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) == 0) {
      // Only the effective set is cleared; if capget fails, fn still runs with unchanged
      // capabilities.
      data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
      ::syscall(SYS_capset, &header, data);
    }
    // Runs fn after the drop, so files opened there are checked against their permission bits.
    fn();
  }).join();
}

TEST_F(Tape, ReadOnlyImageReadsAndReportsEveryWriteAsFailed) {
  const std::string original = PatternImage(131072);
  Folder.Write("TAPE.LIF", original);
  ::chmod(ImagePath.c_str(), 0444);
  std::unique_ptr<XTapeDevice> tape;
  bool writable = false;
  WithoutPermissionOverride([&] {
    // A read-write open succeeding under the same restriction means permissions are not enforced
    // here, and the test skips.
    const int probe = ::open(ImagePath.c_str(), O_RDWR);
    writable = probe >= 0;
    if (probe >= 0) ::close(probe);
    // The drive opens inside the restricted thread, so it meets the read-only file and still gets
    // a usable handle.
    tape = Open(ImagePath);
  });
  if (writable) GTEST_SKIP() << "cannot make a file read-only here";
  ASSERT_GE(tape->FileHandle(), 0);
  // A read-only image opens without any message.
  EXPECT_TRUE(Host.Messages().empty());
  Listen(*tape);
  test::DeviceProbe::SetTalker(*tape, true);
  Send(*tape, {DDT + 2});
  // DDT 2 read record 0 into buffer 0, whose first byte is Pattern(0, 0) = 1.
  EXPECT_EQ(test::TapeProbe(*tape).Buffer[0], Pattern(0, 0)) << "reads work";
  Send(*tape, {DDL + 8});
  EXPECT_EQ(tape->Status(), 21);
  // 0x201 is END with data 0x01, so it forces a write at once.
  Send(*tape, {DDL + 2, 0x201});
  EXPECT_EQ(tape->Status(), 21) << "an END byte's write fails too";
  Send(*tape, {DDL + 5});
  EXPECT_EQ(tape->Status(), 21) << "a format that did not reach the medium is not reported as sound";
  // No write reached the file; the image matches the original byte for byte.
  EXPECT_TRUE(Image() == original);
}

// A file size limit makes the disk "full" in the middle of a record.
using test::FileSizeLimit;

TEST_F(Tape, ShortWriteOnAFullDiskSetsStatus21) {
  auto tape = OpenWith(PatternImage(131072));
  Listen(*tape);
  // Seek to 0x0200 = 512, the first record beyond the small medium, so its write extends the file.
  Send(*tape, {DDL + 4, 0x002, 0x000, DDL + 2});
  {
    // A limit of 131172 bytes lets the first 100 bytes of record 512 through and cuts off the
    // rest.
    FileSizeLimit full(131072 + 100);  // 100 bytes of record 512 fit
    for (int i = 0; i < Rec; ++i) Offer(*tape, 0x0C3);
  }
  // The partial write sets 21, and 21 survives the advance to 513 that would otherwise set 17.
  EXPECT_EQ(tape->Status(), 21);
  EXPECT_EQ(Image().size(), 131072u + 100);
  // The failed write stays reported although the record number ran off the
  // medium after it; the next command starts afresh.
  Send(*tape, {DDL + 4, 0x002, 0x000, DDL + 8});
  EXPECT_EQ(tape->Status(), 0);
  EXPECT_EQ(Image().size(), 131072u + Rec);
}

TEST_F(Tape, FormatOnAFullDiskReportsTheFailure) {
  // An empty file opens with the small geometry, so the format aims at 131072 bytes.
  auto tape = OpenWith("");
  Listen(*tape);
  {
    // Only 1000 bytes fit before the limit, and they are already 0xFF when the format stops.
    FileSizeLimit full(1000);
    Offer(*tape, DDL + 5);
  }
  EXPECT_EQ(tape->Status(), 21);
  EXPECT_EQ(Image(), std::string(1000, '\xFF'));
}

// An image deleted, or replaced by another file, while the drive holds it:
// what the drive writes could never be read back, so every write reports
// status 21, the user is told once (by a notice that blocks nothing), and the
// file now at the name is untouched.
TEST_F(Tape, WritesIntoAVanishedImageFailAndTheUserIsToldOnce) {
  // Runs once with the image deleted and once with another file renamed over its name.
  for (const bool replaced : {false, true}) {
    Host.ClearMessages();
    auto tape = OpenWith(PatternImage(131072));
    Listen(*tape);
    // A first END write shows the drive writes normally before the file goes away.
    Send(*tape, {DDL + 2, 0x201});
    ASSERT_EQ(tape->Status(), 0);
    if (replaced) {
      Folder.Write("NEW.LIF", "other");
      ASSERT_EQ(::rename(Folder.File("NEW.LIF").c_str(), ImagePath.c_str()), 0);
    } else {
      ASSERT_EQ(::unlink(ImagePath.c_str()), 0);
    }
    // Each later write path fails with 21: an END byte, a DDL 8 write-back and an ETO write-back.
    Send(*tape, {DDL + 2, 0x201});
    EXPECT_EQ(tape->Status(), 21) << replaced;
    Send(*tape, {DDL + 8});
    EXPECT_EQ(tape->Status(), 21) << replaced;
    Send(*tape, {DDL + 2, 0x033, ETO});
    EXPECT_EQ(tape->Status(), 21) << replaced;
    // A notice that waits for no one, not a box the loop would wait on.
    EXPECT_EQ(Host.MessageCount(), 0u) << replaced;
    // Exactly one notice across the three failures, and it names the image path.
    ASSERT_EQ(Host.Notices().size(), 1u) << replaced;
    EXPECT_NE(Host.Notices()[0].find(ImagePath), std::string::npos);
    EXPECT_EQ(Image(), replaced ? "other" : "") << "the file at the name is not touched";
    // Picking the image again starts afresh.
    if (!replaced) Folder.Write("TAPE.LIF", PatternImage(131072));
    // OpenImage without an argument reopens the name the drive already holds.
    tape->OpenImage();
    Send(*tape, {DDL + 2, 0x201});
    EXPECT_EQ(tape->Status(), replaced ? 0 : 0);
    tape.reset();
  }
}

// ---- sharing and reopening -------------------------------------------------

TEST_F(Tape, ImageInUseIsBusyForASecondDrive) {
  Folder.Write("TAPE.LIF", PatternImage(131072));
  auto first = Open(ImagePath);
  ASSERT_GE(first->FileHandle(), 0);
  auto second = Open(ImagePath);
  // The second drive finds the image busy and gets no handle and status 20.
  EXPECT_EQ(second->FileHandle(), -1);
  EXPECT_EQ(second->Status(), 20);
  ASSERT_EQ(Host.MessageCount(), 1u);
  EXPECT_EQ(Host.Messages()[0], "Cannot open file: " + ImagePath +
                                  "\nAnother program is using the image (another copy of this server, perhaps).");
  // Another program that asks for the lock is refused as well.
  const int other = ::open(ImagePath.c_str(), O_RDONLY);
  // A LOCK_EX | LOCK_NB flock by another descriptor is refused, which shows the first drive holds
  // a lock that conflicts with it.
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
  ::close(other);

  // Picking another image lets go of the first one.
  Folder.Write("OTHER.LIF", PatternImage(630784));
  // Switching the first drive to the large image releases TAPE.LIF and resizes the medium to 10
  // record groups.
  first->OpenImage(Folder.File("OTHER.LIF"));
  EXPECT_EQ(first->FileName(), Folder.File("OTHER.LIF"));
  EXPECT_EQ(test::TapeProbe(*first).RecordGroups, 10);
  // The second drive retries its own name and now opens it.
  second->OpenImage();
  EXPECT_GE(second->FileHandle(), 0);
  EXPECT_EQ(second->Status(), 0);
}

// The image is let go of when the drive moves to another, even while the
// old file is still referenced after the close (a child process between
// fork and exec, a filesystem that releases at close only later): picking
// the first image again must not find it busy.
TEST_F(Tape, LettingGoOfAnImageDoesNotWaitForItsLastReference) {
  Folder.Write("TAPE.LIF", PatternImage(131072));
  Folder.Write("OTHER.LIF", PatternImage(630784));
  auto tape = Open(ImagePath);
  ASSERT_GE(tape->FileHandle(), 0);
  // flock locks belong to the open file description, which this dup keeps alive after the drive
  // closes its own descriptor.
  const int lingering = ::dup(tape->FileHandle());
  ASSERT_GE(lingering, 0);
  tape->OpenImage(Folder.File("OTHER.LIF"));
  // Reopening the first image succeeds without any message although the duplicated descriptor is
  // still open.
  tape->OpenImage(ImagePath);
  EXPECT_GE(tape->FileHandle(), 0);
  EXPECT_EQ(tape->Status(), 0);
  EXPECT_EQ(Host.Messages(), std::vector<std::string>{});
  ::close(lingering);
}

TEST_F(Tape, ReopenClearsTheDriveButKeepsTheStreamOwner) {
  auto tape = OpenWith(PatternImage(131072));
  test::DeviceProbe::SetTalker(*tape, true);
  Send(*tape, {DDT + 2, SDA});
  // DDT 2 loaded record 0 and moved to record 1; 300 pulled frames are record 0 and 44 bytes of
  // record 1.
  Pull(Loop, 300);
  Folder.Write("OTHER.LIF", PatternImage(630784));
  // Switching images clears the drive, buffers included, but the drive stays the loop's pending
  // talker.
  tape->OpenImage(Folder.File("OTHER.LIF"));
  EXPECT_EQ(StateOf(*tape), Cleared);
  // The stream goes on from buffer 0 (cleared), then record 0 of the new image.
  std::vector<Frame> got = Pull(Loop, 2 * Rec);
  // The stream resumes with the zeroed buffer 0 and then record 0 of the new image, because the
  // record was reset to 0.
  EXPECT_EQ(got, DataFrames(std::string(Rec, '\0') + PatternRecord(0)));
}

// Each refusal says why, in the system's words or ours.
TEST_F(Tape, NamesThatAreNoImageAreRefused) {
  std::filesystem::create_directory(Folder.File("DIR.LIF"));
  ::mkfifo(Folder.File("PIPE.LIF").c_str(), 0600);
  struct Case { const char* Name; const char* Reason; };
  const Case cases[] = {
      {"DIR.LIF", "It is a folder, not a tape image."},
      {"PIPE.LIF", "It is not a regular file (a device or a pipe), so it cannot be a tape image."},
      {"", "No such file or directory."},
  };
  for (const Case& c : cases) {
    Host.ClearMessages();
    // The empty case passes an empty path rather than the folder's path.
    const std::string name = *c.Name ? Folder.File(c.Name) : std::string();
    auto tape = Open(name);
    EXPECT_EQ(tape->FileHandle(), -1) << c.Name;
    EXPECT_EQ(tape->Status(), 20) << c.Name;
    // Each refusal gives exactly one message: the path, a newline, then the reason.
    EXPECT_EQ(Host.Messages(), std::vector<std::string>{"Cannot open file: " + name + "\n" + c.Reason}) << c.Name;
  }
}

}  // namespace
}  // namespace hpil
