// The text printer device ("PRINTER"): every byte it hears as listener is
// printed on the host's default printer and appended to PRINTER.TXT.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "core/DeviceUnit.h"
#include "host/PrintJob.h"

namespace hpil {

class XPrinterDevice : public XDevice {
 public:
  // copyPath is the program folder's "PRINTER.TXT"; printJobs may be null
  // (no printer: the bytes still reach the file).
  XPrinterDevice(LoopCore& loop, std::uint8_t address, const std::string& name,
                 std::uint8_t accessoryID, std::string copyPath, PrintJobFactory* printJobs);
  ~XPrinterDevice() override;

  bool Opened() const { return Opened_; }
  bool Printing() const { return PrintJob_ != nullptr; }

  // Loop thread.
  void OpenOutput();
  void PrintChar(std::uint8_t byte);
  void DeviceClear() override;
  bool HandleFrame(Frame& frame) override;

 private:
  void BeginPrintJob();
  void OpenCopy();   // creates or empties the file
  void CloseCopy();  // writes out what is buffered

  std::string CopyPath_;
  PrintJobFactory* PrintJobs_;
  bool Opened_ = false;
  std::unique_ptr<PrintJob> PrintJob_;  // null while no job could begin
  std::FILE* PrintCopy_ = nullptr;      // null while the file cannot be written
};

}  // namespace hpil
