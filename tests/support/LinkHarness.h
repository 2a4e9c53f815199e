// The real link (start-up, roster, loop driver) on a pseudo-terminal in a
// scratch program folder, with a test controller on the other side.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "TestController.h"
#include "core/Host.h"
#include "core/LoopCore.h"
#include "core/SettingsFile.h"
#include "link/LinkUnit.h"

namespace hpil::test {

// A scratch folder removed with everything in it at the end of the test.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  const std::string& Path() const { return Path_; }  // ends in '/'
  std::string File(const std::string& name) const { return Path_ + name; }
  void Write(const std::string& name, const std::string& contents) const;
  std::string Read(const std::string& name) const;

 private:
  std::string Path_;
};

class LinkHarness {
 public:
  // extraSettings is INI text appended after "[Interface] Port=PTY".
  explicit LinkHarness(Host* host = nullptr, const std::string& extraSettings = "");
  ~LinkHarness();

  ScratchFolder Folder;
  LoopCore Loop;
  SettingsFile Settings;
  Link TheLink;
  std::unique_ptr<TestController> Controller;

  TestController& Ctl() { return *Controller; }
  // Starts the link and opens the controller on its pseudo-terminal.
  bool Start();
  void Shutdown();
};

// Polls a condition until it holds or the deadline passes.
bool WaitFor(const std::function<bool()>& condition, int milliseconds = 5000);

}  // namespace hpil::test
