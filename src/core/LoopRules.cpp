#include "core/LoopRules.h"

#include "core/DeviceUnit.h"
#include "core/LoopCore.h"

namespace hpil {
namespace {

constexpr bool IsIdentify(Frame frame) { return frame >= 0x600; }

// A streaming device that still talks is asked for its next frame once
// everything queued has gone out; true when one was asked.
bool AskIdleTalker(LoopCore& loop) {
  XDevice* talker = loop.IdlePendingTalker();
  if (talker == nullptr || !talker->Talker()) return false;
  talker->SendNext();
  return true;
}

// The loop's end: only queued answers go out, one per frame that comes in.
class LoopEndRules final : public LoopRules {
 public:
  LoopEndRules(LoopCore& loop, OfferFn offer) : Loop_(loop), Offer_(std::move(offer)) {}

  void FrameIn(Frame frame) override {
    // A data frame while replies wait or a device streams is our own frame
    // coming back around the loop: it only releases the next reply.
    if (!IsDataFrame(frame) || (Loop_.QueuedCount() == 0 && Loop_.PendingTalker() == nullptr)) {
      Offer_(frame);
    }
    AskIdleTalker(Loop_);
    Loop_.ArmIfPending();
  }

  std::optional<Frame> FrameOut() override { return Loop_.TakeArmedReply(); }

 private:
  LoopCore& Loop_;
  OfferFn Offer_;
};

// A stretch of cable: exactly one frame leaves for each frame that comes in.
class StretchRules final : public LoopRules {
 public:
  StretchRules(LoopCore& loop, OfferFn offer) : Loop_(loop), Offer_(std::move(offer)) {}

  void FrameIn(Frame frame) override {
    if (IsDataFrame(frame) && OurDataOut_) {
      // Our last data frame has come round: our listeners hear it, and the
      // talker's next frame leaves in its place.
      Offer_(frame);
    } else {
      // Anything else: what is left of our earlier answers is dropped, and
      // the frame leaves as the devices left it unless one answers it.
      OurDataOut_ = false;
      Loop_.ClearReplies();
      frame = Offer_(frame);
    }
    Owed_ = true;
    Passing_ = frame;
  }

  std::optional<Frame> FrameOut() override {
    if (!Owed_) return std::nullopt;
    std::optional<Frame> out = TakeReply();
    if (!out) {
      const XDevice* pending = Loop_.PendingTalker();
      if (AskIdleTalker(Loop_)) out = TakeReply();
      // A talker that waits for host data holds the frame.
      if (!out && pending != nullptr && pending->Talker()) return std::nullopt;
    }
    const bool ours = out.has_value();
    Frame leaving = ours ? *out : Passing_;
    Owed_ = false;
    OurDataOut_ = ours && IsDataFrame(leaving);
    if (IsDataFrame(leaving) || IsIdentify(leaving)) {
      if (Loop_.ServiceRequested()) {
        leaving |= frames::ServiceBit;
        // An identify frame is the controller's poll: the request has been seen.
        if (IsIdentify(leaving)) Loop_.ServiceRequestShown();
      }
    }
    return leaving;
  }

  bool Holding() const override { return Owed_; }

 private:
  std::optional<Frame> TakeReply() {
    Loop_.ArmIfPending();
    return Loop_.TakeArmedReply();
  }

  LoopCore& Loop_;
  OfferFn Offer_;
  bool Owed_ = false;        // a frame came in and nothing has left for it yet
  bool OurDataOut_ = false;  // the last frame that left was data of ours
  Frame Passing_ = 0;        // the frame as the devices left it
};

}  // namespace

std::unique_ptr<LoopRules> MakeLoopEndRules(LoopCore& loop, LoopRules::OfferFn offer) {
  return std::make_unique<LoopEndRules>(loop, std::move(offer));
}

std::unique_ptr<LoopRules> MakeStretchRules(LoopCore& loop, LoopRules::OfferFn offer) {
  return std::make_unique<StretchRules>(loop, std::move(offer));
}

}  // namespace hpil
