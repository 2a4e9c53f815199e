// A host without windows that records what the loop shows: monitored frames
// and message boxes. Safe from any thread.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/Host.h"

namespace hpil::test {

class RecordingHost : public Host {
 public:
  void MonitorFrame(Frame frame) override {
    std::lock_guard<std::mutex> guard(Lock);
    if (KeepMonitored) Monitored.push_back(frame);
  }
  void ShowMessage(const std::string& text) override {
    std::lock_guard<std::mutex> guard(Lock);
    Messages.push_back(text);
  }
  std::vector<Frame> TakeMonitored() {
    std::lock_guard<std::mutex> guard(Lock);
    return std::exchange(Monitored, {});
  }
  std::vector<std::string> TakeMessages() {
    std::lock_guard<std::mutex> guard(Lock);
    return std::exchange(Messages, {});
  }

  bool KeepMonitored = true;  // false: notifications are taken and dropped
  std::mutex Lock;
  std::vector<Frame> Monitored;
  std::vector<std::string> Messages;
};

}  // namespace hpil::test
