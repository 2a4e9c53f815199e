#include "devices/PrinterUnit.h"

namespace hpil {

XPrinterDevice::XPrinterDevice(LoopCore& loop, std::uint8_t address, const std::string& name,
                               std::uint8_t accessoryID, std::string copyPath,
                               PrintJobFactory* printJobs)
    : XDevice(loop, address, name, accessoryID),
      CopyPath_(std::move(copyPath)),
      PrintJobs_(printJobs) {}

XPrinterDevice::~XPrinterDevice() {
  if (!Opened_) return;
  if (PrintJob_) PrintJob_->End();  // releases the pages to the printer
  PrintJob_.reset();
  CloseCopy();
  Opened_ = false;
}

void XPrinterDevice::BeginPrintJob() {
  if (PrintJobs_ != nullptr) PrintJob_ = PrintJobs_->BeginTextJob();
}

void XPrinterDevice::OpenCopy() {
  PrintCopy_ = std::fopen(CopyPath_.c_str(), "wb");  // null: writes are skipped
}

void XPrinterDevice::CloseCopy() {
  if (PrintCopy_ != nullptr) std::fclose(PrintCopy_);
  PrintCopy_ = nullptr;
}

void XPrinterDevice::OpenOutput() {
  if (Opened_) return;
  BeginPrintJob();
  OpenCopy();
  Opened_ = true;
}

void XPrinterDevice::PrintChar(std::uint8_t byte) {
  OpenOutput();
  if (PrintJob_) PrintJob_->PutChar(byte);
  if (PrintCopy_ != nullptr && std::fputc(byte, PrintCopy_) == EOF) {
    CloseCopy();  // a file that fails once is skipped until the next clear
  }
}

void XPrinterDevice::DeviceClear() {
  if (!Opened_) {
    OpenOutput();
    return;
  }
  // A new print file; the job goes on. A job that could not begin is tried again.
  CloseCopy();
  OpenCopy();
  if (!PrintJob_) BeginPrintJob();
}

bool XPrinterDevice::HandleFrame(Frame& frame) {
  if (Listener() && IsDataFrame(frame)) PrintChar(DataByte(frame));
  return XDevice::HandleFrame(frame);
}

}  // namespace hpil
