// The text printer device: the print job and PRINTER.TXT.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/LoopCore.h"
#include "devices/PrinterUnit.h"
#include "host/PrintJob.h"
#include "support/LinkHarness.h"
#include "support/DeviceProbe.h"

namespace hpil {
namespace {

using namespace frames;

// Jobs as the spooler would see them; outlives the device.
struct Spool {
  // When false, BeginTextJob still counts the attempt in Begun but returns no job.
  bool HasPrinter = true;
  int Begun = 0;
  // Holds one entry per job begun. End and Abandon both set Ended, so Abandoned is what tells a
  // discarded job from a finished one.
  struct Job {
    std::string Text;
    bool Ended = false;
    bool Abandoned = false;
  };
  std::vector<Job> Jobs;
};

// Writes to the spool through its index, so the record survives after the job object is gone. The
// destructor calls End, so destroying a job counts as ending it.
class FakeJob : public PrintJob {
 public:
  FakeJob(Spool& spool, std::size_t index) : Spool_(spool), Index_(index) {}
  ~FakeJob() override { End(); }
  void PutChar(std::uint8_t byte) override {
    // Fails the test if a byte arrives after the job was ended or abandoned.
    EXPECT_FALSE(Spool_.Jobs[Index_].Ended);
    Spool_.Jobs[Index_].Text += static_cast<char>(byte);
  }
  void End() override { Spool_.Jobs[Index_].Ended = true; }
  void Abandon() override {
    // Abandoning a job that has already ended fails the test.
    EXPECT_FALSE(Spool_.Jobs[Index_].Ended);
    Spool_.Jobs[Index_].Abandoned = Spool_.Jobs[Index_].Ended = true;
  }

 private:
  Spool& Spool_;
  std::size_t Index_;
};

class FakeFactory : public PrintJobFactory {
 public:
  explicit FakeFactory(Spool& spool) : Spool_(spool) {}
  std::unique_ptr<PrintJob> BeginTextJob() override {
    // Every call is counted, whether or not it yields a job, so tests can check how often the
    // device tried to begin one.
    ++Spool_.Begun;
    if (!Spool_.HasPrinter) return nullptr;
    Spool_.Jobs.push_back({});
    // The job gets the index of its new entry instead of a reference, because a later push_back
    // may move the vector's elements.
    return std::make_unique<FakeJob>(Spool_, Spool_.Jobs.size() - 1);
  }

 private:
  Spool& Spool_;
};

// The status bar notes, in order.
class NoteHost : public Host {
 public:
  void StatusNote(StatusTopic topic, const std::string& text) override {
    // Only text-printer notes are kept, so notes on other topics do not disturb the sequences the
    // tests compare.
    if (topic == StatusTopic::TextPrinter) Notes.push_back(text);
  }
  std::vector<std::string> Notes;
};

class PrinterDevice : public ::testing::Test {
 protected:
  test::ScratchFolder Folder;
  NoteHost Desktop;
  // The loop is given Desktop as its host, so the device's status notes reach it.
  LoopCore Loop{&Desktop};
  // The clock starts at the clock type's epoch, and only Pass moves it.
  LoopTimers::Clock::time_point Now{};
  Spool Jobs;
  FakeFactory Factory{Jobs};
  // Members are initialised in declaration order, so Folder, Loop and Factory already exist when
  // the device is made here.
  std::unique_ptr<XPrinterDevice> Device = Make(Folder.File("PRINTER.TXT"), &Factory);

