// The file input and output devices: the input device sends the bytes of a
// data file as a talker, the output device appends the bytes it hears as a
// listener. A device clear closes the file and lets the user name another.
#pragma once

#include <cstdint>
#include <string>

#include "core/DeviceUnit.h"

namespace hpil {

// Holds the data file of a file device. Everything here runs on the loop
// thread, the file dialog included (the loop waits for the answer).
class XFileDevice : public XDevice {
 public:
  // programPath ends in '/': the default file lives there.
  XFileDevice(LoopCore& loop, std::uint8_t address, const std::string& name,
              std::uint8_t accessoryID, std::string programPath, std::string defaultFileName,
              std::string dialogTitle);
  ~XFileDevice() override;

  static constexpr const char* DialogFilter =
      "DAT Files (*.DAT)|*.DAT|TXT Files (*.TXT)|*.TXT|All Files (*.*)|*.*";
  static constexpr const char* DialogExtension = "DAT";

  bool IsOpen = false;
  // Path of the data file; empty until the first use or the first confirmed dialog.
  std::string FileName;

  void CloseFile();
  // Asks the user for a file name; FileName changes only when confirmed.
  // The file itself is opened by the next use.
  void SelectFile();

 protected:
  // Sets FileName to the default file when it is still empty.
  void UseDefaultName();

  int DataFile = -1;  // file descriptor while IsOpen

 private:
  std::string ProgramPath_;
  std::string DefaultFileName_;
  std::string DialogTitle_;
};

// "INPUT": streams its file on SDA, one byte per SendNext, then ETO; ETE when
// the file cannot be opened or read.
class XInputDevice : public XFileDevice {
 public:
  XInputDevice(LoopCore& loop, std::uint8_t address, const std::string& name,
               std::uint8_t accessoryID, std::string programPath);

  void OpenInputFile();
  void DeviceClear() override;
  void SendNext() override;
  bool HandleFrame(Frame& frame) override;

 private:
  // A read of the open file failed: the transmission ended with ETE, and
  // each further call says ETE again until the next SDA or clear, so that a
  // stream never resumes behind an error it reported.
  bool ReadFailed_ = false;
};

// "OUTPUT": appends the low 8 bits of every data frame it hears as a listener.
class XOutputDevice : public XFileDevice {
 public:
  XOutputDevice(LoopCore& loop, std::uint8_t address, const std::string& name,
                std::uint8_t accessoryID, std::string programPath);

  void OpenOutputFile();
  // One write straight to the file; dropped when the file cannot be created.
  void WriteByte(std::uint8_t byte);
  void DeviceClear() override;
  bool HandleFrame(Frame& frame) override;
};

}  // namespace hpil
