// Data bytes sent to the thermal printer through the loop end up as dots on
// the paper of the real (offscreen) window.
#include <gtest/gtest.h>

#include <QTest>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Frame.h"
#include "printer/HeliosLine.h"
#include "printer/HeliosStatus.h"
#include "printer/PaperRenderer.h"
#include "support/HeliosLines.h"
#include "support/LinkHarness.h"
#include "ui/HeliosForm.h"
#include "ui/HeliosPanel.h"
#include "ui/QtHeliosWindow.h"
#include "ui/QtHost.h"

namespace hpil {
namespace {

using namespace frames;
constexpr Frame Printer = 8;

class PaperOnTheLoop : public ::testing::Test {
 protected:
  QtHost Host;
  test::LinkHarness Link{&Host};
  std::unique_ptr<QtHeliosWindow> Window;

  void SetUp() override {
    Window = std::make_unique<QtHeliosWindow>(
        Host, Link.Settings, HeliosFormServices{&Host, &Link.TheLink.Helios, &Link.Loop, nullptr});
    Link.TheLink.Services.HeliosWindow = Window.get();
    ASSERT_TRUE(Link.Start());
  }
  // The device closes the window through the seam, so the link goes first.
  void TearDown() override { Link.Shutdown(); }

  // Plays the controller on its own thread while this one serves the window.
  void AsController(const std::function<void(test::TestController&)>& script) {
    std::atomic<bool> done{false};
    std::thread controller([&] {
      script(Link.Ctl());
      done = true;
    });
    Host.WaitProcessingEvents([&] { return done.load(); });
    controller.join();
  }

  // Sends text to the printer and polls its status; the poll is answered only
  // after every byte before it has been handled.
  std::vector<Frame> Print(const std::string& text) {
    std::vector<Frame> status;
    AsController([&](test::TestController& ctl) {
      ctl.Send(LAD + Printer);
      for (char c : text) ctl.Send(static_cast<Frame>(c));
      ctl.Send(UNL);
      ctl.Send(TAD + Printer);
      status = ctl.Transact(SST);
    });
    return status;
  }

  // Paper with these plain text lines printed on it.
  static PaperRenderer PrintedLines(int rows, const std::vector<std::string>& lines) {
    PaperRenderer expected(rows);
    HeliosStatusWord plain;
    for (const std::string& line : lines) expected.PrintLine(test::TextLine(line), plain);
    return expected;
  }
};

TEST_F(PaperOnTheLoop, DataBytesAreDrawnOnThePaper) {
  EXPECT_EQ(Print("HELLO\rWORLD\r"), (std::vector<Frame>{0x00, 0x60, ETO}));

  ASSERT_TRUE(Window->WindowExists());
  THeliosForm* form = Window->Form();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->PaperY(), 32);

  EXPECT_TRUE(form->Renderer().Paper() == PrintedLines(form->Rows(), {"HELLO", "WORLD"}).Paper());

  // Shutting the link down closes the window, which saves its settings.
  Link.Shutdown();
  EXPECT_FALSE(Window->WindowExists());
  EXPECT_EQ(Link.Settings.ReadInteger("Helios", "Rows", -1), 128);
}

// A restart keeps the window and its paper: the new printer device attaches
// to it and prints on below; the end of the program frees it.
TEST_F(PaperOnTheLoop, RestartKeepsThePaperAndTheNewDevicePrintsOnIt) {
  Print("HELLO\r");
  THeliosForm* form = Window->Form();
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(form->PaperY(), 16);

  Link.TheLink.Shutdown(/*restart=*/true);
  ASSERT_TRUE(Link.TheLink.Start());
  ASSERT_EQ(Window->Form(), form) << "the same window";
  EXPECT_EQ(form->PaperY(), 16) << "the line is still on the paper";
  Print("WORLD\r");
  EXPECT_TRUE(form->Renderer().Paper() == PrintedLines(form->Rows(), {"HELLO", "WORLD"}).Paper());

  Link.Shutdown();
  EXPECT_FALSE(Window->WindowExists()) << "the end frees it";
}

// The keys as the controller sees them: a service request on the line, the
// key bits in the status, LPD clearing only the request, and Adv making the
// next carriage return advance an empty line.
TEST_F(PaperOnTheLoop, KeysReachTheController) {
  AsController([](test::TestController& ctl) {
    ctl.Send(LAD + Printer);
    ctl.Send('\n');  // opens the window
    ctl.Send(UNL);
    ctl.Send(TAD + Printer);
    ctl.Transact(SST);
  });
  THeliosForm* form = Window->Form();
  ASSERT_NE(form, nullptr);
  QTest::mouseClick(form->FrontPanel()->NormButton, Qt::LeftButton);
  QTest::mousePress(form->FrontPanel()->PrintButton, Qt::LeftButton);
  std::optional<Frame> request;
  std::vector<Frame> held, again, afterLpd;
  AsController([&](test::TestController& ctl) {
    request = ctl.Receive();
    held = ctl.Transact(SST);
    again = ctl.Transact(SST);
  });
  EXPECT_EQ(request, std::optional<Frame>(0x700)) << "sent without a frame coming in";
  EXPECT_EQ(held, (std::vector<Frame>{0x62, 0x60, ETO}));
  EXPECT_EQ(again, (std::vector<Frame>{0x22, 0x60, ETO})) << "the poll cleared the request";
  QTest::mouseRelease(form->FrontPanel()->PrintButton, Qt::LeftButton);

  QTest::mousePress(form->FrontPanel()->AdvanceButton, Qt::LeftButton);
  AsController([&](test::TestController& ctl) {
    request = ctl.Receive();
    ctl.Send(LPD);
    afterLpd = ctl.Transact(SST);
  });
  EXPECT_EQ(request, std::optional<Frame>(0x700));
  EXPECT_EQ(afterLpd, (std::vector<Frame>{0x24, 0x60, ETO})) << "LPD keeps the key bit";
  QTest::mouseRelease(form->FrontPanel()->AdvanceButton, Qt::LeftButton);

  // The Adv press makes the next carriage return advance the paper, once.
  std::vector<Frame> status;
  AsController([&](test::TestController& ctl) {
    ctl.Send(UNT);
    ctl.Send(LAD + Printer);
    ctl.Send('\r');
    ctl.Send('\r');
    ctl.Send(UNL);
    ctl.Send(TAD + Printer);
    status = ctl.Transact(SST);
  });
  EXPECT_EQ(status, (std::vector<Frame>{0x20, 0x60, ETO}));
  EXPECT_EQ(form->PaperY(), 16);
}

}  // namespace
}  // namespace hpil
