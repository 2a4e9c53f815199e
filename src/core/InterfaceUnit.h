// The loop driver: one thread that reads the interface port a byte per pass,
// offers each frame to the devices in loop order and writes one queued reply
// per incoming frame.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include "core/LoopCore.h"
#include "core/WireCodec.h"

namespace hpil {

class InterfaceLine;
class XDevice;

class XInterface {
 public:
  // The line may have no port (the interface port could not be opened): the
  // driver then runs but no frame passes.
  XInterface(LoopCore& loop, InterfaceLine& line, std::vector<XDevice*> devices,
             int idleMilliseconds);
  ~XInterface();  // ends the loop and joins
  XInterface(const XInterface&) = delete;
  XInterface& operator=(const XInterface&) = delete;

  void Start();
  // Asks the loop to end after its current pass without waiting.
  void RequestTerminate();
  // Asks the loop to end and joins the thread; safe to call twice. The window
  // thread first waits with Host::WaitProcessingEvents until !Running().
  void Terminate();
  bool Running() const { return Running_; }

  // One pass of the loop (public for tests that step the driver by hand).
  // Returns true when the pass did something.
  bool Pass();

  // Offers a frame to the devices in loop order (monitor first).
  void Offer(Frame frame);

 private:
  void Execute();
  void WaitWhileIdle();
  void WaitWhilePaused();

  LoopCore& Loop_;
  InterfaceLine& Line_;
  std::vector<XDevice*> Devices_;
  int IdleMilliseconds_;
  FrameDecoder Decoder_;
  std::thread Thread_;
  std::atomic<bool> Terminating_{false};
  std::atomic<bool> Running_{false};
};

}  // namespace hpil
