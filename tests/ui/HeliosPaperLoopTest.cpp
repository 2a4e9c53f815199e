// Data bytes sent to the thermal printer through the loop end up as dots on
// the paper of the real (offscreen) window.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/Frame.h"
#include "printer/HeliosLine.h"
#include "printer/HeliosStatus.h"
#include "printer/PaperRenderer.h"
#include "support/LinkHarness.h"
#include "ui/HeliosForm.h"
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
    Window = std::make_unique<QtHeliosWindow>(Host, Link.Settings);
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
};

HeliosLine TextLine(const std::string& text) {
  HeliosLine line;
  line.LineBuffer.assign(text.begin(), text.end());
  line.RoomLeft = HeliosLine::FullRoom - 14 * static_cast<int>(text.size());
  line.FirstDataPosition = 1;
  line.LastDataPosition = static_cast<int>(text.size());
  return line;
}

TEST_F(PaperOnTheLoop, DataBytesAreDrawnOnThePaper) {
  std::vector<Frame> status;
  AsController([&](test::TestController& ctl) {
    ctl.Send(LAD + Printer);
    for (char c : std::string("HELLO\rWORLD\r")) ctl.Send(static_cast<Frame>(c));
    ctl.Send(UNL);
    // The poll is answered only after every byte before it has been handled.
    ctl.Send(TAD + Printer);
    status = ctl.Transact(SST);
  });
  EXPECT_EQ(status, (std::vector<Frame>{0x00, 0x60, ETO}));

  ASSERT_TRUE(Window->WindowExists());
  THeliosForm* form = Window->Form();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->PaperY(), 32);

  PaperRenderer expected(form->Rows());
  HeliosStatusWord plain;
  expected.PrintLine(TextLine("HELLO"), plain);
  expected.PrintLine(TextLine("WORLD"), plain);
  EXPECT_TRUE(form->Renderer().Paper() == expected.Paper());

  // Shutting the link down closes the window, which saves its settings.
  Link.Shutdown();
  EXPECT_FALSE(Window->WindowExists());
  EXPECT_EQ(Link.Settings.ReadInteger("Helios", "Rows", -1), 128);
}

}  // namespace
}  // namespace hpil
