// The pass-through devices in the running link: host ports on pseudo-terminals.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/DeviceUnit.h"
#include "devices/ParallelUnit.h"
#include "devices/PrinterUnit.h"
#include "devices/SerialUnit.h"
#include "host/PrintJob.h"
#include "support/LinkHarness.h"
#include "support/PseudoTerminal.h"

namespace hpil {
namespace {

using namespace frames;
using test::LinkHarness;
using test::PseudoTerminal;
using Bytes = std::vector<std::uint8_t>;

class PortDevices : public ::testing::Test {
 protected:
  PseudoTerminal SerialHost;
  PseudoTerminal ParallelHost;
  LinkHarness Link{nullptr, "[SerialDevice]\nPort=" + SerialHost.SlavePath() +
                                "\n[ParallelDevice]\nPort=" + ParallelHost.SlavePath() + "\n"};
  void SetUp() override {
    ASSERT_TRUE(SerialHost.IsOpen() && ParallelHost.IsOpen());
    ASSERT_TRUE(Link.Start());
  }
  test::TestController& Ctl() { return Link.Ctl(); }
  XSerialDevice& Serial() {
    return *Link.TheLink.SerialDevice();
  }
  XParallelDevice& Parallel() {
    return *Link.TheLink.ParallelDevice();
  }
};

TEST_F(PortDevices, SerialListenerBytesReachTheHostPort) {
  for (Frame f : {Frame(LAD + 5), Frame(0x041), Frame(0x042), Frame(0x20D)})
    EXPECT_TRUE(Ctl().SendExpectingSilence(f)) << "passed on, nothing answered";
  EXPECT_EQ(SerialHost.Read(3), (Bytes{0x41, 0x42, 0x0D}));
  EXPECT_EQ(SerialHost.MasterBytesWaiting(), 0);
}

TEST_F(PortDevices, SerialTalkerStreamsOneByteForEachReturnedFrame) {
  SerialHost.WatchSlave();
  Ctl().Send(TAD + 5);
  // Nothing waiting yet: the SDA opens the port and goes unanswered.
  EXPECT_TRUE(Ctl().SendExpectingSilence(SDA));
  Ctl().Send(TAD + 5);
  // CR, ^C and XON would be changed or swallowed on a cooked line.
  SerialHost.Write({0x0D, 0x03, 0x11});
  ASSERT_TRUE(test::WaitFor([&] { return SerialHost.SlaveBytesWaiting() == 3; }));
  Ctl().Send(SDA);
  EXPECT_EQ(Ctl().Receive(), Frame(0x00D));
  Ctl().Echo(0x00D);
  EXPECT_EQ(Ctl().Receive(), Frame(0x003));
  Ctl().Echo(0x003);
  EXPECT_EQ(Ctl().Receive(), Frame(0x011));
  // The third byte back finds nothing waiting: no frame follows.
  EXPECT_TRUE(Ctl().SendExpectingSilence(0x011));
  EXPECT_EQ(SerialHost.MasterBytesWaiting(), 0) << "no echo of the host's bytes";
  // More bytes later: the next SDA goes on with them.
  SerialHost.Write({0x42});
  ASSERT_TRUE(test::WaitFor([&] { return SerialHost.SlaveBytesWaiting() == 1; }));
  Ctl().Send(TAD + 5);
  Ctl().Send(SDA);
  EXPECT_EQ(Ctl().Receive(), Frame(0x042));
}

TEST_F(PortDevices, SerialPortThatCannotBeOpenedThenCan) {
  SerialDeviceSettings line = Serial().Line();
  const std::string hostPath = line.Port;
  line.Port = "/nonexistent/tty";
  Serial().SetLine(line);  // as the main window does
  Ctl().Send(LAD + 5);
  EXPECT_TRUE(Ctl().SendExpectingSilence(0x041)) << "dropped without a word";
  Ctl().Send(TAD + 5);
  EXPECT_TRUE(Ctl().SendExpectingSilence(SDA)) << "no port: the SDA goes unanswered";
  line.Port = hostPath;
  line.BaudRate = 1200;
  Serial().SetLine(line);
  Ctl().Send(LAD + 5);
  EXPECT_TRUE(Ctl().SendExpectingSilence(0x042));
  EXPECT_EQ(SerialHost.Read(1), (Bytes{0x42}));
  EXPECT_EQ(SerialHost.MasterBytesWaiting(), 0);
  // The shutdown writes what the device holds.
  Parallel().SetPort("LPT3");
  Link.Shutdown();
  EXPECT_EQ(Link.Settings.ReadText("SerialDevice", "Port", ""), hostPath);
  EXPECT_EQ(Link.Settings.ReadText("SerialDevice", "BaudRate", ""), "1200");
  EXPECT_EQ(Link.Settings.ReadText("ParallelDevice", "Port", ""), "LPT3");
}

// A file named as the host serial port is no line: nothing is written into
// it or read from it, as for a port that cannot be opened.
TEST_F(PortDevices, SerialPortThatIsAFileIsLeftAlone) {
  Link.Folder.Write("LINE.BIN", "host bytes");
  SerialDeviceSettings line = Serial().Line();
  line.Port = Link.Folder.File("LINE.BIN");
  Serial().SetLine(line);
  Ctl().Send(LAD + 5);
  EXPECT_TRUE(Ctl().SendExpectingSilence(0x041));
  EXPECT_TRUE(Ctl().SendExpectingSilence(0x20D));
  Ctl().Send(TAD + 5);
  EXPECT_TRUE(Ctl().SendExpectingSilence(SDA)) << "nothing read from the file";
  EXPECT_EQ(Link.Folder.Read("LINE.BIN"), "host bytes");
}

TEST_F(PortDevices, ParallelPortSeesTheBytesThenItsCloseAtUnlisten) {
  for (Frame f : {Frame(LAD + 3), Frame(0x048), Frame(0x049), Frame(0x20A)})
    EXPECT_TRUE(Ctl().SendExpectingSilence(f));
  EXPECT_EQ(ParallelHost.Read(3), (Bytes{0x48, 0x49, 0x0A}));
  EXPECT_TRUE(Ctl().SendExpectingSilence(UNL));
  EXPECT_TRUE(ParallelHost.WaitHangup());
  // The next stretch of listening opens it again.
  Ctl().Send(LAD + 3);
  EXPECT_TRUE(Ctl().SendExpectingSilence(0x041));
  EXPECT_EQ(ParallelHost.Read(1), (Bytes{0x41}));
}

class CollectingFactory : public PrintJobFactory {
 public:
  class Job : public PrintJob {
   public:
    explicit Job(CollectingFactory& owner) : Owner_(owner) {}
    void PutChar(std::uint8_t byte) override {
      std::lock_guard<std::mutex> guard(Owner_.Lock);
      Owner_.Printed += static_cast<char>(byte);
    }
    void End() override {
      std::lock_guard<std::mutex> guard(Owner_.Lock);
      ++Owner_.Ended;
    }
    void Abandon() override {
      std::lock_guard<std::mutex> guard(Owner_.Lock);
      ++Owner_.Abandoned;
    }

