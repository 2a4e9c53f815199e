#include "link/LinkUnit.h"

#include <unistd.h>

#include <cstdio>

#include "core/DeviceUnit.h"
#include "core/FileLocations.h"
#include "core/InterfaceUnit.h"
#include "devices/ConsoleUnit.h"
#include "devices/ControllerUnit.h"
#include "devices/DisplayUnit.h"
#include "devices/FileUnit.h"
#include "devices/ParallelUnit.h"
#include "devices/PrinterUnit.h"
#include "devices/SerialUnit.h"
#include "devices/TapeUnit.h"
#include "printer/HeliosUnit.h"

namespace hpil {

const RosterEntry Roster[10] = {
    {1, "CONSOLE", 0x30}, {2, "CASSETE", 0x10}, {3, "LPTPORT", 0x4E}, {4, "PRINTER", 0x2E},
    {5, "COMPORT", 0x4E}, {6, "INPUT", 0x4E},   {7, "OUTPUT", 0x4E},  {8, "HELIOS", 0x20},
    {9, "HP41", 0x03},    {255, "NONE", 0xFF},
};

Link::Link(LoopCore& loop, SettingsFile& settings, std::string programPath, std::string programName)
    : Loop_(loop),
      Settings_(settings),
      ProgramPath_(std::move(programPath)),
      ProgramName_(std::move(programName)),
      PeerLinkPath_(ProgramPath_ + ProgramName_ + ".pty"),
      Console_(std::make_unique<ConsoleHolder>(ProgramPath_)) {}

Link::~Link() {
  StopDriver();
  FreeDevices();
  if (KeptPseudoTerminal_) ::unlink(PeerLinkPath().c_str());
  Console_->FreeConsoleWindow();
}

void Link::ReadSettings() {
  IdleMilliseconds = Settings_.ReadInteger("Interface", "Idle", 1);
  StoredInterfacePort_ = Settings_.ReadText("Interface", "Port", "COM1");
  InterfacePort = PortOverride.empty() ? StoredInterfacePort_ : PortOverride;
  InterfaceBaud = Settings_.ReadInteger("Interface", "Baud", 9600);
  StoredTapeFileName_ = Settings_.ReadText("TapeDevice", "FileName", ProgramPath_ + "TAPE.LIF");
  TapeFileName = DataFilePath(ProgramPath_, StoredTapeFileName_);
  ParallelPort = Settings_.ReadText("ParallelDevice", "Port", "LPT1");
  Serial.Port = Settings_.ReadText("SerialDevice", "Port", "COM2");
  // A baud rate that is not a decimal number falls back to 9600.
  std::int32_t baud = 9600;
  if (!SettingsFile::ParseInteger(Settings_.ReadText("SerialDevice", "BaudRate", "9600"), baud) ||
      baud <= 0)
    baud = 9600;
  Serial.BaudRate = baud;
  Serial.Parity = static_cast<std::uint8_t>(Settings_.ReadInteger("SerialDevice", "Parity", 0));
  const std::string byteSize = Settings_.ReadText("SerialDevice", "ByteSize", "8");
  // The selector holds "7" and "8"; any other text selects nothing, which
  // counts as position -1, so 6 data bits.
  Serial.ByteSize = byteSize == "7" ? 7 : byteSize == "8" ? 8 : 6;
  Serial.StopBits = static_cast<std::uint8_t>(Settings_.ReadInteger("SerialDevice", "StopBits", 0));
}

bool Link::OpenInterfacePort() {
  OpenedPort_ = InterfacePort;
  std::unique_ptr<SerialPort> kept = std::move(KeptPseudoTerminal_);
  if (kept && (InterfacePort == "PTY" || InterfacePort == "pty")) {
    Port_ = std::move(kept);  // the emulator stays connected across the restart
  } else {
    if (kept) ::unlink(PeerLinkPath().c_str());
    kept.reset();
    Port_ = OpenSerialPort(InterfacePort);
  }
  bool opened = Port_ != nullptr;
  if (!Port_ || !Port_->ReadLineSettings()) {
    Loop_.HostServices().ShowMessage("Cannot open port " + InterfacePort + ".");
  }
  if (Port_) {
    LineSettings line;
    line.BaudRate = InterfaceBaud;
    Port_->ApplyLineSettings(line);  // a refusal keeps the previous settings
    Port_->Purge();
    const std::string peer = Port_->PeerPath();
    if (!peer.empty()) {
      const std::string linkPath = PeerLinkPath();
      ::unlink(linkPath.c_str());
      [[maybe_unused]] int linked = ::symlink(peer.c_str(), linkPath.c_str());
    }
  }
  return opened;
}

template <class Unit, class... Args>
Unit& Link::Place(std::size_t position, Args&&... args) {
  const RosterEntry& e = Roster[position - 1];
  auto device =
      std::make_unique<Unit>(Loop_, e.Address, e.Name, e.AccessoryID, std::forward<Args>(args)...);
  Unit& placed = *device;
  Devices_[position - 1] = std::move(device);
  return placed;
}

void Link::CreateDevices() {
  Devices_.clear();
  Devices_.resize(10);
  Place<XDisplayDevice>(DisplayPosition, *Console_, Services.Console);
  Place<XTapeDevice>(TapePosition, TapeFileName);  // opens the image at once; a failure shows
  Place<XParallelDevice>(ParallelPosition).SetPort(ParallelPort);
  Place<XPrinterDevice>(PrinterPosition, ProgramPath_ + "PRINTER.TXT", Services.PrintJobs);
  Place<XSerialDevice>(SerialPosition).SetLine(Serial);
  Place<XInputDevice>(InputPosition, ProgramPath_);
  Place<XOutputDevice>(OutputPosition, ProgramPath_);
  Place<XHeliosDevice>(HeliosPosition, Helios, Services.HeliosWindow);
  Place<XController>(ControllerPosition);
  Place<XDevice>(TerminatorPosition);
}

bool Link::Start() {
  if (Started()) return true;
  ReadSettings();
  const bool opened = OpenInterfacePort();
  CreateDevices();
  Loop_.StopRequested = false;
  Driver_ = std::make_unique<XInterface>(Loop_, Port_.get(), Devices(), IdleMilliseconds);
  Driver_->Start();
  return opened;
}

bool Link::WriteSettings() {
  // The host ports and the tape image as the devices hold them now (the
  // window may have changed them since the start).
  if (const XParallelDevice* parallel = ParallelDevice()) ParallelPort = parallel->Port();
  if (const XSerialDevice* serial = SerialDevice()) Serial = serial->Line();
  if (XTapeDevice* tape = TapeDevice()) TapeFileName = tape->FileName();
  // A port given for this run is not saved; one chosen in its place is.
  if (!PortOverride.empty() && InterfacePort != PortOverride) PortOverride.clear();
  const std::string& port = PortOverride.empty() ? InterfacePort : StoredInterfacePort_;
  const std::string& tapeName =
      TapeFileName == DataFilePath(ProgramPath_, StoredTapeFileName_) ? StoredTapeFileName_ : TapeFileName;
  // Stops at the first failure: one message, and the shutdown goes on.
  const bool ok = (!HasWindowPosition || (Settings_.WriteInteger("Interface", "Left", WindowLeft) &&
                                           Settings_.WriteInteger("Interface", "Top", WindowTop))) &&
                  Settings_.WriteText("Interface", "Port", port) &&
                  Settings_.WriteText("ParallelDevice", "Port", ParallelPort) &&
                  Settings_.WriteText("SerialDevice", "Port", Serial.Port) &&
                  Settings_.WriteInteger("SerialDevice", "BaudRate", Serial.BaudRate) &&
                  Settings_.WriteInteger("SerialDevice", "Parity", Serial.Parity) &&
                  Settings_.WriteInteger("SerialDevice", "ByteSize", Serial.ByteSize) &&
                  Settings_.WriteInteger("SerialDevice", "StopBits", Serial.StopBits) &&
                  Settings_.WriteText("TapeDevice", "FileName", tapeName);
  if (!ok) Loop_.HostServices().ShowMessage(Settings_.WriteErrorMessage());
  const std::string notice = Settings_.TakeNotice();
  if (!notice.empty()) Loop_.HostServices().ShowMessage(notice);
  return ok;
}

void Link::StopDriver() {
  if (!Driver_) return;
  Driver_->RequestTerminate();
  XInterface* driver = Driver_.get();
  Loop_.HostServices().WaitProcessingEvents([driver] { return !driver->Running(); });
  Driver_->Terminate();
}

void Link::FreeDevices() {
  // Fixed order; PendingTalker never names a freed device.
  static const std::size_t order[] = {TapePosition,    DisplayPosition, PrinterPosition,
                                      ParallelPosition, ControllerPosition, SerialPosition,
                                      InputPosition,   OutputPosition,  HeliosPosition,
                                      TerminatorPosition};
  Loop_.ForgetPendingTalker();
  if (Devices_.empty()) return;
  for (std::size_t position : order) {
    Devices_[position - 1].reset();
    Loop_.ForgetPendingTalker();
  }
  Devices_.clear();
}

void Link::Shutdown(bool keepPseudoTerminal) {
  if (!Started()) return;
  WriteSettings();
  StopDriver();
  FreeDevices();
  Driver_.reset();
  const bool pseudoTerminal = Port_ && !Port_->PeerPath().empty();
  if (pseudoTerminal && keepPseudoTerminal) {
    KeptPseudoTerminal_ = std::move(Port_);
    return;
  }
  if (pseudoTerminal) ::unlink(PeerLinkPath().c_str());
  Port_.reset();
}

std::string Link::PeerPath() const { return Port_ ? Port_->PeerPath() : std::string(); }

XDevice* Link::Device(std::size_t position) const {
  if (position < 1 || position > Devices_.size()) return nullptr;
  return Devices_[position - 1].get();
}

// Each position holds the same unit from CreateDevices on, so the casts are exact.
XDisplayDevice* Link::DisplayDevice() const {
  return static_cast<XDisplayDevice*>(Device(DisplayPosition));
}
XTapeDevice* Link::TapeDevice() const { return static_cast<XTapeDevice*>(Device(TapePosition)); }
XParallelDevice* Link::ParallelDevice() const {
  return static_cast<XParallelDevice*>(Device(ParallelPosition));
}
XSerialDevice* Link::SerialDevice() const { return static_cast<XSerialDevice*>(Device(SerialPosition)); }

std::vector<XDevice*> Link::Devices() const {
  std::vector<XDevice*> list;
  for (const auto& device : Devices_) list.push_back(device.get());
  return list;
}

}  // namespace hpil
