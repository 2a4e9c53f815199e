// The input and output file devices on the real link, driven by a test
// controller; a fake host answers and records the file dialogs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

#include "devices/FileUnit.h"
#include "link/LinkUnit.h"
#include "support/LinkHarness.h"
#include "support/RecordingHost.h"

namespace hpil {
namespace {

using namespace frames;
using test::LinkHarness;
using DialogHost = test::RecordingHost;
using test::TextFrames;

const char* const DatFilter = "DAT Files (*.DAT)|*.DAT|TXT Files (*.TXT)|*.TXT|All Files (*.*)|*.*";

constexpr Frame Input = 6;
constexpr Frame Output = 7;

class FileDevices : public ::testing::Test {
 protected:
  DialogHost Host;
  LinkHarness Link{&Host};
  void SetUp() override { ASSERT_TRUE(Link.Start()); }
  void TearDown() override { Host.SetGate(true); }
  test::TestController& Ctl() { return Link.Ctl(); }
  std::string InputPath() const { return Link.Folder.File("INPUT.DAT"); }
  std::string OutputPath() const { return Link.Folder.File("OUTPUT.DAT"); }
  bool Exists(const std::string& path) const { return std::filesystem::exists(path); }

  // Every frame sent before this one has been handled once it returns.
  void Settle() { ASSERT_TRUE(Ctl().SendExpectingSilence(RFC)); }
  void SendData(const std::vector<Frame>& data) {
    for (Frame f : data) Ctl().Send(f);
    Settle();
  }
  std::vector<Frame> StreamFromInput() {
    Ctl().Send(TAD + Input);
    return Ctl().Transact(SDA);
  }
};

TEST_F(FileDevices, InputStreamsItsFileThenSaysEtoUntilACloses) {
  const struct {
    const char* name;
    std::string contents;
  } cases[] = {
      {"empty", ""},
      {"three bytes", "abc"},
      {"bytes with two-byte wire encodings", std::string("\xF8\xFF\x00\x41", 4)},
      {"longer than the reply queue", std::string(100, '\x5A') + "end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Link.Folder.Write("INPUT.DAT", c.contents);
    EXPECT_EQ(StreamFromInput(), TextFrames(c.contents, ETO));
    // Stays at the end: ETO at once, again and again.
    EXPECT_EQ(Ctl().Transact(SDA), (std::vector<Frame>{ETO}));
    EXPECT_EQ(Ctl().Transact(SDA), (std::vector<Frame>{ETO}));
    // The clear closes the file; the next case is read from its first byte.
    Ctl().Send(UNT);
    EXPECT_TRUE(Ctl().SendExpectingSilence(DCL));
  }
  EXPECT_TRUE(Host.Messages().empty());
}

TEST_F(FileDevices, InterruptedStreamGoesOnWhereItStopped) {
  Link.Folder.Write("INPUT.DAT", "12345");
  Ctl().Send(TAD + Input);
  Ctl().Send(SDA);
  EXPECT_EQ(Ctl().Receive(), Frame('1'));
  Ctl().Echo('1');
  EXPECT_EQ(Ctl().Receive(), Frame('2'));
  // Not echoed: the controller untalks the device instead.
  EXPECT_TRUE(Ctl().SendExpectingSilence(UNT));
  EXPECT_EQ(StreamFromInput(), TextFrames("345", ETO));
}

TEST_F(FileDevices, MissingInputFileGivesEteUntilItAppears) {
  EXPECT_EQ(StreamFromInput(), (std::vector<Frame>{ETE}));
  EXPECT_EQ(Ctl().Transact(SDA), (std::vector<Frame>{ETE}));
  Link.Folder.Write("INPUT.DAT", "xy");
  EXPECT_EQ(Ctl().Transact(SDA), TextFrames("xy", ETO));
  EXPECT_TRUE(Host.Messages().empty()) << "a missing file is not reported";
}

TEST_F(FileDevices, ReadErrorEndsTheStreamWithEte) {
  // The process's own memory file opens for reading and writing but fails
  // to read at offset 0 (nothing is mapped there) with an I/O error.
  const int probe = ::open("/proc/self/mem", O_RDWR | O_CLOEXEC);
  char byte;
  const bool readFails = probe >= 0 && ::read(probe, &byte, 1) < 0 && errno == EIO;
  if (probe >= 0) ::close(probe);
  if (!readFails) GTEST_SKIP() << "/proc/self/mem does not give a read error here";

  Host.Answer("/proc/self/mem");
  EXPECT_TRUE(Ctl().SendExpectingSilence(DCL));
  EXPECT_EQ(StreamFromInput(), (std::vector<Frame>{ETE}));
  // Still talking and streaming: each further frame is answered ETE, no data.
  EXPECT_EQ(Ctl().Transact(RFC), (std::vector<Frame>{ETE}));
  EXPECT_EQ(Ctl().Transact(SDA), (std::vector<Frame>{ETE}));
  EXPECT_EQ(Ctl().Transact(SDI), TextFrames("INPUT\r\n", ETO));
}

TEST_F(FileDevices, PipesNeverHoldTheLoop) {
  const std::string in = Link.Folder.File("in.pipe");
  const std::string out = Link.Folder.File("out.pipe");
  ASSERT_EQ(::mkfifo(in.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(out.c_str(), 0600), 0);
  Host.Answer(in);
  Host.Answer(out);
  EXPECT_TRUE(Ctl().SendExpectingSilence(DCL));

  // Nothing to read from the pipe: the stream ends with ETE at once.
  EXPECT_EQ(StreamFromInput(), (std::vector<Frame>{ETE}));
  // A byte that turns up later does not follow the ETE of that transmission,
  // but the next SDA sends it.
  const int writer = ::open(in.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "x", 1), 1);
  EXPECT_EQ(Ctl().Transact(RFC), (std::vector<Frame>{ETE}));
  EXPECT_EQ(Ctl().Transact(SDA), (std::vector<Frame>{'x', ETE}));
  ::close(writer);
  EXPECT_TRUE(Ctl().SendExpectingSilence(UNT));

  // No reader: the byte is dropped; once a reader is there, the next byte
  // opens the pipe and reaches it.
  Ctl().Send(LAD + Output);
  SendData({'a'});
  const int reader = ::open(out.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  SendData({'b'});
  char got[4] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 1);
  EXPECT_EQ(got[0], 'b');
  ::close(reader);
}

TEST_F(FileDevices, OutputWritesEveryKindOfDataFrameOnlyWhileListening) {
  Link.Folder.Write("OUTPUT.DAT", "stale contents");
  Ctl().Send(LAD + Output);
  // Plain, with service request, END, END with service request, and bytes
  // that travel as two-byte frames on the wire.
  SendData({0x041, 0x142, 0x243, 0x344, 0x0F8, 0x0FF, 0x000});
  // On disk as soon as the frames have been handled, the old contents gone.
  EXPECT_EQ(Link.Folder.Read("OUTPUT.DAT"), std::string("ABCD\xF8\xFF\x00", 7));

  Ctl().Send(UNL);
  SendData({'x', 0x279});
  Ctl().Send(LAD + 9);  // another device listens, not the output device
  SendData({'z'});
  EXPECT_EQ(Link.Folder.Read("OUTPUT.DAT"), std::string("ABCD\xF8\xFF\x00", 7));

  // Listening again appends to the open file.
  Ctl().Send(LAD + Output);
  SendData({'E'});
  EXPECT_EQ(Link.Folder.Read("OUTPUT.DAT"), std::string("ABCD\xF8\xFF\x00" "E", 8));
}

TEST_F(FileDevices, StreamFromTheInputDeviceDoesNotReachTheOutputFile) {
  Link.Folder.Write("INPUT.DAT", "abc");
  Ctl().Send(LAD + Output);
  EXPECT_EQ(StreamFromInput(), TextFrames("abc", ETO));
  EXPECT_FALSE(Exists(OutputPath())) << "the echoed stream was written";
  // The output device was listening all along: once the stream is over, a
  // byte from the controller reaches it.
  Ctl().Send(LPD);
  SendData({'z'});
  EXPECT_EQ(Link.Folder.Read("OUTPUT.DAT"), "z");
}

TEST_F(FileDevices, OutputFileThatCannotBeCreatedDropsBytesAndIsTriedAgain) {
  const std::string folder = Link.Folder.File("later");
  Host.Answer(std::nullopt);
  Host.Answer(folder + "/out.dat");
  EXPECT_TRUE(Ctl().SendExpectingSilence(DCL));
  Ctl().Send(LAD + Output);
  SendData({'a', 'b'});
  EXPECT_FALSE(Exists(folder + "/out.dat"));
  std::filesystem::create_directory(folder);
  SendData({'c'});
  EXPECT_EQ(Link.Folder.Read("later/out.dat"), "c");
  EXPECT_TRUE(Host.Messages().empty());
}

TEST_F(FileDevices, DclAsksForBothFilesAndCancellingKeepsTheNamesButClosesTheFiles) {
  Link.Folder.Write("INPUT.DAT", "12345");
  Ctl().Send(LAD + Output);
  SendData({'a', 'b'});
  EXPECT_EQ(StreamFromInput(), TextFrames("12345", ETO));
  Ctl().Send(UNT);
  EXPECT_TRUE(Host.TakeAsked().empty()) << "no dialog before a clear";

  EXPECT_TRUE(Ctl().SendExpectingSilence(DCL));
  const std::vector<FileDialogRequest> asked = Host.TakeAsked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].Title, "Input File?");
  EXPECT_EQ(asked[0].InitialName, InputPath());
  EXPECT_EQ(asked[1].Title, "Output File?");
  EXPECT_EQ(asked[1].InitialName, OutputPath());
  for (const FileDialogRequest& r : asked) {
    EXPECT_EQ(r.DefaultExtension, "DAT");
    EXPECT_EQ(r.Filter, DatFilter);
  }

