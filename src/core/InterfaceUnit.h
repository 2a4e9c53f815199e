// The loop driver: one thread that reads the interface port a byte per pass,
// offers each frame to the devices in loop order and writes one queued reply
// per incoming frame.
//
// Threads: Start, Join and Stop are the window thread's (or a test's); Pass
// and Offer run on the loop thread once started (a test may step Pass by hand
// on a driver it never started). Stopping goes through LoopCore::RequestStop.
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
  ~XInterface();  // Stop()
  XInterface(const XInterface&) = delete;
  XInterface& operator=(const XInterface&) = delete;

  void Start();
  // False once the loop has left after a stop request (LoopCore::RequestStop).
  bool Running() const { return Running_; }
  // Joins a loop that has left (or is leaving) after a stop request; the
  // window thread first waits with Host::WaitProcessingEvents until
  // !Running(), since the loop may be waiting for the window.
  void Join();
  // Requests a stop if the loop still runs, and joins: for a driver that no
  // window waits on (tests, the destructor). Safe to call twice.
  void Stop();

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
  std::atomic<bool> Running_{false};
};

}  // namespace hpil
