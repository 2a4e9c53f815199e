#include "support/RosterRun.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "core/DeviceUnit.h"
#include "core/InterfaceLine.h"
#include "core/InterfaceUnit.h"
#include "core/LoopCore.h"
#include "core/SettingsFile.h"
#include "core/WireCodec.h"
#include "devices/ConsoleUnit.h"
#include "devices/FileUnit.h"
#include "host/ScreenBuffer.h"
#include "host/WholeFile.h"
#include "link/LinkUnit.h"
#include "support/DeviceProbe.h"
#include "support/FakeSerialPort.h"
#include "support/PaperHeliosWindow.h"
#include "support/PropertyCheck.h"
#include "support/RecordingHost.h"

namespace hpil::test {
namespace {

#define ROSTER_CHECK(condition) HPIL_PROPERTY_CHECK(condition)

// Frames echoed per input: a stream of buffer 0 runs on through the tape
// until the controller stops it, so the echo stops after this many.
constexpr int EchoBudget = 600;

// In place (the same file, so that the drive's open image sees it), without
// a stream's buffer.
void WriteFile(const std::string& path, const std::string& contents) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < contents.size()) {
    const ssize_t put = ::write(fd, contents.data() + done, contents.size() - done);
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  ::close(fd);
}

std::string TapeImage() {
  std::string image(4 * 256, '\0');
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7 + i / 256);
  return image;
}

const std::string InputData = "INPUT\r\nDATA\x1A";

// What every device keeps of the generic device, as created.
struct Identity {
  std::uint8_t Address = 0;
  std::uint8_t Status = 0;
  bool Listener = false;
  bool Talker = false;
};

}  // namespace

struct RosterRun::Parts {
  explicit Parts(std::string folder) : Folder(std::move(folder)) {}
  std::string File(const std::string& name) const { return Folder + name; }

  std::string Folder;
  RecordingHost Host;
  LoopCore Loop{&Host};
  SettingsFile Settings{File("hpil-server.ini")};
  PaperHeliosWindow HeliosWindow{1};
  ScreenBuffer Screen;
  Link TheLink{Loop, Settings, Folder, "hpil-server"};
  const std::string Image = TapeImage();
  Identity Created[10];
};

const std::vector<std::string>& RosterRun::FileNames() {
  static const std::vector<std::string> names = {"TAPE.LIF",    "INPUT.DAT", "OUTPUT.DAT",
                                                 "PRINTER.TXT", "LPT.OUT",   XConsole::LogFileName};
  return names;
}

RosterRun::RosterRun(std::string folder) : Parts_(std::make_unique<Parts>(std::move(folder))) {
  Parts& p = *Parts_;
  // Host ports that are files in the folder (or missing), never the
  // machine's own devices.
  WriteFile(p.Settings.Path(), "[ParallelDevice]\nPort=" + p.File("LPT.OUT") +
                                   "\n[SerialDevice]\nPort=" + p.File("no-such-port") + "\n");
  WriteFile(p.File("TAPE.LIF"), p.Image);
  WriteFile(p.File("INPUT.DAT"), InputData);
  p.TheLink.Services.HeliosWindow = &p.HeliosWindow;
  p.TheLink.Services.Console = &p.Screen;
  p.TheLink.ReadSettings();
  p.TheLink.CreateRoster();
  for (std::size_t i = 0; i < 10; ++i) {
    const XDevice& device = *p.TheLink.Device(i + 1);
    p.Created[i] = {device.Address(), device.Status(), device.Listener(), device.Talker()};
  }
  // The host's records start empty, as after every reset.
  p.Host.ClearMessages();
  p.Host.TakeStatusNotes();
  p.Host.TakeAsked();
}

RosterRun::~RosterRun() { Parts_->TheLink.FreeRoster(); }

