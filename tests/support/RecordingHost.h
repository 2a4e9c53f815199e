// A host for tests that records what the loop shows and asks, from any
// thread: monitored frames, messages, notices, status notes and file
// dialogs. Each file dialog gets the next scripted answer (cancel when none
// is left); closing the gate holds a dialog open, as a user who has not
// answered yet.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/Host.h"

namespace hpil::test {

class RecordingHost : public Host {
 public:
  void MonitorFrame(Frame frame) override;
  void ShowMessage(const std::string& text) override;
  void ShowNotice(const std::string& text) override;
  void StatusNote(StatusTopic topic, const std::string& text) override;
  std::optional<std::string> AskFileName(const FileDialogRequest& request) override;

  std::vector<Frame> TakeMonitored();
  std::vector<std::string> Messages() const;
  std::size_t MessageCount() const;
  void ClearMessages();
  std::vector<std::string> Notices() const;
  // Every status note given so far, in order, whatever its topic.
  std::vector<std::string> StatusNotes() const;
  std::vector<std::string> TakeStatusNotes();

  // The answer to the next file dialog; nullopt cancels it.
  void Answer(std::optional<std::string> answer);
  std::vector<FileDialogRequest> TakeAsked();
  std::vector<std::string> TakeTitles();
  std::size_t AskedCount() const;
  void SetGate(bool open);

 private:
  mutable std::mutex Lock_;
  std::condition_variable Changed_;
  std::vector<Frame> Monitored_;
  std::vector<std::string> Messages_;
  std::vector<std::string> Notices_;
  std::vector<std::string> StatusNotes_;
  bool GateOpen_ = true;
  std::deque<std::optional<std::string>> Answers_;
  std::vector<FileDialogRequest> Asked_;
};

}  // namespace hpil::test
