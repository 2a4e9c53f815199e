// A stand-in for the thermal printer window: records window calls and the
// lines handed over for printing (or only counts them), from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "printer/HeliosLine.h"
#include "printer/HeliosStatus.h"
#include "printer/HeliosWindowSeam.h"

namespace hpil::test {

struct PrintedLine {
  std::vector<std::uint8_t> Buffer;
  std::int32_t RoomLeft;
  std::int32_t FirstDataPosition;
  std::int32_t LastDataPosition;
  std::int32_t SplitPosition;
  std::uint16_t Status;  // the status word as the renderer saw it
};

class FakeHeliosWindow : public HeliosWindowSeam {
 public:
  // False: only count lines (for benchmarks).
  bool KeepLines = true;
  // Runs inside PrintLine, as the renderer would (it may change status bits).
  std::function<void(HeliosStatusWord&)> WhilePrinting;

  void ShowPrinterWindow() override {
    std::lock_guard<std::mutex> guard(Lock_);
    ++Shows_;
    Exists_ = true;
  }
  void ClosePrinterWindow() override {
    std::lock_guard<std::mutex> guard(Lock_);
    ++Closes_;
    Exists_ = false;
  }
  bool WindowExists() const override {
    std::lock_guard<std::mutex> guard(Lock_);
    return Exists_;
  }
  void PrintLine(const HeliosLine& line, HeliosStatusWord& status) override {
    {
      std::lock_guard<std::mutex> guard(Lock_);
      if (KeepLines) {
        Lines_.push_back({line.LineBuffer, line.RoomLeft, line.FirstDataPosition,
                          line.LastDataPosition, line.SplitPosition, status.Load()});
      }
      ++LineCount_;
    }
    if (WhilePrinting) WhilePrinting(status);
    Printed_.notify_all();
  }

  int Shows() const {
    std::lock_guard<std::mutex> guard(Lock_);
    return Shows_;
  }
  int Closes() const {
    std::lock_guard<std::mutex> guard(Lock_);
    return Closes_;
  }
  std::size_t LineCount() const {
    std::lock_guard<std::mutex> guard(Lock_);
    return LineCount_;
  }
  std::vector<PrintedLine> Lines() const {
    std::lock_guard<std::mutex> guard(Lock_);
    return Lines_;
  }
  // Waits until at least count lines were printed; false at the deadline.
  bool WaitForLines(std::size_t count, std::chrono::milliseconds wait = std::chrono::seconds(5)) {
    std::unique_lock<std::mutex> guard(Lock_);
    return Printed_.wait_for(guard, wait, [&] { return LineCount_ >= count; });
  }

 private:
  mutable std::mutex Lock_;
  std::condition_variable Printed_;
  bool Exists_ = false;
  int Shows_ = 0;
  int Closes_ = 0;
  std::size_t LineCount_ = 0;
  std::vector<PrintedLine> Lines_;
};

}  // namespace hpil::test
