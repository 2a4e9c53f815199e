// A stand-in for the calculator emulator on the other side of a
// pseudo-terminal: sends frames in the wire encoding and sends every data
// frame of an answer back around the loop, as the real controller does.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Frame.h"

namespace hpil::test {

class TestController {
 public:
  // Opens the emulator's side of the line (a pseudo-terminal slave path).
  explicit TestController(const std::string& path);
  ~TestController();
  TestController(const TestController&) = delete;
  TestController& operator=(const TestController&) = delete;

  bool IsOpen() const { return Fd_ >= 0; }
  // Bytes sent that the server has not read yet; bytes the server sent that
  // wait for this side to read them.
  int Unread() const;
  int Waiting() const;

  void Send(Frame frame);
  void SendBytes(const std::vector<std::uint8_t>& bytes);

  // Next frame from the server, or nullopt when none comes before the deadline.
  std::optional<Frame> Receive(std::chrono::milliseconds wait = std::chrono::seconds(5));
  std::optional<std::uint8_t> ReceiveByte(std::chrono::milliseconds wait = std::chrono::seconds(5));

  // Sends a frame and collects the answer: every data frame received is sent
  // back (releasing the next one) until a frame that is not data arrives,
  // which ends the answer and is included. Empty when nothing came in time.
  std::vector<Frame> Transact(Frame frame, std::chrono::milliseconds wait = std::chrono::seconds(5));

  // Sends a frame that must not be answered, then proves the silence with a
  // probe: UNT, SAI to the terminator must come back as 0x0FF ETO first.
  // Returns false if anything else arrived first. (Leaves no device talking.)
  bool SendExpectingSilence(Frame frame);

  // Sends the frame back as the controller does with a received data frame.
  void Echo(Frame frame) { Send(frame); }

 private:
  int Fd_ = -1;
  std::vector<std::uint8_t> Pending_;
};

// Frames of a text answer: each character as a data frame, then the end frame.
std::vector<Frame> TextFrames(const std::string& text, std::optional<Frame> end = std::nullopt);

}  // namespace hpil::test
