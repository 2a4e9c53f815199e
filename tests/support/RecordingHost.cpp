/*
 * Implements the host for tests by appending every monitored frame, message, notice, status note
 * and file dialog request to lists guarded by one mutex, so the loop can call in from any thread
 * while the test reads. The Take methods swap a list for an empty one under the lock, so each item
 * is handed over once. AskFileName blocks on the condition variable while the gate is closed, then
 * hands out the scripted answers in the order Answer queued them.
 */
#include "RecordingHost.h"

#include <utility>

namespace hpil::test {

void RecordingHost::MonitorFrame(Frame frame) {
  std::lock_guard<std::mutex> guard(Lock_);
  Monitored_.push_back(frame);
}

void RecordingHost::ShowMessage(const std::string& text) {
  std::lock_guard<std::mutex> guard(Lock_);
  Messages_.push_back(text);
}

void RecordingHost::ShowNotice(const std::string& text) {
  std::lock_guard<std::mutex> guard(Lock_);
  Notices_.push_back(text);
}

// The topic is dropped: notes of all topics go into one list.
void RecordingHost::StatusNote(StatusTopic /*topic*/, const std::string& text) {
  std::lock_guard<std::mutex> guard(Lock_);
  StatusNotes_.push_back(text);
}

std::vector<std::string> RecordingHost::Notices() const {
  std::lock_guard<std::mutex> guard(Lock_);
  return Notices_;
}

std::vector<std::string> RecordingHost::StatusNotes() const {
  std::lock_guard<std::mutex> guard(Lock_);
  return StatusNotes_;
}

std::vector<std::string> RecordingHost::TakeStatusNotes() {
  std::lock_guard<std::mutex> guard(Lock_);
  return std::exchange(StatusNotes_, {});
}

std::optional<std::string> RecordingHost::AskFileName(const FileDialogRequest& request) {
  std::unique_lock<std::mutex> guard(Lock_);
  Asked_.push_back(request);
  Changed_.notify_all();
  // The wait releases Lock_ while the gate is closed, so other threads can still record, queue an
  // answer or reopen the gate. The answer is taken only after the wait, so an answer queued during
  // the hold is the one used.
  Changed_.wait(guard, [this] { return GateOpen_; });
  if (Answers_.empty()) return std::nullopt;
  std::optional<std::string> answer = std::move(Answers_.front());
  Answers_.pop_front();
  return answer;
}

std::vector<Frame> RecordingHost::TakeMonitored() {
  std::lock_guard<std::mutex> guard(Lock_);
  return std::exchange(Monitored_, {});
}

std::vector<std::string> RecordingHost::Messages() const {
  std::lock_guard<std::mutex> guard(Lock_);
  return Messages_;
}

std::size_t RecordingHost::MessageCount() const {
  std::lock_guard<std::mutex> guard(Lock_);
  return Messages_.size();
}

void RecordingHost::ClearMessages() {
  std::lock_guard<std::mutex> guard(Lock_);
  Messages_.clear();
  Notices_.clear();
}

void RecordingHost::Answer(std::optional<std::string> answer) {
  std::lock_guard<std::mutex> guard(Lock_);
  Answers_.push_back(std::move(answer));
}

std::vector<FileDialogRequest> RecordingHost::TakeAsked() {
  std::lock_guard<std::mutex> guard(Lock_);
  return std::exchange(Asked_, {});
}

// Takes no lock of its own because TakeAsked locks the non-recursive mutex. It also empties the
// recorded requests.
std::vector<std::string> RecordingHost::TakeTitles() {
  std::vector<std::string> titles;
  for (const FileDialogRequest& r : TakeAsked()) titles.push_back(r.Title);
  return titles;
}

std::size_t RecordingHost::AskedCount() const {
  std::lock_guard<std::mutex> guard(Lock_);
  return Asked_.size();
}

void RecordingHost::SetGate(bool open) {
  std::lock_guard<std::mutex> guard(Lock_);
  GateOpen_ = open;
  Changed_.notify_all();
}

}  // namespace hpil::test
