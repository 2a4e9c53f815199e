#include "devices/FileUnit.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/Host.h"
#include "core/LoopCore.h"

namespace hpil {

using namespace frames;

XFileDevice::XFileDevice(LoopCore& loop, std::uint8_t address, const std::string& name,
                         std::uint8_t accessoryID, std::string programPath,
                         std::string defaultFileName, std::string dialogTitle)
    : XDevice(loop, address, name, accessoryID),
      ProgramPath_(std::move(programPath)),
      DefaultFileName_(std::move(defaultFileName)),
      DialogTitle_(std::move(dialogTitle)) {}

XFileDevice::~XFileDevice() { CloseFile(); }

void XFileDevice::CloseFile() {
  if (!IsOpen) return;
  ::close(DataFile);
  DataFile = -1;
  IsOpen = false;
}

void XFileDevice::SelectFile() {
  FileDialogRequest request;
  request.Title = DialogTitle_;
  request.InitialName = FileName;
  request.DefaultExtension = DialogExtension;
  request.Filter = DialogFilter;
  if (std::optional<std::string> chosen = Loop.HostServices().AskFileName(request))
    FileName = *chosen;
}

void XFileDevice::UseDefaultName() {
  if (FileName.empty()) FileName = ProgramPath_ + DefaultFileName_;
}

XInputDevice::XInputDevice(LoopCore& loop, std::uint8_t address, const std::string& name,
                           std::uint8_t accessoryID, std::string programPath)
    : XFileDevice(loop, address, name, accessoryID, std::move(programPath), "INPUT.DAT",
                  "Input File?") {}

void XInputDevice::OpenInputFile() {
  if (IsOpen) return;
  UseDefaultName();
  // An existing file, for reading and writing, at its first byte. Never
  // blocking: a pipe or terminal with nothing to read gives ETE instead of
  // holding the loop (a regular file is not affected).
  const int fd = ::open(FileName.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;  // stays closed; the next use tries again
  DataFile = fd;
  IsOpen = true;
}

void XInputDevice::DeviceClear() {
  CloseFile();
  ReadFailed_ = false;
  SelectFile();
}

void XInputDevice::SendNext() {
  OpenInputFile();
  if (!IsOpen || ReadFailed_) {
    Loop.QueueReply(ETE);
    return;
  }
  std::uint8_t byte = 0;
  ssize_t got;
  do {
    got = ::read(DataFile, &byte, 1);
  } while (got < 0 && errno == EINTR);
  if (got == 1) {
    Loop.QueueReply(byte);  // a plain data frame, also for the last byte
  } else if (got == 0) {
    Loop.QueueReply(ETO);  // at the end; stays there
  } else {
    ReadFailed_ = true;  // an I/O error: end with ETE rather than send garbage
    Loop.QueueReply(ETE);
  }
}

bool XInputDevice::HandleFrame(Frame& frame) {
  if (frame == SDA && Talker()) {
    Loop.ClearReplies();
    Loop.SetPendingTalker(this);
    ReadFailed_ = false;  // a new transmission tries the file again
    return false;
  }
  return XDevice::HandleFrame(frame);
}

XOutputDevice::XOutputDevice(LoopCore& loop, std::uint8_t address, const std::string& name,
                             std::uint8_t accessoryID, std::string programPath)
    : XFileDevice(loop, address, name, accessoryID, std::move(programPath), "OUTPUT.DAT",
                  "Output File?") {}

void XOutputDevice::OpenOutputFile() {
  if (IsOpen) return;
  UseDefaultName();
  // Created, or emptied when it exists. Never blocking: a pipe without a
  // reader fails to open, and the next byte tries again.
  const int fd =
      ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return;  // stays closed; the next byte tries again
  DataFile = fd;
  IsOpen = true;
}

void XOutputDevice::WriteByte(std::uint8_t byte) {
  OpenOutputFile();
  if (!IsOpen) return;  // the byte is dropped
  // Straight to the file, so that it is there once the frame is handled.
  // A failed write is not reported.
  ssize_t put;
  do {
    put = ::write(DataFile, &byte, 1);
  } while (put < 0 && errno == EINTR);
}

void XOutputDevice::DeviceClear() {
  CloseFile();
  SelectFile();
}

bool XOutputDevice::HandleFrame(Frame& frame) {
  if (Listener() && IsDataFrame(frame)) WriteByte(DataByte(frame));
  return XDevice::HandleFrame(frame);
}

}  // namespace hpil