   private:
    CollectingFactory& Owner_;
  };
  std::unique_ptr<PrintJob> BeginTextJob() override { return std::make_unique<Job>(*this); }
  std::mutex Lock;
  std::string Printed;
  int Ended = 0;
  int Abandoned = 0;
  int EndedCount() {
    std::lock_guard<std::mutex> guard(Lock);
    return Ended;
  }
};

TEST(TextPrinterInTheLink, BytesReachTheJobAndPrinterTxt) {
  CollectingFactory jobs;
  LinkHarness link;
  link.TheLink.Services.PrintJobs = &jobs;
  ASSERT_TRUE(link.Start());
  for (Frame f : {Frame(LAD + 4), Frame(0x041), Frame(0x042), Frame(0x00D), Frame(0x00A), Frame(UNL)})
    EXPECT_TRUE(link.Ctl().SendExpectingSilence(f));
  link.Shutdown();
  EXPECT_EQ(link.Folder.Read("PRINTER.TXT"), "AB\r\n");
  EXPECT_EQ(jobs.Printed, "AB\r\n");
  EXPECT_EQ(jobs.Ended, 1) << "ended by the shutdown";
}

// The driver sleeps while the line is quiet; the job still ends on time,
// without a next byte to wake it.
TEST(TextPrinterInTheLink, AQuietLineEndsTheJobWithoutANextByte) {
  CollectingFactory jobs;
  LinkHarness link(nullptr, "[PrinterDevice]\nJobIdleSeconds=1\n");
  link.TheLink.Services.PrintJobs = &jobs;
  ASSERT_TRUE(link.Start());
  for (Frame f : {Frame(LAD + 4), Frame(0x041), Frame(0x00A)})
    EXPECT_TRUE(link.Ctl().SendExpectingSilence(f));
  EXPECT_EQ(link.Folder.Read("PRINTER.TXT"), "A\n");
  EXPECT_TRUE(test::WaitFor([&] { return jobs.EndedCount() == 1; }));
  EXPECT_TRUE(link.Ctl().SendExpectingSilence(0x042));
  link.Shutdown();
  EXPECT_EQ(jobs.Ended, 2) << "the next byte began a second job, ended by the shutdown";
  EXPECT_EQ(jobs.Abandoned, 0);
  EXPECT_EQ(link.Folder.Read("PRINTER.TXT"), "A\nB");
}

}  // namespace
}  // namespace hpil
