// The host serial port device against a fake port and against a pseudo-terminal.
#include <gtest/gtest.h>

#include "support/Replies.h"

#include <cerrno>
#include <deque>
#include <memory>
#include <vector>

#include "core/LoopCore.h"
#include "devices/SerialUnit.h"
#include "support/PseudoTerminal.h"
#include "support/DeviceProbe.h"

namespace hpil {
namespace {

using namespace frames;


// What the fake port saw and what it will answer; outlives the port.
struct FakeLine {
  std::vector<std::string> Opens;  // every name asked for, opened or not
  bool Openable = true;
  // Every settings set passed to ApplyLineSettings is kept, so a test can count how often settings
  // were applied.
  std::vector<LineSettings> Applied;
  std::vector<std::uint8_t> Written;
  // Output-only purges and full purges are counted separately, so a test can tell them apart.
  int OutputPurges = 0;
  int FullPurges = 0;
  // Bytes that ReadByte hands out, front first. BytesWaiting reports how many there are.
  std::deque<std::uint8_t> Input;
  // When set, BytesWaiting returns -1. ReadFails likewise makes ReadByte fail.
  bool QuestionFails = false;
  bool ReadFails = false;
  // Set by the port's destructor and never cleared.
  bool Closed = false;
};

// Every operation succeeds unless FakeLine says otherwise. WaitReadable always times out, so
// nothing blocks waiting for input.
class FakeSerialPort : public SerialPort {
 public:
  explicit FakeSerialPort(FakeLine& line) : Line_(line) {}
  ~FakeSerialPort() override { Line_.Closed = true; }
  bool ReadLineSettings() override { return true; }
  bool ApplyLineSettings(const LineSettings& s) override {
    Line_.Applied.push_back(s);
    return true;
  }
  void Purge() override { ++Line_.FullPurges; }
  void PurgeOutput() override { ++Line_.OutputPurges; }
  int BytesWaiting() override {
    return Line_.QuestionFails ? -1 : static_cast<int>(Line_.Input.size());
  }
  bool ReadByte(std::uint8_t& byte) override {
    if (Line_.ReadFails || Line_.Input.empty()) return false;
    byte = Line_.Input.front();
    Line_.Input.pop_front();
    return true;
  }
  // The whole buffer is taken at once, whatever the third argument is.
  bool Write(const std::uint8_t* bytes, std::size_t count, int) override {
    Line_.Written.insert(Line_.Written.end(), bytes, bytes + count);
    return true;
  }
  WaitResult WaitReadable(int, int) override { return WaitResult::Timeout; }

 private:
  FakeLine& Line_;
};

class SerialDeviceFake : public ::testing::Test {
 protected:
  LoopCore Loop;
  FakeLine Line;
  // The opener records each name before it checks Openable, and returns an empty pointer for a
  // failed open.
  XSerialDevice Device{Loop, 5, "COMPORT", 0x4E, [this](const std::string& name) {
                         Line.Opens.push_back(name);
                         return Line.Openable ? std::make_unique<FakeSerialPort>(Line)
                                              : std::unique_ptr<SerialPort>();
                       }};