  // factory may be null, which means there is no printer at all. copy is the path of the file that
  // receives every byte.
  std::unique_ptr<XPrinterDevice> Make(const std::string& copy, PrintJobFactory* factory) {
    return std::make_unique<XPrinterDevice>(Loop, 4, "PRINTER", 0x2E, copy, factory);
  }
  void Offer(std::initializer_list<Frame> frames) {
    for (Frame f : frames) EXPECT_TRUE(Device->HandleFrame(f));
  }
  void SetUp() override {
    // This runs after the device was built, so the device exists before the clock is replaced.
    // Each test starts at Now with no time passed.
    Loop.Timers().SetClock([this] { return Now; });
  }
  // Time passes; the driver runs what fell due, as it does when it wakes.
  void Pass(std::chrono::milliseconds time) {
    // RunDue fires every timer that is due by the new Now.
    Now += time;
    Loop.Timers().RunDue();
  }
};

TEST_F(PrinterDevice, ListenerBytesReachTheJobAndTheFileExactly) {
  // 0x200 | 0x0FF shows that the high frame bits are dropped, and 0x000 shows that a NUL byte is
  // kept. The 0x043 after UNL arrives unaddressed and is ignored.
  Offer({LAD + 4, 0x041, 0x042, 0x00D, 0x00A, 0x200 | 0x0FF, 0x000, UNL, 0x043});
  const std::string expected = std::string("AB\r\n\xFF") + '\0';
  ASSERT_EQ(Jobs.Jobs.size(), 1u);
  EXPECT_EQ(Jobs.Jobs[0].Text, expected);
  EXPECT_FALSE(Jobs.Jobs[0].Ended) << "the job outlives unlisten";
  // Only destroying the device ends the job and leaves the full text in the file.
  Device.reset();
  EXPECT_TRUE(Jobs.Jobs[0].Ended);
  EXPECT_EQ(Folder.Read("PRINTER.TXT"), expected);
}

TEST_F(PrinterDevice, DeviceClearEmptiesTheFileWhileTheJobGoesOn) {
  Folder.Write("PRINTER.TXT", "left from before");
  // The job receives ABCD unbroken. The file is emptied by DCL, and by SDC while listening. The
  // SDC after UNL leaves the file holding D.
  Offer({LAD + 4, 0x041, 0x042, DCL, 0x043, SDC, 0x044, UNL, SDC});
  Device.reset();
  ASSERT_EQ(Jobs.Jobs.size(), 1u);
  EXPECT_EQ(Jobs.Jobs[0].Text, "ABCD");
  EXPECT_EQ(Folder.Read("PRINTER.TXT"), "D") << "each clear started the file anew; SDC unlistened did not";
}

TEST_F(PrinterDevice, DeviceClearBeforeAnyCharacterBeginsTheJobAndEmptiesTheFile) {
  Folder.Write("PRINTER.TXT", "old");
  Offer({DCL});
  // Even with nothing received, DCL begins a job and empties the file.
  EXPECT_EQ(Jobs.Begun, 1);
  EXPECT_TRUE(Device->Opened());
  EXPECT_EQ(Folder.Read("PRINTER.TXT"), "");
}

TEST_F(PrinterDevice, WithoutAPrinterTheFileStillGetsEveryByte) {
  // Both a null factory and a factory without a printer must still copy every byte to the file.
  // Device is remade on each pass, replacing the fixture's device.
  for (PrintJobFactory* factory : {static_cast<PrintJobFactory*>(nullptr),
                                   static_cast<PrintJobFactory*>(&Factory)}) {
    Jobs.HasPrinter = false;
    Device = Make(Folder.File("PRINTER.TXT"), factory);
    Offer({LAD + 4, 0x041, 0x042});
    EXPECT_FALSE(Device->Printing());
    Device.reset();
    EXPECT_EQ(Folder.Read("PRINTER.TXT"), "AB");
  }
  // Only the second pass asks the factory, and it asks once. A null factory is never asked.
  EXPECT_EQ(Jobs.Begun, 1) << "tried once at the open, not at every character";
}

TEST_F(PrinterDevice, APrinterThatAppearsIsTakenAtTheNextClear) {
  Jobs.HasPrinter = false;
  Offer({LAD + 4, 0x041});
  Jobs.HasPrinter = true;
  // B arrives while no job exists and is not printed. DCL begins a job, so only C is printed.
  Offer({0x042, DCL, 0x043});
  ASSERT_EQ(Jobs.Jobs.size(), 1u);
  EXPECT_EQ(Jobs.Jobs[0].Text, "C");
  Offer({DCL});
  // This DCL begins no new job, because one is already running.
  EXPECT_EQ(Jobs.Begun, 2) << "a running job is left alone";
}

TEST_F(PrinterDevice, AFileThatCannotBeWrittenLeavesTheJobPrinting) {
  // The copy file's folder does not exist, yet the job still receives every byte, before and after
  // DCL.
  Device = Make(Folder.File("no-such-folder/PRINTER.TXT"), &Factory);
  Offer({LAD + 4, 0x041, DCL, 0x042});
  ASSERT_EQ(Jobs.Jobs.size(), 1u);
  EXPECT_EQ(Jobs.Jobs[0].Text, "AB");
}

TEST_F(PrinterDevice, AJobEndsAfterTheQuietPeriodAndTheNextByteBeginsAnother) {
  using std::chrono::milliseconds;
  Folder.Write("PRINTER.TXT", "old");
  Offer({LAD + 4, 0x041});
  Pass(milliseconds(9000));
  // These bytes restart the quiet period, so the job does not end 10 s after A, only 10 s after
  // the last byte.
  Offer({0x042, 0x00D, 0x00A});
  // MillisecondsToNext gives the time left until the earliest timer and -1 when none is set.
  EXPECT_EQ(Loop.Timers().MillisecondsToNext(), 10000) << "each byte starts the quiet period again";
  Pass(milliseconds(9999));
  ASSERT_EQ(Jobs.Jobs.size(), 1u);
  EXPECT_FALSE(Jobs.Jobs[0].Ended);
  // Exactly 10000 ms after the last byte the job ends normally, since it holds text.
  Pass(milliseconds(1));
  EXPECT_TRUE(Jobs.Jobs[0].Ended);
  EXPECT_FALSE(Jobs.Jobs[0].Abandoned);
  EXPECT_FALSE(Device->JobOpen());
  EXPECT_EQ(Loop.Timers().MillisecondsToNext(), -1) << "nothing ticks while no job is open";
  Pass(milliseconds(60000));
  EXPECT_EQ(Jobs.Jobs.size(), 1u);

  // Still listening: the next byte begins a new job; the file goes on.
  Offer({0x043, UNL});
  ASSERT_EQ(Jobs.Jobs.size(), 2u);
  EXPECT_EQ(Jobs.Jobs[0].Text, "AB\r\n");
  EXPECT_EQ(Jobs.Jobs[1].Text, "C");
  Pass(milliseconds(10000));
  EXPECT_TRUE(Jobs.Jobs[1].Ended);
  // The file holds both jobs' text, so a job ending does not empty it.
  EXPECT_EQ(Folder.Read("PRINTER.TXT"), "AB\r\nC") << "written out at the job's end";
  // A note is posted each time a job opens, and an empty note clears it when that job ends.
  EXPECT_EQ(Desktop.Notes,
            (std::vector<std::string>{"Text printer: the page goes out after 10 s without data", "",
                                      "Text printer: the page goes out after 10 s without data", ""}));
}

TEST_F(PrinterDevice, AJobThatReceivedNothingIsAbandoned) {
  Offer({DCL});  // the first use begins a job
  ASSERT_EQ(Jobs.Jobs.size(), 1u);
  Pass(std::chrono::seconds(10));
  EXPECT_TRUE(Jobs.Jobs[0].Abandoned) << "no blank sheet";
  EXPECT_TRUE(Desktop.Notes.empty()) << "no page to announce";
  Offer({DCL});
  // After a job was abandoned, a clear no longer begins one. Only a byte would, and no timer runs
  // meanwhile.
  EXPECT_EQ(Jobs.Jobs.size(), 1u) << "a later clear begins none: the next byte does";
  EXPECT_EQ(Loop.Timers().MillisecondsToNext(), -1);
  // At the device's end as well.
  Device = Make(Folder.File("PRINTER.TXT"), &Factory);
  Offer({DCL});
  ASSERT_EQ(Jobs.Jobs.size(), 2u);
  Device.reset();
  EXPECT_TRUE(Jobs.Jobs[1].Abandoned);
}

TEST_F(PrinterDevice, WithAQuietPeriodOfZeroTheJobLastsUntilTheDeviceGoes) {
  // Zero turns the quiet period off. No timer is set, and the job stays open through an hour until
  // the device is destroyed.
  Device->SetJobIdleSeconds(0);
  Offer({LAD + 4, 0x041});
  EXPECT_EQ(Loop.Timers().MillisecondsToNext(), -1);
  Pass(std::chrono::hours(1));
  ASSERT_EQ(Jobs.Jobs.size(), 1u);
  EXPECT_FALSE(Jobs.Jobs[0].Ended);
  EXPECT_EQ(Desktop.Notes.back(), "Text printer: the page goes out at Restart or exit");
  Device.reset();
  EXPECT_TRUE(Jobs.Jobs[0].Ended);
  // Destroying the device ends the job and posts the empty note that clears the status text.
  EXPECT_EQ(Desktop.Notes.back(), "");
}

TEST_F(PrinterDevice, TheFileHoldsALineAsSoonAsItsLineFeedArrives) {
  Offer({LAD + 4, 0x041, 0x042, 0x00D});
  // The LF comes in its own Offer to show the file is updated as soon as the LF arrives, not only
  // at the job's end.
  Offer({0x00A});
  EXPECT_EQ(Folder.Read("PRINTER.TXT"), "AB\r\n") << "while the job is still open";
  Offer({0x043, 0x00A, DCL, 0x044, 0x00A});
  // C and its LF reached the file before DCL, and the clear removed them.
  EXPECT_EQ(Folder.Read("PRINTER.TXT"), "D\n") << "emptied by the clear only";
}

TEST_F(PrinterDevice, NeverTalksAndIgnoresBytesWhileNotListening) {
  // The device was never made listener, so the byte is ignored and no job opens.
  Offer({0x041});
  EXPECT_FALSE(Device->Opened());
  test::DeviceProbe::SetTalker(*Device, true);
  Offer({SDA});
  // The printer adds nothing of its own to the queue.
  EXPECT_EQ(Loop.QueuedCount(), 1u) << "the generic answer: SDA back";
}

}  // namespace
}  // namespace hpil
