// The loop driver: one thread that reads the interface port a byte per pass,
// offers each frame to the devices in loop order and writes one queued reply
// per incoming frame.
//
// Threads: Start, Join and Stop are the window thread's (or a test's); Pass
// and Offer run on the loop thread once started (a test may step Pass by hand
// on a driver it never started). Stopping goes through LoopCore::RequestStop.
#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core/LoopCore.h"
#include "core/LoopRules.h"

namespace hpil {

class LoopLine;
class XDevice;

class XInterface {
 public:
  // Where the driver sits on the loop: the loop's end (the serial link, the
  // controller on the other side) or a stretch of it (the virtual loop).
  enum class Place { LoopEnd, Stretch };

  // The line may have no port (the interface port could not be opened): the
  // driver then runs but no frame passes.
  XInterface(LoopCore& loop, LoopLine& line, std::vector<XDevice*> devices, int idleMilliseconds,
             Place place = Place::LoopEnd);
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
  // Started and joined since: the loop has ended for good. Window thread.
  bool Joined() const { return Started_ && !Thread_.joinable(); }
  // Requests a stop if the loop still runs, and joins: for a driver that no
  // window waits on (tests, the destructor). Safe to call twice.
  void Stop();

  // One pass of the loop (public for tests that step the driver by hand).
  // Returns true when the pass did something.
  bool Pass();

  // Offers a frame to the devices in loop order (monitor first); returns it
  // as the last device left it.
  Frame Offer(Frame frame);

 private:
  void Execute();
  void WaitWhileIdle();
  void WaitWhilePaused();

  LoopCore& Loop_;
  LoopLine& Line_;
  std::vector<XDevice*> Devices_;
  int IdleMilliseconds_;
  std::unique_ptr<LoopRules> Rules_;
  std::thread Thread_;
  std::atomic<bool> Running_{false};
  bool Started_ = false;  // window thread
};

}  // namespace hpil