  bool Offer(Frame frame) { return Device.HandleFrame(frame); }
};

TEST_F(SerialDeviceFake, ListenerBytesGoOutAndEveryFrameIsPassedOn) {
  test::DeviceProbe::SetListener(Device, true);
  // Only the low eight bits of each frame go out, whatever bits sit above them. Every frame
  // returns true, so it is passed on.
  for (Frame f : {Frame(0x041), Frame(0x142), Frame(0x20D), Frame(0x3FF)}) EXPECT_TRUE(Offer(f));
  EXPECT_EQ(Line.Written, (std::vector<std::uint8_t>{0x41, 0x42, 0x0D, 0xFF}));
  EXPECT_EQ(Line.Opens.size(), 1u) << "opened once, at the first byte";
  EXPECT_EQ(Line.FullPurges, 0) << "nothing is purged at the open";
  EXPECT_TRUE(test::DrainReplies(Loop).empty());
}

TEST_F(SerialDeviceFake, BytesWhileNotListeningAreNotWritten) {
  // While not listening, the byte is passed on, but the port is not even opened.
  EXPECT_TRUE(Offer(0x041));
  EXPECT_TRUE(Line.Opens.empty());
}

TEST_F(SerialDeviceFake, LineSettingsAreTakenAtTheOpenOnly) {
  // The fields are, in order: port, baud rate, parity, byte size and stop bits, as the checks
  // below read them.
  Device.SetLine({"/dev/one", 1200, 3, 7, 2});
  test::DeviceProbe::SetListener(Device, true);
  Offer(0x041);
  Device.SetLine({"/dev/two", 300, 4, 8, 1});  // the window changes them while open
  Offer(0x042);
  // The second SetLine reaches neither the open port nor a reopen. Only the stored settings
  // change.
  ASSERT_EQ(Line.Opens, (std::vector<std::string>{"/dev/one"}));
  ASSERT_EQ(Line.Applied.size(), 1u);
  EXPECT_EQ(Line.Applied[0].BaudRate, 1200);
  EXPECT_EQ(Line.Applied[0].Parity, 3);
  EXPECT_EQ(Line.Applied[0].ByteSize, 7);
  EXPECT_EQ(Line.Applied[0].StopBits, 2);
  EXPECT_EQ(Device.Line().Port, "/dev/two") << "kept for the settings file and the next open";
  EXPECT_EQ(Device.Line().BaudRate, 300);
}

TEST_F(SerialDeviceFake, PortThatCannotBeOpenedDropsBytesAndIsTriedAtEachUse) {
  Line.Openable = false;
  test::DeviceProbe::SetListener(Device, true);
  Offer(0x041);
  test::DeviceProbe::SetTalker(Device, true);
  // As talker, SDA is consumed and returns false. Together with SendNext, this talker path makes a
  // second attempt to open the port, which fails again.
  EXPECT_FALSE(Offer(SDA));
  Device.SendNext();
  EXPECT_TRUE(test::DrainReplies(Loop).empty()) << "as talker nothing is sent";
  EXPECT_EQ(Line.Opens.size(), 2u);
  Line.Openable = true;
  // The third attempt succeeds, and only B is written.
  Offer(0x042);
  EXPECT_EQ(Line.Written, (std::vector<std::uint8_t>{0x42}));
  EXPECT_EQ(Line.Opens.size(), 3u);
}

TEST_F(SerialDeviceFake, NrdPurgesOutputOfAnOpenPortEvenWhenNotAddressed) {
  // NRD is accepted by an unaddressed device with no port, and it does not open one.
  EXPECT_TRUE(Offer(NRD));
  EXPECT_TRUE(Line.Opens.empty()) << "NRD does not open a closed port";
  test::DeviceProbe::SetListener(Device, true);
  Offer(0x041);
  test::DeviceProbe::SetListener(Device, false);
  // Although the device is no longer listening, the open port's output is still purged.
  EXPECT_TRUE(Offer(NRD));
  EXPECT_EQ(Line.OutputPurges, 1);
  EXPECT_EQ(Line.FullPurges, 0) << "pending input stays";
  EXPECT_TRUE(test::DrainReplies(Loop).empty()) << "the generic handler answers NRD only for a talker";
  // As talker the generic answer follows the purge.
  test::DeviceProbe::SetTalker(Device, true);
  EXPECT_TRUE(Offer(NRD));
  EXPECT_EQ(Line.OutputPurges, 2);
  // As talker, the generic handler then queues NRD followed by ETO.
  EXPECT_EQ(test::DrainReplies(Loop), (std::vector<Frame>{NRD, ETO}));
}

TEST_F(SerialDeviceFake, SdaMakesATalkerThePendingTalkerAndOtherwisePassesOn) {
  // A reply queued beforehand shows whether SDA touches the queue. A non-talker leaves it alone,
  // while a talker empties it and becomes the pending talker.
  Loop.QueueReply(0x0AA);
  EXPECT_TRUE(Offer(SDA)) << "not talker: passed on";
  EXPECT_EQ(Loop.PendingTalker(), nullptr);
  EXPECT_EQ(test::DrainReplies(Loop), (std::vector<Frame>{0x0AA})) << "and the queue left alone";

  Loop.QueueReply(0x0AA);
  test::DeviceProbe::SetTalker(Device, true);
  EXPECT_FALSE(Offer(SDA)) << "talker: consumed";
  EXPECT_EQ(Loop.PendingTalker(), &Device);
  EXPECT_EQ(Loop.QueuedCount(), 0u);
}

TEST_F(SerialDeviceFake, SendNextQueuesOneFramePerCall) {
  struct Case {
    const char* Name;
    std::deque<std::uint8_t> Input;
    bool QuestionFails;
    bool ReadFails;
    std::vector<Frame> Queued;
  };
  const Case cases[] = {
      {"a waiting byte", {0xF8, 0x01}, false, false, {0x0F8}},
      {"nothing waiting", {}, false, false, {}},
      {"status question fails", {0x01}, true, false, {ETO}},
      {"read fails", {0x01}, false, true, {ETO}},
  };
  // The cases share the fixture's device and port, replacing only the input and the failure flags.
  // Each SendNext queues at most one frame: the first waiting byte (0xF8, leaving 0x01 unread),
  // nothing when input is empty, or ETO when asking or reading fails.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Line.Input = c.Input;
    Line.QuestionFails = c.QuestionFails;
    Line.ReadFails = c.ReadFails;
    Device.SendNext();
    EXPECT_EQ(test::DrainReplies(Loop), c.Queued);
  }
}

TEST_F(SerialDeviceFake, ClearsLeaveThePortOpenAndTheDestructorClosesIt) {
  test::DeviceProbe::SetListener(Device, true);
  Offer(0x041);
  // None of these clears or unaddressing frames closes the serial port.
  for (Frame f : {DCL, SDC, UNL, IFC}) Offer(f);
  EXPECT_TRUE(Device.Opened());
  EXPECT_FALSE(Line.Closed);
  {
    FakeLine other;
    // This second device has its own FakeLine, so destroying it leaves the fixture's port
    // untouched. WriteByte opens that port without any listener state.
    auto device = std::make_unique<XSerialDevice>(Loop, 5, "COMPORT", 0x4E, [&](const std::string&) {
      return std::make_unique<FakeSerialPort>(other);
    });
    device->WriteByte(0x41);
    device.reset();
    EXPECT_TRUE(other.Closed);
  }
}

// The real host port layer on a pseudo-terminal: bytes pass unchanged.
TEST(SerialDevicePty, ListenerBytesReachTheHostUnchangedWithNoEcho) {
  test::PseudoTerminal pty;
  ASSERT_TRUE(pty.IsOpen());
  LoopCore loop;
  XSerialDevice device(loop, 5, "COMPORT", 0x4E);
  device.SetLine({pty.SlavePath(), 9600, 0, 8, 0});
  test::DeviceProbe::SetListener(device, true);
  // LF and CR would be translated, and DEL and ^C swallowed, on a cooked line.
  for (Frame f : {Frame(0x041), Frame(0x042), Frame(0x20D), Frame(0x00A), Frame(0x003),
                  Frame(0x07F)})
    EXPECT_TRUE(device.HandleFrame(f));
  // All six bytes arrive in order and unaltered, and nothing more waits on the master side.
  EXPECT_EQ(pty.Read(6), (std::vector<std::uint8_t>{0x41, 0x42, 0x0D, 0x0A, 0x03, 0x7F}));
  EXPECT_EQ(pty.MasterBytesWaiting(), 0);
  // Nothing the device wrote came back to it as input.
  device.SendNext();
  EXPECT_TRUE(test::DrainReplies(loop).empty());
}

// What the user reads about a port that cannot be opened: the port's name
// first, then the device it stands for and why, in a few words.
TEST(PortOpenMessage, NamesThePortTheDeviceAndTheReason) {
  struct Case { const char* Name; int Error; const char* Expected; };
  const Case cases[] = {
      {"COM3", ENOENT, "Cannot open port COM3 (/dev/ttyS2): no such device"},
      {"COM1", EIO, "Cannot open port COM1 (/dev/ttyS0): no such device"},
      {"/home/u/port.bin", ENOTTY, "Cannot open port /home/u/port.bin: not a serial port"},
      {"COM2", EWOULDBLOCK, "Cannot open port COM2 (/dev/ttyS1): in use by another program"},
      {"/dev/ttyUSB0", EACCES,
       "Cannot open port /dev/ttyUSB0: permission denied; serial ports usually need the user to be in "
       "the dialout group"},
      {"PTY", EMFILE, "Cannot open port PTY: too many open files"},
      {"COM4", 0, "Cannot open port COM4."},  // no reason known
  };
  // Only COM names show their device path in parentheses. ENOENT and EIO give the same words. An
  // error of 0 ends the message after the name with a full stop.
  for (const Case& c : cases) EXPECT_EQ(PortOpenMessage(c.Name, c.Error), c.Expected) << c.Name;
  int error = 0;
  // /dev/null exists but is not a terminal, so the open fails and error is set to ENOTTY.
  EXPECT_EQ(OpenSerialPort("/dev/null", &error), nullptr);
  EXPECT_EQ(error, ENOTTY);
}

}  // namespace
}  // namespace hpil
