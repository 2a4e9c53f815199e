// The whole device roster behind the real loop driver, over an interface
// port in memory, with the recording host (no window). The input is what the
// controller sends on the line; like the emulator, the fake controller sends
// every data frame of an answer back around the loop. Data files live in a
// scratch folder and start alike for every input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "core/InterfaceLine.h"
#include "core/InterfaceUnit.h"
#include "link/LinkUnit.h"
#include "core/LoopCore.h"
#include "core/SettingsFile.h"
#include "core/WireCodec.h"
#include "host/ScreenBuffer.h"
#include "support/FakeSerialPort.h"
#include "support/PaperHeliosWindow.h"
#include "support/RecordingHost.h"

using namespace hpil;

namespace {

// Frames echoed per input: a stream of buffer 0 runs on through the tape
// until the controller stops it, so the echo stops after this many.
constexpr int EchoBudget = 600;

void WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
}

std::string TapeImage() {
  std::string image(4 * 256, '\0');
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7 + i / 256);
  return image;
}

struct Fixture {
  fuzz::ScratchDir Folder;
  test::RecordingHost Host;
  LoopCore Loop{&Host};
  SettingsFile Settings{Folder.File("hpil-server.ini")};
  test::PaperHeliosWindow HeliosWindow{1};
  ScreenBuffer Screen;
  Link TheLink{Loop, Settings, Folder.Path(), "hpil-server"};
  const std::string Image = TapeImage();

  Fixture() {
    // Host ports that are files in the scratch folder (or missing), never
    // the machine's own devices.
    WriteFile(Settings.Path(), "[ParallelDevice]\nPort=" + Folder.File("LPT.OUT") +
                                   "\n[SerialDevice]\nPort=" + Folder.File("no-such-port") + "\n");
    TheLink.Services.HeliosWindow = &HeliosWindow;
    TheLink.Services.Console = &Screen;
    TheLink.ReadSettings();
  }

  void ResetFiles() {
    WriteFile(Folder.File("TAPE.LIF"), Image);
    WriteFile(Folder.File("INPUT.DAT"), "INPUT\r\nDATA\x1A");
    for (const char* name : {"OUTPUT.DAT", "PRINTER.TXT", "LPT.OUT"})
      ::unlink(Folder.File(name).c_str());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture fixture;
  Fixture& f = fixture;
  f.ResetFiles();
  f.Host.ClearMessages();
  f.Host.TakeMonitored();
  f.TheLink.CreateRoster();
  {
    auto owned = std::make_unique<test::FakeSerialPort>();
    test::FakeSerialPort& port = *owned;
    // The line never reopens anything: the fake port never hangs up.
    InterfaceLine line(f.Loop, "PTY", LineSettings{}, [](const std::string&) { return nullptr; });
    line.Adopt(std::move(owned));
    XInterface driver(f.Loop, line, f.TheLink.Devices(), 0);
    f.Loop.SetMonitorEnabled(size > 0 && (data[0] & 1) != 0);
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
        FUZZ_CHECK(*frame <= 0x7FF);
        if (IsDataFrame(*frame) && echoes-- > 0) {
          const WireBytes wire = EncodeFrame(*frame);
          port.Incoming.insert(port.Incoming.end(), wire.Bytes, wire.Bytes + wire.Count);
        }
      }
      FUZZ_CHECK(f.Loop.QueuedCount() <= LoopCore::QueueCapacity);
    }
  }
  f.TheLink.FreeRoster();
  f.Loop.ClearReplies();
  f.Loop.DrainWake();
  f.Loop.SetMonitorEnabled(false);
  return 0;
}
