// Start-up and shutdown of the link: settings, the interface port, the ten
// loop devices in loop order and the loop driver. A restart is a shutdown
// followed by a start-up on the same objects.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/LoopCore.h"
#include "core/SettingsFile.h"
#include "core/TcpLine.h"
#include "devices/SerialUnit.h"
#include "host/SerialPort.h"
#include "link/LinkServices.h"
#include "printer/HeliosState.h"

namespace hpil {

class ConsoleHolder;
class InterfaceLine;
class LoopLine;
class XDevice;
class XDisplayDevice;
class XInterface;
class XParallelDevice;
class XSerialDevice;
class XTapeDevice;

// Loop positions (1-based) of the roster.
enum RosterPosition : std::size_t {
  DisplayPosition = 1,
  TapePosition = 2,
  ParallelPosition = 3,
  PrinterPosition = 4,
  SerialPosition = 5,
  InputPosition = 6,
  OutputPosition = 7,
  HeliosPosition = 8,
  ControllerPosition = 9,
  TerminatorPosition = 10,
};

struct RosterEntry {
  std::uint8_t Address;
  const char* Name;
  std::uint8_t AccessoryID;
};
// The ten devices in loop order. On the virtual loop over TCP the roster is
// the first eight: the controller and the terminator are elsewhere on the loop.
extern const RosterEntry Roster[10];
constexpr std::size_t VirtualLoopRosterSize = 8;

// The interface port name that serves the virtual loop over TCP.
bool IsVirtualLoopPort(const std::string& port);

// Values for the virtual loop given for this run only (the command line):
// used in place of the stored ones and not written back.
struct TcpLoopOverride {
  std::optional<int> InPort;
  std::optional<std::string> OutHost;
  std::optional<int> OutPort;
  std::optional<std::string> InAddress;
};

class Link {
 public:
  // programPath ends in '/'; programName is the executable's file name.
  Link(LoopCore& loop, SettingsFile& settings, std::string programPath, std::string programName);
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Reads the settings, opens the interface port, creates the devices and
  // starts the driver. False when the interface port could not be opened
  // (the caller then asks the window to close, as a failed start does).
  bool Start();
  // Writes the settings (from the first failure on, nothing more is written
  // and the message is shown), ends the driver, frees the devices, closes
  // the port and the thermal printer window. Safe to call when not started.
  // For a restart, a pseudo-terminal stays open for the next start-up that
  // serves "PTY", so the emulator stays connected, and the thermal printer
  // window stays with its paper for the next printer device.
  void Shutdown(bool restart = false);
  // The one stop: requests it, waits once (the window keeps handling events,
  // since the driver may be waiting for it) and joins. Later calls until the
  // next Start do nothing, so a restart that stops first and then shuts down
  // waits only once.
  void StopDriver();
  // The roster alone, as the start-up makes it from the settings last read
  // (ReadSettings), with no port and no driver, for a driver run by hand
  // (the fuzz targets); FreeRoster frees it as the shutdown does. Not while
  // started.
  void ReadSettings();
  void CreateRoster() {
    if (!Started()) CreateDevices();
  }
  void FreeRoster() { FreeDevices(); }
  // Replaces the device at a loop position (1 to 10) of such a roster with a
  // new one, as the start-up makes it. Not while started.
  void RecreateDevice(std::size_t position);

  bool Started() const { return Driver_ != nullptr; }
  // Whether the last start-up opened the interface port, and the name it used.
  bool InterfacePortOpen() const { return PortOpened_; }
  const std::string& OpenedPort() const { return OpenedPort_; }
  // What the user was told about the interface port at the last start-up
  // ("Cannot open port COM3 (/dev/ttyS2): no such device"); "" when it opened.
  const std::string& PortProblem() const { return PortProblem_; }
  const std::string& ProgramPath() const { return ProgramPath_; }
  SettingsFile& Settings() { return Settings_; }
  LoopCore& Loop() { return Loop_; }
  // Seams for the devices; set before Start, kept across restarts.
  LinkServices Services;
  // The thermal printer's status word and line: process-wide, kept across restarts.
  HeliosState Helios;