  // Both files were closed: the output starts afresh under the same name,
  // the input is read again from its first byte.
  SendData({'c'});
  EXPECT_EQ(Link.Folder.Read("OUTPUT.DAT"), "c");
  EXPECT_EQ(StreamFromInput(), TextFrames("12345", ETO));
}

TEST_F(FileDevices, ConfirmedNamesAreUsedAndOfferedByTheNextDialog) {
  const std::string in = Link.Folder.File("data.in");
  const std::string out = Link.Folder.File("data.out");
  Link.Folder.Write("data.in", "new");
  Link.Folder.Write("INPUT.DAT", "old");
  Host.Answer(in);
  Host.Answer(out);
  EXPECT_TRUE(Ctl().SendExpectingSilence(DCL));
  const std::vector<FileDialogRequest> first = Host.TakeAsked();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].InitialName, "") << "nothing used yet: no name to offer";
  EXPECT_EQ(first[1].InitialName, "");

  EXPECT_EQ(StreamFromInput(), TextFrames("new", ETO));
  EXPECT_TRUE(Ctl().SendExpectingSilence(UNT));  // its probe also ends the stream
  Ctl().Send(LAD + Output);
  SendData({'o'});
  EXPECT_EQ(Link.Folder.Read("data.out"), "o");
  EXPECT_FALSE(Exists(OutputPath()));

  EXPECT_TRUE(Ctl().SendExpectingSilence(DCL));
  const std::vector<FileDialogRequest> second = Host.TakeAsked();
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].InitialName, in);
  EXPECT_EQ(second[1].InitialName, out);
}

