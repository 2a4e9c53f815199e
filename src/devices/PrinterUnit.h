// The text printer device ("PRINTER"): every byte it hears as listener is
// printed on the host's default printer and appended to PRINTER.TXT.
//
// A print job begins with the first character (or the first device clear)
// and, unless the quiet period is 0, ends once no byte has come for that
// long: the pages then go to the printer while the file stays open; the next
// byte begins a new job. With a quiet period of 0 the job lasts until the
// device goes.
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "core/DeviceUnit.h"
#include "core/LoopTimer.h"
#include "host/PrintJob.h"

namespace hpil {

class XPrinterDevice : public XDevice {
 public:
  static constexpr int DefaultJobIdleSeconds = 10;

  // copyPath is the program folder's "PRINTER.TXT"; printJobs may be null
  // (no printer: the bytes still reach the file).
  XPrinterDevice(LoopCore& loop, std::uint8_t address, const std::string& name,
                 std::uint8_t accessoryID, std::string copyPath, PrintJobFactory* printJobs);
  ~XPrinterDevice() override;

  // How long the line must be quiet before a job ends; 0 (or less): never.
  // Set before the driver runs.
  void SetJobIdleSeconds(int seconds);
  int JobIdleSeconds() const { return JobIdleSeconds_; }

  bool Opened() const { return Opened_; }
  bool Printing() const { return PrintJob_ != nullptr; }
  bool JobOpen() const { return JobOpen_; }

  // The status bar's words while a print job holds characters.
  static std::string JobNote(int idleSeconds);

  // Loop thread.
  void OpenOutput();
  void PrintChar(std::uint8_t byte);
  void DeviceClear() override;
  bool HandleFrame(Frame& frame) override;
  // Ends the open job: its pages go to the printer, or nothing at all when it
  // received no character. PRINTER.TXT is written out and stays open.
  void EndJob();

 private:
  void BeginJob();
  void BeginPrintJob();
  void OpenCopy();   // creates or empties the file
  void CloseCopy();  // writes out what is buffered
  void KeepJobOpen();
  void Note(const std::string& text);

  std::string CopyPath_;
  PrintJobFactory* PrintJobs_;
  int JobIdleSeconds_ = DefaultJobIdleSeconds;
  bool Opened_ = false;                 // PRINTER.TXT has been opened
  bool JobOpen_ = false;                // a job runs (its print job may have failed to begin)
  long JobChars_ = 0;                   // characters the print job received
  std::unique_ptr<PrintJob> PrintJob_;  // null while no job could begin
  std::FILE* PrintCopy_ = nullptr;      // null while the file cannot be written
  LoopTimer IdleTimer_;
};

}  // namespace hpil
