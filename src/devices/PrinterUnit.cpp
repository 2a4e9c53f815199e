#include "devices/PrinterUnit.h"

#include "core/LoopCore.h"

namespace hpil {

XPrinterDevice::XPrinterDevice(LoopCore& loop, std::uint8_t address, const std::string& name,
                               std::uint8_t accessoryID, std::string copyPath,
                               PrintJobFactory* printJobs)
    : XDevice(loop, address, name, accessoryID),
      CopyPath_(std::move(copyPath)),
      PrintJobs_(printJobs),
      IdleTimer_(loop.Timers(), [this] { EndJob(); }) {}

XPrinterDevice::~XPrinterDevice() {
  if (!Opened_) return;
  EndJob();
  CloseCopy();
  Opened_ = false;
}

void XPrinterDevice::SetJobIdleSeconds(int seconds) { JobIdleSeconds_ = seconds < 0 ? 0 : seconds; }

std::string XPrinterDevice::JobNote(int idleSeconds) {
  if (idleSeconds <= 0) return "Text printer: the page goes out at Restart or exit";
  return "Text printer: the page goes out after " + std::to_string(idleSeconds) +
         " s without data";
}

void XPrinterDevice::Note(const std::string& text) {
  Loop.HostServices().StatusNote(StatusTopic::TextPrinter, text);
}

void XPrinterDevice::BeginJob() {
  JobOpen_ = true;
  BeginPrintJob();
}

void XPrinterDevice::BeginPrintJob() {
  JobChars_ = 0;
  if (PrintJobs_ != nullptr) PrintJob_ = PrintJobs_->BeginTextJob();
}

void XPrinterDevice::EndJob() {
  IdleTimer_.Disarm();
  if (!JobOpen_) return;
  if (PrintJob_) {
    if (JobChars_ > 0) {
      PrintJob_->End();  // releases the pages to the printer
    } else {
      PrintJob_->Abandon();  // no blank sheet for a job that got nothing
    }
  }
  PrintJob_.reset();
  if (PrintCopy_ != nullptr) std::fflush(PrintCopy_);
  JobOpen_ = false;
  if (JobChars_ > 0) Note("");
  JobChars_ = 0;
}

void XPrinterDevice::KeepJobOpen() {
  if (JobOpen_ && JobIdleSeconds_ > 0) IdleTimer_.Arm(std::chrono::seconds(JobIdleSeconds_));
}

void XPrinterDevice::OpenCopy() {
  PrintCopy_ = std::fopen(CopyPath_.c_str(), "wb");  // null: writes are skipped
}

void XPrinterDevice::CloseCopy() {
  if (PrintCopy_ != nullptr) std::fclose(PrintCopy_);
  PrintCopy_ = nullptr;
}

void XPrinterDevice::OpenOutput() {
  if (!JobOpen_) BeginJob();
  if (Opened_) return;
  OpenCopy();
  Opened_ = true;
}

void XPrinterDevice::PrintChar(std::uint8_t byte) {
  OpenOutput();
  if (PrintJob_) {
    PrintJob_->PutChar(byte);
    if (++JobChars_ == 1) Note(JobNote(JobIdleSeconds_));
  }
  if (PrintCopy_ != nullptr) {
    // Written through at each line end, so the file shows a line as soon as
    // it is complete.
    if (std::fputc(byte, PrintCopy_) == EOF || (byte == '\n' && std::fflush(PrintCopy_) != 0))
      CloseCopy();  // a file that fails once is skipped until the next clear
  }
  KeepJobOpen();
}

void XPrinterDevice::DeviceClear() {
  if (!Opened_) {
    OpenOutput();  // the first use: a job begins and the file is emptied
  } else {
    // A new print file; an open job goes on, and one that could not begin
    // is tried again. With no job open, the next byte begins one.
    CloseCopy();
    OpenCopy();
    if (JobOpen_ && !PrintJob_) BeginPrintJob();
  }
  KeepJobOpen();
}

bool XPrinterDevice::HandleFrame(Frame& frame) {
  if (Listener() && IsDataFrame(frame)) PrintChar(DataByte(frame));
  return XDevice::HandleFrame(frame);
}

}  // namespace hpil