void RosterRun::Run(const std::uint8_t* data, std::size_t size, Result* result) {
  Parts& p = *Parts_;
  {
    auto owned = std::make_unique<FakeSerialPort>();
    FakeSerialPort& port = *owned;
    // The line never reopens anything: the fake port never hangs up.
    InterfaceLine line(p.Loop, "PTY", LineSettings{}, [](const std::string&) { return nullptr; });
    line.Adopt(std::move(owned));
    XInterface driver(p.Loop, line, p.TheLink.Devices(), 0);
    p.Loop.SetMonitorEnabled(size > 0 && (data[0] & 1) != 0);
    FrameDecoder replies;
    std::size_t read = 0;
    std::size_t next = 0;
    int echoes = EchoBudget;
    while (true) {
      if (!driver.Pass()) {
        if (next >= size) break;
        // The next frame from the controller, whole (a prefix and its low byte).
        const std::uint8_t b = data[next++];
        port.Incoming.push_back(b);
        if (b >= 0xF8 && next < size) port.Incoming.push_back(data[next++]);
      }
      // Data frames of an answer go back around the loop.
      for (; read < port.Written.size(); ++read) {
        const std::optional<Frame> frame = replies.Push(port.Written[read]);
        if (!frame) continue;
        ROSTER_CHECK(*frame <= 0x7FF);
        if (IsDataFrame(*frame) && echoes-- > 0) {
          const WireBytes wire = EncodeFrame(*frame);
          port.Incoming.insert(port.Incoming.end(), wire.Bytes, wire.Bytes + wire.Count);
        }
      }
      ROSTER_CHECK(p.Loop.QueuedCount() <= LoopCore::QueueCapacity);
    }
    if (result != nullptr) result->Written = port.Written;
  }
  if (result != nullptr) {
    result->Monitored = p.Host.TakeMonitored();
    result->Messages = p.Host.Messages();
    result->Notices = p.Host.Notices();
    result->StatusNotes = p.Host.StatusNotes();
  }
  Reset();
  // Read once the devices have let go of what they buffer; restored below.
  if (result != nullptr) {
    result->Files.clear();
    for (const std::string& name : FileNames()) {
      std::string contents;
      int error = 0;
      result->Files.push_back(ReadWholeFile(p.File(name), contents, error) ? contents : "<none>");
    }
  }
  WriteFile(p.File("TAPE.LIF"), p.Image);
  WriteFile(p.File("INPUT.DAT"), InputData);
  for (const char* name : {"OUTPUT.DAT", "PRINTER.TXT", "LPT.OUT", XConsole::LogFileName})
    ::unlink(p.File(name).c_str());
}

void RosterRun::Reset() {
  Parts& p = *Parts_;
  Link& link = p.TheLink;
  p.Loop.ForgetPendingTalker();
  p.Loop.ClearReplies();
  p.Loop.DrainWake();
  p.Loop.SetMonitorEnabled(false);

  // Recreated: a clear does not bring them back to their start. The display
  // device's text to send stays; the text printer opens its file and job.
  link.RecreateDevice(DisplayPosition);
  link.RecreateDevice(PrinterPosition);
  // The console is the program's, made at the display device's first use.
  link.Console().FreeConsoleWindow();

  // Reset in place: a device clear brings back all but the generic part.
  for (std::size_t position : {TapePosition, ParallelPosition, InputPosition, OutputPosition})
    link.Device(position)->DeviceClear();
  // The serial device never opens its missing port; the controller and the
  // terminator have nothing but the generic part.
  for (std::size_t position : {InputPosition, OutputPosition})
    static_cast<XFileDevice*>(link.Device(position))->FileName.clear();  // chosen at first use
  // The thermal printer keeps everything in the state and the window.
  link.Helios.Status.Store(0);
  link.Helios.Line = HeliosLine{};
  link.Helios.AdvancePending = false;
  link.Helios.LineResetPending = false;
  p.HeliosWindow.Exists = false;
  p.HeliosWindow.Lines = 0;
  p.HeliosWindow.Paper.ClearPaper();

  for (std::size_t i = 0; i < 10; ++i) {
    XDevice& device = *link.Device(i + 1);
    DeviceProbe::SetAddress(device, p.Created[i].Address);
    DeviceProbe::SetStatus(device, p.Created[i].Status);
    DeviceProbe::SetListener(device, p.Created[i].Listener);
    DeviceProbe::SetTalker(device, p.Created[i].Talker);
  }
  // The file devices' clears asked for file names.
  p.Host.TakeAsked();
  p.Host.TakeMonitored();
  p.Host.ClearMessages();  // and the notices
  p.Host.TakeStatusNotes();
}

}  // namespace hpil::test
