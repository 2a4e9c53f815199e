/*
 * Sets up a scratch program folder, the real link on a pseudo-terminal, and a test controller
 * opened on the link's peer path, plus a polling wait used by the tests. The harness writes the
 * settings and an empty tape image in its constructor, Start starts the link and then opens the
 * controller, and Shutdown stops the link before closing the controller.
 */
#include "LinkHarness.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace hpil::test {

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "hpil-test-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place. On failure Path_ stays empty, File returns the bare
  // name, and the destructor removes nothing.
  if (char* made = ::mkdtemp(pattern.data())) Path_ = std::string(made) + "/";
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  if (!Path_.empty()) std::filesystem::remove_all(Path_, ignored);
}

void ScratchFolder::Write(const std::string& name, const std::string& contents) const {
  std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
  out << contents;
}

std::string ScratchFolder::Read(const std::string& name) const {
  std::ifstream in(File(name), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

LinkHarness::LinkHarness(Host* host, const std::string& extraSettings)
    : Loop(host),
      Settings(Folder.File("hpil-server.ini")),
      TheLink(Loop, Settings, Folder.Path(), "hpil-server") {
  // extraSettings is appended directly after Port=PTY, inside the same section.
  Folder.Write("hpil-server.ini", "[Interface]\nPort=PTY\n" + extraSettings);
  // An empty tape image, so that the drive opens without a message.
  Folder.Write("TAPE.LIF", "");
}

LinkHarness::~LinkHarness() { Shutdown(); }

bool LinkHarness::Start() {
  if (!TheLink.Start()) return false;
  // The peer path is known only after the link has started, so the controller cannot be opened
  // earlier.
  Controller = std::make_unique<TestController>(TheLink.PeerPath());
  return Controller->IsOpen();
}

void LinkHarness::Shutdown() {
  // The destructor calls this too, so the link is stopped before the controller's end of the
  // terminal is closed.
  TheLink.Shutdown();
  Controller.reset();
}

bool WaitFor(const std::function<bool()>& condition, int milliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  // The condition is always checked at least once, and then every millisecond; the default
  // deadline is 5000 ms.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace hpil::test
