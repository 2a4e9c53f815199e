// The display device on the real link: the typed line sent on SDA, and what
// a listener byte stream shows on the console and leaves in CONSOLE.TXT.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/InterfaceUnit.h"
#include "devices/ConsoleUnit.h"
#include "devices/DisplayUnit.h"
#include "host/ScreenBuffer.h"
#include "support/LinkHarness.h"

namespace hpil {
namespace {

using namespace frames;
using namespace std::chrono_literals;
using namespace std::string_literals;
using test::TextFrames;

std::string Padded(const std::string& text) {
  return text + std::string(ScreenBuffer::BufferColumns - text.size(), ' ');
}

class DisplayLink : public ::testing::Test {
 protected:
  ScreenBuffer Screen;  // outlives the link, whose console writes to it
  test::LinkHarness Link;

  void SetUp() override {
    Link.TheLink.Services.Console = &Screen;
    ASSERT_TRUE(Link.Start());
  }
  test::TestController& Ctl() { return Link.Ctl(); }
  XDisplayDevice& Display() {
    return *Link.TheLink.DisplayDevice();
  }
  // Sends text to the display device as listener, then unlistens it; returns
  // when the loop has taken every frame.
  void Show(const std::string& bytes) {
    Ctl().Send(LAD + 1);
    for (unsigned char c : bytes) Ctl().Send(c);
    ASSERT_TRUE(Ctl().SendExpectingSilence(UNL));
  }
  std::string Log() { return Link.Folder.Read("CONSOLE.TXT"); }
  ConsoleCoord CursorAt() {
    ConsoleScreenInfo info;
    EXPECT_TRUE(Screen.GetScreenInfo(info));
    return info.Cursor;
  }
  // The rest of a transmission: echoes each data frame until the end frame.
  std::vector<Frame> Collect(std::vector<Frame> got) {
    Ctl().Echo(got.back());
    while (auto f = Ctl().Receive()) {
      got.push_back(*f);
      if (!IsDataFrame(*f)) break;
      Ctl().Echo(*f);
    }
    return got;
  }
};

TEST_F(DisplayLink, SentLineGoesOutOnSdaEachByteReleasedByTheReturnOfThePrevious) {
  Display().SetOutText("AB\r\n");
  EXPECT_TRUE(Display().Talker()) << "talker without any TAD";
  Ctl().Send(SDA);
  ASSERT_EQ(Ctl().Receive(), Frame('A'));
  EXPECT_FALSE(Ctl().Receive(50ms)) << "B waits for A to come back";
  EXPECT_EQ(Collect({'A'}), TextFrames("AB\r\n", ETO));
  // Still talker, the text is gone: SDA comes back unchanged.
  EXPECT_EQ(Ctl().Transact(SDA), (std::vector<Frame>{SDA}));
}

TEST_F(DisplayLink, SdaWithNothingTypedIsAnsweredWithSdaAlone) {
  Ctl().Send(TAD + 1);
  EXPECT_EQ(Ctl().Transact(SDA), (std::vector<Frame>{SDA}));
  EXPECT_EQ(Ctl().Transact(SDA), (std::vector<Frame>{SDA}));
}

TEST_F(DisplayLink, NewTextReplacesWhatWasNotSentYet) {
  Display().SetOutText("AB\r\n");
  Display().SetOutText("XY\r\n");
  EXPECT_EQ(Ctl().Transact(SDA), TextFrames("XY\r\n", ETO));

  // In the middle of a transmission: the next byte is the new text's first.
  Display().SetOutText("ABCD\r\n");
  Ctl().Send(SDA);
  ASSERT_EQ(Ctl().Receive(), Frame('A'));
  Display().SetOutText("XY\r\n");
  EXPECT_EQ(Collect({'A'}), TextFrames("AXY\r\n", ETO));
}

TEST_F(DisplayLink, AnotherTalkerUntalksTheDisplayAndTheTextWaits) {
  Display().SetOutText("AB\r\n");
  Ctl().Send(TAD + 20);
  EXPECT_TRUE(Ctl().SendExpectingSilence(SDA)) << "no device talks any more";
  EXPECT_FALSE(Display().Talker());
  Ctl().Send(TAD + 1);
  EXPECT_EQ(Ctl().Transact(SDA), TextFrames("AB\r\n", ETO));
}

TEST_F(DisplayLink, DeviceClearOpensTheConsoleBlanksItAndEmptiesTheLog) {
  Link.Folder.Write("CONSOLE.TXT", "from an earlier run");
  EXPECT_EQ(Link.TheLink.Console().Existing(), nullptr) << "no console before it is needed";
  ASSERT_TRUE(Ctl().SendExpectingSilence(DCL));
  ASSERT_NE(Link.TheLink.Console().Existing(), nullptr);
  EXPECT_TRUE(Screen.Allocated());
  EXPECT_EQ(Screen.Snapshot().Title, "Kestrix Console");
  EXPECT_EQ(Log(), "");

  Show("old\r\ntext");
  EXPECT_EQ(Log(), "old\r\ntext") << "on disk once the burst of text has ended";
  ASSERT_TRUE(Ctl().SendExpectingSilence(DCL));
  EXPECT_EQ(Log(), "");
  const ScreenSnapshot shot = Screen.Snapshot();
  for (int row = 0; row < shot.Rows; ++row) EXPECT_EQ(shot.Row(row), Padded("")) << "row " << row;
  EXPECT_EQ(shot.Cursor, (ConsoleCoord{0, 0}));
}

TEST_F(DisplayLink, ListenerBytesAreShownAndLogged) {
  // A data frame with the END or service-request bit shows its byte; escape
  // sequences move the cursor and are neither shown nor logged.
  Ctl().Send(LAD + 1);
  for (Frame f : {Frame('H'), Frame(0x150), Frame(0x27E), Frame('\r'), Frame('\n')}) Ctl().Send(f);
  for (unsigned char c : "\x1b%\x02\x00" "x"s) Ctl().Send(c);
  ASSERT_TRUE(Ctl().SendExpectingSilence(UNL));
  EXPECT_EQ(Screen.BufferRow(0), Padded("HPx"));
  EXPECT_EQ(Screen.BufferRow(1), Padded(""));
  EXPECT_EQ(Log(), "HP\xE4\r\nx");

  // Not listening: data frames show nothing.
  ASSERT_TRUE(Ctl().SendExpectingSilence('Q'));
  EXPECT_EQ(Screen.BufferRow(0), Padded("HPx"));
}

TEST_F(DisplayLink, EscapeSplitAcrossTransmissionsStillActs) {
  Show("ab\r\ncd");
  ASSERT_EQ(CursorAt(), (ConsoleCoord{2, 1}));
  Show("\x1b");
  Show("Ae");
  EXPECT_EQ(Screen.BufferRow(0), Padded("abe"));
  EXPECT_EQ(Log(), "ab\r\ncde");
}

TEST_F(DisplayLink, OneConsoleAcrossRestartsAndItsLogReachesTheDiskAtShutdown) {
  Ctl().Send(LAD + 1);
  for (unsigned char c : std::string("kept")) Ctl().Send(c);
  // No frame after the text: only the shutdown brings it to the disk.
  ASSERT_TRUE(test::WaitFor([&] { return Screen.BufferRow(0) == Padded("kept"); }));
  XConsole* console = Link.TheLink.Console().Existing();
  Link.Shutdown();
  EXPECT_EQ(Log(), "kept");
  EXPECT_TRUE(Screen.Allocated()) << "the console window stays across a restart";

  ASSERT_TRUE(Link.Start());
  EXPECT_EQ(Link.TheLink.Console().Existing(), console);
  Show("!");
  EXPECT_EQ(Screen.BufferRow(0), Padded("kept!"));
  EXPECT_EQ(Log(), "kept!") << "a restart does not start the log again";
}

TEST_F(DisplayLink, TextChangedWhileTheLoopSendsNeverTearsATransmission) {
  const std::string first = std::string(20, 'a') + "\r\n";
  const std::string second = std::string(40, 'b') + "\r\n";
  std::atomic<bool> done{false};
  std::thread window([&] {
    for (int i = 0; !done; ++i) Display().SetOutText(i % 2 ? first : second);
  });
  Ctl().Send(TAD + 1);
  for (int i = 0; i < 100; ++i) {
    const std::vector<Frame> answer = Ctl().Transact(SDA);
    ASSERT_FALSE(answer.empty());
    EXPECT_TRUE(answer.back() == ETO || answer == std::vector<Frame>{SDA});
    for (std::size_t k = 0; k + 1 < answer.size(); ++k)
      EXPECT_TRUE(answer[k] == 'a' || answer[k] == 'b' || answer[k] == '\r' || answer[k] == '\n');
  }
  done = true;
  window.join();
}

}  // namespace
}  // namespace hpil