TEST_F(FileDevices, SdcAsksOnlyTheListeningDevices) {
  const struct {
    const char* name;
    std::vector<Frame> listeners;
    std::vector<std::string> titles;
  } cases[] = {
      {"none", {}, {}},
      {"output only", {Output}, {"Output File?"}},
      {"input only", {Input}, {"Input File?"}},
      {"both, in loop order", {Output, Input}, {"Input File?", "Output File?"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ctl().Send(UNL);
    for (Frame address : c.listeners) Ctl().Send(LAD + address);
    EXPECT_TRUE(Ctl().SendExpectingSilence(SDC));
    EXPECT_EQ(Host.TakeTitles(), c.titles);
  }
}

TEST_F(FileDevices, LoopWaitsForTheDialogAnswer) {
  Host.SetGate(false);
  Ctl().Send(LAD + Output);
  Ctl().Send(SDC);
  Ctl().Send(SDI);  // answered by the terminator, but only after the dialog
  ASSERT_TRUE(test::WaitFor([&] { return Host.AskedCount() == 1; }));
  EXPECT_FALSE(Ctl().Receive(std::chrono::milliseconds(50))) << "a frame was handled meanwhile";
  Host.SetGate(true);
  EXPECT_EQ(Ctl().Receive(), Frame('N'));
}

}  // namespace
}  // namespace hpil
