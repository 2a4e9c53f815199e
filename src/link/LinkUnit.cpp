#include "link/LinkUnit.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/DeviceUnit.h"
#include "core/InterfaceLine.h"
#include "core/InterfaceUnit.h"
#include "devices/ConsoleUnit.h"
#include "devices/ControllerUnit.h"
#include "devices/DisplayUnit.h"
#include "devices/FileUnit.h"
#include "devices/ParallelUnit.h"
#include "devices/PrinterUnit.h"
#include "devices/SerialUnit.h"
#include "devices/TapeUnit.h"
#include "host/SystemReason.h"
#include "host/WriteSignals.h"
#include "printer/HeliosUnit.h"
#include "printer/HeliosWindowSeam.h"

namespace hpil {
namespace {

// Removes the link only while it still names our line: another copy of the
// program in the same folder may have linked the name to its own since.
void RemoveLinkIfOurs(const std::string& linkPath, const std::string& target) {
  char named[512] = {};
  const ssize_t n = ::readlink(linkPath.c_str(), named, sizeof named - 1);
  if (n > 0 && target == std::string(named, static_cast<std::size_t>(n))) ::unlink(linkPath.c_str());
}

}  // namespace

const RosterEntry Roster[10] = {
    {1, "CONSOLE", 0x30}, {2, "CASSETE", 0x10}, {3, "LPTPORT", 0x4E}, {4, "PRINTER", 0x2E},
    {5, "COMPORT", 0x4E}, {6, "INPUT", 0x4E},   {7, "OUTPUT", 0x4E},  {8, "HELIOS", 0x20},
    {9, "HP41", 0x03},    {255, "NONE", 0xFF},
};

bool IsVirtualLoopPort(const std::string& port) { return port == "TCP" || port == "tcp"; }

Link::Link(LoopCore& loop, SettingsFile& settings, std::string programPath, std::string programName)
    : Loop_(loop),
      Settings_(settings),
      ProgramPath_(std::move(programPath)),
      ProgramName_(std::move(programName)),
      PeerLinkPath_(ProgramPath_ + ProgramName_ + ".pty"),
      Console_(std::make_unique<ConsoleHolder>(ProgramPath_)) {
  // The devices write to pipes, ports and files the user names: a vanished
  // reader or a full quota must fail the write, not end the program.
  IgnoreWriteSignals();
}

Link::~Link() {
  StopDriver();
  // A link that still has its devices has not been shut down: its window goes too.
  const bool started = !Devices_.empty();
  FreeDevices();
  if (started && Services.HeliosWindow != nullptr) Services.HeliosWindow->ClosePrinterWindow();
  if (KeptPseudoTerminal_) RemoveLinkIfOurs(PeerLinkPath(), KeptPseudoTerminal_->PeerPath());
  Console_->FreeConsoleWindow();
}

void Link::ReadSettings() {
  IdleMilliseconds_ = Settings_.ReadInteger("Interface", "Idle", 1);
  StoredInterfacePort_ = Settings_.ReadText("Interface", "Port", "COM1");
  InterfacePort_ = PortOverride_.empty() ? StoredInterfacePort_ : PortOverride_;
  InterfaceBaud_ = Settings_.ReadInteger("Interface", "Baud", 9600);
  StoredTapeFileName_ = Settings_.ReadText("TapeDevice", "FileName", ProgramPath_ + "TAPE.LIF");
  TapeFileName_ = DataFilePath(ProgramPath_, StoredTapeFileName_);
  // A port the file gives outside the range (70000 would be cut to another
  // port) counts as none given. An in port of 0 takes a free port, which the
  // status bar names.
  const auto tcpPort = [this](const char* key, int defaultPort, int lowest) {
    const int port = Settings_.ReadInteger("Interface", key, defaultPort);
    return port >= lowest && port <= 65535 ? port : defaultPort;
  };
  StoredTcp_.InPort = tcpPort("TcpInPort", 60001, 0);
  StoredTcp_.OutHost = Settings_.ReadText("Interface", "TcpOutHost", "localhost");
  StoredTcp_.OutPort = tcpPort("TcpOutPort", 60000, 1);
  StoredTcp_.InAddress = Settings_.ReadText("Interface", "TcpInAddress", "");
  Tcp_ = StoredTcp_;
  if (TcpOverride_.InPort) Tcp_.InPort = *TcpOverride_.InPort;
  if (TcpOverride_.OutHost) Tcp_.OutHost = *TcpOverride_.OutHost;
  if (TcpOverride_.OutPort) Tcp_.OutPort = *TcpOverride_.OutPort;
  if (TcpOverride_.InAddress) Tcp_.InAddress = *TcpOverride_.InAddress;
  ParallelPort_ = Settings_.ReadText("ParallelDevice", "Port", "LPT1");
  PrinterJobIdleSeconds_ = Settings_.ReadInteger("PrinterDevice", "JobIdleSeconds",
                                                 XPrinterDevice::DefaultJobIdleSeconds);
  Serial_.Port = Settings_.ReadText("SerialDevice", "Port", "COM2");
  // A baud rate that is not a decimal number falls back to 9600.
  std::int32_t baud = 9600;
  if (!SettingsFile::ParseInteger(Settings_.ReadText("SerialDevice", "BaudRate", "9600"), baud) ||
      baud <= 0)
    baud = 9600;
  Serial_.BaudRate = baud;
  Serial_.Parity = static_cast<std::uint8_t>(Settings_.ReadInteger("SerialDevice", "Parity", 0));
  const std::string byteSize = Settings_.ReadText("SerialDevice", "ByteSize", "8");
  // The selector holds "7" and "8"; any other text selects nothing, which
  // counts as position -1, so 6 data bits.
  Serial_.ByteSize = byteSize == "7" ? 7 : byteSize == "8" ? 8 : 6;
  Serial_.StopBits = static_cast<std::uint8_t>(Settings_.ReadInteger("SerialDevice", "StopBits", 0));
}

bool Link::OpenVirtualLoop() {
  // Bound here, on the window thread, so that a port in use is told at once;
  // the program goes on without the in side, and another port can be chosen.
  ListenResult listen = ListenTcp(Tcp_.InAddress, Tcp_.InPort);
  const bool opened = listen.Error.empty();
  PortProblem_ = listen.Error;
  Loop_.HostServices().StatusNote(StatusTopic::InterfacePort, "");
  Loop_.HostServices().StatusNote(StatusTopic::PeerLink, "");  // no terminal link on the virtual loop
  if (!opened) Loop_.HostServices().ShowMessage(listen.Error);
  TcpLine_ = std::make_unique<TcpLine>(Loop_, Tcp_, std::move(listen));
  PortOpened_ = opened;
  return opened;
}

bool Link::OpenInterfacePort() {
  OpenedPort_ = InterfacePort_;
  if (IsVirtualLoopPort(InterfacePort_)) {
    if (KeptPseudoTerminal_) RemoveLinkIfOurs(PeerLinkPath(), KeptPseudoTerminal_->PeerPath());
    KeptPseudoTerminal_.reset();
    return OpenVirtualLoop();
  }
  LineSettings line;
  line.BaudRate = InterfaceBaud_;
  Line_ = std::make_unique<InterfaceLine>(Loop_, InterfacePort_, line);
  std::unique_ptr<SerialPort> port;
  std::unique_ptr<SerialPort> kept = std::move(KeptPseudoTerminal_);
  int error = 0;
  if (kept && (InterfacePort_ == "PTY" || InterfacePort_ == "pty")) {
    port = std::move(kept);  // the emulator stays connected across the restart
  } else {
    if (kept) RemoveLinkIfOurs(PeerLinkPath(), kept->PeerPath());
    kept.reset();
    port = Line_->Open(&error);
  }
  const bool opened = port != nullptr;
  PortOpened_ = opened;
  const bool linesRead = port && port->ReadLineSettings();
  if (port && !linesRead) error = errno;
  PortProblem_ = linesRead ? std::string() : PortOpenMessage(InterfacePort_, error);
  PeerPath_ = port ? port->PeerPath() : std::string();
  // Whatever was noted of the port before goes; a port that opens is noted
  // as it is configured. Either way the status bar has been shown anew.
  if (!port) Loop_.HostServices().StatusNote(StatusTopic::InterfacePort, "");
  Line_->Adopt(std::move(port), SerialByIdFolder_);  // raw, line settings, purged
  // The link is a convenience: without it the line's own path still serves,
  // but the status bar must not name a link that is not there.
  PeerLinked_ = false;
  std::string linkNote;
  if (!PeerPath_.empty()) {
    const std::string linkPath = PeerLinkPath();
    ::unlink(linkPath.c_str());
    PeerLinked_ = ::symlink(PeerPath_.c_str(), linkPath.c_str()) == 0;
    const int linkError = errno;
    if (!PeerLinked_) linkNote = "No link " + linkPath + " to the line: " + SystemReason(linkError);
  }
  Loop_.HostServices().StatusNote(StatusTopic::PeerLink, linkNote);
  // Shown last, with the status bar already saying the same: the box may
  // wait for the user.
  if (!PortProblem_.empty()) Loop_.HostServices().ShowMessage(PortProblem_);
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

void Link::PlaceDevice(std::size_t position) {
  switch (position) {
    case DisplayPosition:
      Place<XDisplayDevice>(DisplayPosition, *Console_, Services.Console);
      break;
    case TapePosition:
      Place<XTapeDevice>(TapePosition, TapeFileName_);  // opens the image at once; a failure shows
      break;
    case ParallelPosition:
      Place<XParallelDevice>(ParallelPosition).SetPort(ParallelPort_);
      break;
    case PrinterPosition:
      Place<XPrinterDevice>(PrinterPosition, ProgramPath_ + "PRINTER.TXT", Services.PrintJobs)
          .SetJobIdleSeconds(PrinterJobIdleSeconds_);
      break;
    case SerialPosition:
      Place<XSerialDevice>(SerialPosition).SetLine(Serial_);
      break;
    case InputPosition:
      Place<XInputDevice>(InputPosition, ProgramPath_);
      break;
    case OutputPosition:
      Place<XOutputDevice>(OutputPosition, ProgramPath_);
      break;
    case HeliosPosition:
      Place<XHeliosDevice>(HeliosPosition, Helios, Services.HeliosWindow);
      break;
    case ControllerPosition:
      Place<XController>(ControllerPosition);
      break;
    case TerminatorPosition:
      Place<XDevice>(TerminatorPosition);
      break;
    default:
      break;
  }
}

void Link::CreateDevices() {
  const bool stretch = IsVirtualLoopPort(InterfacePort_);
  Devices_.clear();
  Devices_.resize(stretch ? VirtualLoopRosterSize : 10);
  // On the virtual loop the controller and the loop's end are elsewhere.
  const std::size_t last = stretch ? HeliosPosition : TerminatorPosition;
  for (std::size_t position = DisplayPosition; position <= last; ++position) PlaceDevice(position);
}

void Link::RecreateDevice(std::size_t position) {
  if (Started() || position < 1 || position > Devices_.size()) return;
  if (Loop_.PendingTalker() == Devices_[position - 1].get()) Loop_.ForgetPendingTalker();
  Devices_[position - 1].reset();
  PlaceDevice(position);
}

bool Link::Start() {
  if (Started()) return true;
  ReadSettings();
  Loop_.HostServices().StatusNote(StatusTopic::SerialDevice, "");
  const bool opened = OpenInterfacePort();
  CreateDevices();
  Loop_.SetServiceStyle(TcpLine_ ? LoopCore::ServiceStyle::ServiceBit : LoopCore::ServiceStyle::IdentifyFrame);
  LoopLine& line = TcpLine_ ? static_cast<LoopLine&>(*TcpLine_) : *Line_;
  Driver_ = std::make_unique<XInterface>(Loop_, line, Devices(), IdleMilliseconds_,
                                         TcpLine_ ? XInterface::Place::Stretch : XInterface::Place::LoopEnd);
  Driver_->Start();
  return opened;
}

bool Link::WriteSettings() {
  // The host ports and the tape image as the devices hold them now (the
  // window may have changed them since the start).
  if (const XParallelDevice* parallel = ParallelDevice()) ParallelPort_ = parallel->Port();
  if (const XSerialDevice* serial = SerialDevice()) Serial_ = serial->Line();
  if (XTapeDevice* tape = TapeDevice()) TapeFileName_ = tape->FileName();
  // A port given for this run is not saved; one chosen in its place is.
  if (!PortOverride_.empty() && InterfacePort_ != PortOverride_) PortOverride_.clear();
  const std::string& port = PortOverride_.empty() ? InterfacePort_ : StoredInterfacePort_;
  const std::string& tapeName =
      TapeFileName_ == DataFilePath(ProgramPath_, StoredTapeFileName_) ? StoredTapeFileName_ : TapeFileName_;
  // Stops at the first failure: one message, and the shutdown goes on.
  const bool ok = (!HasWindowPosition_ || (Settings_.WriteInteger("Interface", "Left", WindowLeft_) &&
                                           Settings_.WriteInteger("Interface", "Top", WindowTop_))) &&
                  Settings_.WriteText("Interface", "Port", port) &&
                  Settings_.WriteText("ParallelDevice", "Port", ParallelPort_) &&
                  Settings_.WriteText("SerialDevice", "Port", Serial_.Port) &&
                  Settings_.WriteInteger("SerialDevice", "BaudRate", Serial_.BaudRate) &&
                  Settings_.WriteInteger("SerialDevice", "Parity", Serial_.Parity) &&
                  Settings_.WriteInteger("SerialDevice", "ByteSize", Serial_.ByteSize) &&
                  Settings_.WriteInteger("SerialDevice", "StopBits", Serial_.StopBits) &&
                  Settings_.WriteText("TapeDevice", "FileName", tapeName) && WriteTcpSettings();
  if (!ok) Loop_.HostServices().ShowMessage(Settings_.WriteErrorMessage());
  const std::string notice = Settings_.TakeNotice();
  if (!notice.empty()) Loop_.HostServices().ShowMessage(notice);
  return ok;
}

bool Link::WriteTcpSettings() {
  // A value given for this run is not saved while it is still the one in use.
  const TcpLoopOverride& o = TcpOverride_;
  const TcpLoopSettings& t = Tcp_;
  const int inPort = o.InPort && t.InPort == *o.InPort ? StoredTcp_.InPort : t.InPort;
  const std::string& outHost = o.OutHost && t.OutHost == *o.OutHost ? StoredTcp_.OutHost : t.OutHost;
  const int outPort = o.OutPort && t.OutPort == *o.OutPort ? StoredTcp_.OutPort : t.OutPort;
  const std::string& inAddress = o.InAddress && t.InAddress == *o.InAddress ? StoredTcp_.InAddress : t.InAddress;
  return Settings_.WriteInteger("Interface", "TcpInPort", inPort) &&
         Settings_.WriteText("Interface", "TcpOutHost", outHost) &&
         Settings_.WriteInteger("Interface", "TcpOutPort", outPort) &&
         Settings_.WriteText("Interface", "TcpInAddress", inAddress);
}

void Link::StopDriver() {
  if (!Driver_ || Driver_->Joined()) return;
  Loop_.RequestStop();  // nothing when the driver has left already
  XInterface* driver = Driver_.get();
  Loop_.HostServices().WaitProcessingEvents([driver] { return !driver->Running(); });
  Driver_->Join();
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
    if (position > Devices_.size()) continue;  // the shorter roster of the virtual loop
    Devices_[position - 1].reset();
    Loop_.ForgetPendingTalker();
  }
  Devices_.clear();
}

void Link::Shutdown(bool restart) {
  if (!Started()) return;
  WriteSettings();
  StopDriver();
  FreeDevices();
  // The window belongs to the windows, not to the device: a restart keeps it.
  if (!restart && Services.HeliosWindow != nullptr) Services.HeliosWindow->ClosePrinterWindow();
  Driver_.reset();
  std::unique_ptr<SerialPort> port = Line_ ? Line_->Release() : nullptr;
  Line_.reset();
  TcpLine_.reset();
  PortOpened_ = false;
  PeerLinked_ = false;
  const std::string peer = std::exchange(PeerPath_, std::string());
  if (port && !peer.empty() && restart) {
    KeptPseudoTerminal_ = std::move(port);
    return;
  }
  if (!peer.empty()) RemoveLinkIfOurs(PeerLinkPath(), peer);
}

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
