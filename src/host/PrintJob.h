// Text print jobs on the host's default printer, for the text printer device.
// The program fills the factory with Qt PrintSupport (QtPrintJob.h); tests
// print to PDF files or record the calls.
//
// Sharing the default printer: every job is a print job of its own at the
// host's spooler, so the text printer's job (open from its first character
// until the line has been quiet a while, or to the end of the link) and the thermal printer window's job (open while
// its Start button is down) run side by side; neither waits for the other,
// and aborting one never touches the other.
#pragma once

#include <cstdint>
#include <memory>

namespace hpil {

class PrintJob {
 public:
  // Ends the job if End has not been called.
  virtual ~PrintJob() = default;
  // Puts one character on the page at once; LF, FF, CR and TAB move the
  // print position instead (see TextPageLayout).
  virtual void PutChar(std::uint8_t byte) = 0;
  // Ends the job: the printed pages are released to the printer.
  virtual void End() = 0;
  // Ends the job without printing anything (a job that received nothing).
  virtual void Abandon() = 0;
};

class PrintJobFactory {
 public:
  virtual ~PrintJobFactory() = default;
  // Begins a text job on the host's default printer. Null when the host has
  // no default printer or the job cannot begin; never asks the user.
  // Callable from any thread.
  virtual std::unique_ptr<PrintJob> BeginTextJob() = 0;
};

}  // namespace hpil
