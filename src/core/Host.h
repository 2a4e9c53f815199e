// The seam between the loop logic and the desktop: everything that must run on
// the window thread, show something to the user or ask the user goes through here.
// Every hook has a harmless default, so tests override only what they observe.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "core/Frame.h"

namespace hpil {

enum class FileDialogMode {
  Open,     // a name to read from; it need not exist
  Save,     // a name to write to; asks before replacing a file
  SaveNew,  // a name for a new file; the caller refuses an existing one
};

struct FileDialogRequest {
  std::string Title;             // e.g. "Tape File?"
  std::string InitialName;       // full path shown at first
  std::string DefaultExtension;  // added to a typed name without one, e.g. "LIF"
  std::string Filter;            // "LIF Files (*.LIF)|*.LIF|All Files (*.*)|*.*"
  FileDialogMode Mode = FileDialogMode::Open;
};

// What a status bar note is about; each topic holds one note at a time.
enum class StatusTopic { InterfacePort, PeerLink, SerialDevice, TextPrinter, VirtualLoop };
// The answer of a save dialog: the name and which filter was selected (0-based).
struct SaveFileChoice {
  std::string FileName;
  int FilterIndex = 0;
};

class Host {
 public:
  virtual ~Host() = default;

  // Runs fn on the window thread and returns when it has finished; runs it
  // at once when the caller is the window thread. May skip fn when the
  // window side is shutting down (the loop must never hang on a dead window).
  virtual void RunOnWindowThread(const std::function<void()>& fn) { fn(); }

  // The same blocking call for a function with a result: returns what fn
  // returned, or `skipped` when fn did not run.
  template <class Fn, class Result = std::invoke_result_t<Fn&>>
  Result CallOnWindowThread(Fn&& fn, Result skipped = Result()) {
    std::optional<Result> result;
    RunOnWindowThread([&] { result.emplace(fn()); });
    return result ? std::move(*result) : std::move(skipped);
  }

  // Waits on the window thread until done() holds, still handling the
  // window's events, so that the loop's synchronous calls can complete.
  virtual void WaitProcessingEvents(const std::function<bool()>& done) {
    while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  // Frame monitor notification; called on the loop thread, synchronously.
  virtual void MonitorFrame(Frame /*frame*/) {}

  // A message box with an OK button, captioned with the application title.
  virtual void ShowMessage(const std::string& /*text*/) {}

  // A notice of this program's own (not one of the messages the user must
  // answer): shown in the status bar and in a window that blocks nothing.
  // Any thread; never waits for the window, so the loop goes on answering.
  virtual void ShowNotice(const std::string& /*text*/) {}

  // A note for the status bar about a port or a device, "" when there is
  // nothing more to say (waiting for an unplugged port, a speed the port
  // refused, a text print job still open). Any thread;
  // never waits for the window.
  virtual void StatusNote(StatusTopic /*topic*/, const std::string& /*text*/) {}

  // A file dialog (open or save, as the request says); nullopt when the user cancels.
  virtual std::optional<std::string> AskFileName(const FileDialogRequest& /*request*/) {
    return std::nullopt;
  }

  // A file-save dialog that asks before it overwrites a file, the first
  // filter selected; nullopt when the user cancels.
  virtual std::optional<SaveFileChoice> AskSaveFileName(const FileDialogRequest& /*request*/) {
    return std::nullopt;
  }
};

}  // namespace hpil