  // Settings read by the start-up and written back by the shutdown. The
  // window thread reads and chooses them; a choice of port takes effect at
  // the next start-up, a host port or serial line at the device's next open.
  const std::string& InterfacePort() const { return InterfacePort_; }
  void ChooseInterfacePort(std::string name) { InterfacePort_ = std::move(name); }
  // An interface port for this run (the command line): it replaces the
  // stored one at every start-up and is not written back, until another
  // port is chosen in its place. Set before Start.
  const std::string& PortOverride() const { return PortOverride_; }
  void SetPortOverride(std::string name) { PortOverride_ = std::move(name); }
  std::int32_t IdleMilliseconds() const { return IdleMilliseconds_; }
  std::int32_t InterfaceBaud() const { return InterfaceBaud_; }
  const std::string& TapeFileName() const { return TapeFileName_; }
  void ChooseTapeFile(std::string name) { TapeFileName_ = std::move(name); }
  const std::string& ParallelPort() const { return ParallelPort_; }
  void ChooseParallelPort(std::string name) { ParallelPort_ = std::move(name); }
  const SerialDeviceSettings& SerialLine() const { return Serial_; }
  void ChooseSerialLine(const SerialDeviceSettings& line) { Serial_ = line; }
  // The main window's position, written first by the shutdown once known.
  void RememberWindowPosition(int left, int top) {
    HasWindowPosition_ = true;
    WindowLeft_ = left;
    WindowTop_ = top;
  }
  // The virtual loop's in and out ports ("Interface" TcpInPort, TcpOutHost,
  // TcpOutPort, TcpInAddress). Values given for this run (the command line)
  // are set before Start; values chosen in the window replace them and are saved.
  const TcpLoopSettings& TcpLoop() const { return Tcp_; }
  void ChooseTcpLoop(const TcpLoopSettings& values) {
    Tcp_ = values;
    TcpOverride_ = TcpLoopOverride{};
  }
  void SetTcpOverride(const TcpLoopOverride& values) { TcpOverride_ = values; }

  // Where the stable names of USB serial adapters live (tests use their own).
  void SetSerialByIdFolder(std::string folder) { SerialByIdFolder_ = std::move(folder); }

  // The pseudo-terminal the emulator opens, when the interface port is "PTY".
  std::string PeerPath() const { return PeerPath_; }
  // Where the link to it goes; by default beside the program.
  const std::string& PeerLinkPath() const { return PeerLinkPath_; }
  // Whether the start-up made that link (a failure is told in a status note).
  bool PeerLinked() const { return PeerLinked_; }
  void SetPeerLinkPath(std::string path) { PeerLinkPath_ = std::move(path); }

  // The device at a loop position (1 to 10); null when not started.
  XDevice* Device(std::size_t position) const;
  std::vector<XDevice*> Devices() const;
  // The devices the windows and tests reach; null when not started.
  XDisplayDevice* DisplayDevice() const;
  XTapeDevice* TapeDevice() const;
  XParallelDevice* ParallelDevice() const;
  XSerialDevice* SerialDevice() const;
  XInterface* Driver() const { return Driver_.get(); }
  // The virtual loop's line while the link serves "TCP"; null otherwise.
  const TcpLine* VirtualLoop() const { return TcpLine_.get(); }
  // Whether the running link serves the virtual loop.
  bool ServingVirtualLoop() const { return TcpLine_ != nullptr; }
  // The display device's console: one for the program, kept across restarts.
  ConsoleHolder& Console() { return *Console_; }

  // Writes the window-independent keys; false (and the message shown) at the first failure.
  bool WriteSettings();
  bool WriteTcpSettings();

 private:
  bool OpenInterfacePort();
  bool OpenVirtualLoop();
  void CreateDevices();
  void PlaceDevice(std::size_t position);
  // Creates the unit at a loop position from its roster entry and the extra arguments.
  template <class Unit, class... Args>
  Unit& Place(std::size_t position, Args&&... args);
  void FreeDevices();

  LoopCore& Loop_;
  SettingsFile& Settings_;
  std::string ProgramPath_;
  std::string ProgramName_;
  std::string PeerLinkPath_;
  bool PeerLinked_ = false;
  std::string InterfacePort_ = "COM1";
  std::string PortOverride_;
  std::int32_t IdleMilliseconds_ = 1;
  std::int32_t InterfaceBaud_ = 9600;
  std::string TapeFileName_;
  std::string ParallelPort_ = "LPT1";
  SerialDeviceSettings Serial_;
  std::int32_t PrinterJobIdleSeconds_ = 10;  // the text printer ends a quiet job after it; 0: never
  bool HasWindowPosition_ = false;
  int WindowLeft_ = 0;
  int WindowTop_ = 0;
  std::string SerialByIdFolder_ = "/dev/serial/by-id";
  // The stored values behind InterfacePort and TapeFileName, written back
  // unchanged while the link still uses what they stand for.
  std::string StoredInterfacePort_;
  std::string StoredTapeFileName_;
  TcpLoopSettings StoredTcp_;
  TcpLoopSettings Tcp_;
  TcpLoopOverride TcpOverride_;
  std::unique_ptr<InterfaceLine> Line_;  // the loop thread's while the driver runs
  std::unique_ptr<TcpLine> TcpLine_;     // in place of Line_ on the virtual loop
  std::string PeerPath_;
  bool PortOpened_ = false;
  std::string PortProblem_;
  std::unique_ptr<SerialPort> KeptPseudoTerminal_;  // between a restart's shutdown and start-up
  std::string OpenedPort_;
  std::vector<std::unique_ptr<XDevice>> Devices_;  // loop order
  std::unique_ptr<XInterface> Driver_;
  std::unique_ptr<ConsoleHolder> Console_;
};

}  // namespace hpil
