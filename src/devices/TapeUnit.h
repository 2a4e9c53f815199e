// The digital cassette drive: a medium of 256-byte records in an image file,
// two 256-byte buffers, and the device-dependent listener and talker commands
// that move records between them.
//
// The image is the user's data, so every record access is a positioned read
// or write of 256 bytes on the file itself (no cache), and whatever a frame
// wrote is flushed to the disk before the frame's handling returns.
//
// Threads: the loop thread runs HandleFrame and SendNext; the window thread
// may reopen the image at any time (OpenImage). One lock per drive serialises
// the two, so a reopen never lands in the middle of a frame.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "core/DeviceUnit.h"
#include "devices/TapeMedium.h"

namespace hpil {
namespace test {
struct TapeProbe;
}

class XTapeDevice : public XDevice {
 public:
  static constexpr int RecordSize = 256;
  static constexpr std::int64_t SmallMediumBytes = 131072;  // 512 records
  static constexpr int SmallLastRecord = 511;
  static constexpr int SmallRecordGroups = 2;
  static constexpr int LargeLastRecord = 2463;
  static constexpr int LargeRecordGroups = 10;

  // Status byte values.
  static constexpr std::uint8_t StatusOk = 0;
  static constexpr std::uint8_t StatusEndOfMedium = 17;
  static constexpr std::uint8_t StatusNoMedium = 20;
  static constexpr std::uint8_t StatusWriteFailed = 21;
  static constexpr std::uint8_t StatusSeekOutside = 28;

  // Listen modes: what incoming data bytes mean.
  enum : std::uint8_t { ListenIgnore = 0, ListenData = 1, ListenPointer = 2, ListenSeek = 3 };
  // Talk modes: what the next SDA starts.
  enum : std::uint8_t { TalkNothing = 0, TalkStream = 1, TalkPosition = 2 };
  // What an ETO and DDL 8 do with buffer 0 after a listener command.
  enum : std::uint8_t { WriteBackNone = 0, WriteBackAdvance = 1, WriteBackInPlace = 2 };

  // Device-dependent listener commands: DDL n, n below. Higher n end the
  // listen mode.
  enum ListenerCommandCode : unsigned {
    DdlWriteBuffer0 = 0,     // data bytes into buffer 0 from the byte pointer
    DdlWriteBuffer1 = 1,     // data bytes into buffer 1
    DdlWriteRecord = 2,      // data bytes into buffer 0 from its start
    DdlSetBytePointer = 3,   // the next data byte is the byte pointer
    DdlSeek = 4,             // the next two data bytes are the record number
    DdlFormat = 5,
    DdlUpdateRecord = 6,     // the current record into buffer 0, data bytes overwrite part of it
    DdlClearDrive = 7,
    DdlFlushBuffer0 = 8,     // buffer 0 to the current record
    DdlCopyBuffer = 9,       // buffer 0 into buffer 1
    DdlExchangeBuffers = 10,
  };
  // Device-dependent talker commands: DDT n, n below. Higher n end the
  // talk mode and any stream.
  enum TalkerCommandCode : unsigned {
    DdtReadBuffer0 = 0,     // SDA streams buffer 0, on through the records
    DdtReadBuffer1 = 1,     // SDA streams buffer 1 to its end
    DdtReadRecord = 2,      // the current record into buffer 0, streamed from its start
    DdtReportPosition = 3,  // SDA answers record high, record low, byte pointer
    DdtExchangeBuffers = 4,
  };

  // Opens the image at once; one that cannot be opened leaves a drive
  // without medium (and the message shown).
  XTapeDevice(LoopCore& loop, std::uint8_t address, const std::string& name,
              std::uint8_t accessoryID, const std::string& fileName);
  ~XTapeDevice() override;

  // (Re)opens the image named by FileName(): closes the old file, picks the
  // geometry from the new file's length and clears the drive. Safe from any
  // thread while the loop runs; meant for the window thread, since a failure
  // is shown there through Host::ShowMessage (after the lock has been let go).
  void OpenImage();
  // Stores another image name and opens it, as one step.
  void OpenImage(const std::string& fileName);

  // The image's name and descriptor (-1 without medium), read under the lock.
  std::string FileName() const;
  int FileHandle() const;

  // Runs read with the image under the drive's lock, so that it never sees a
  // transfer half done: read gets the open image (null without one) and the
  // number of blocks the drive formats on it. read only reads, and does not
  // call back into the drive.
  void ReadMedium(const std::function<void(const MediumReader* medium, std::int64_t mediumBlocks)>& read) const;
  // Why ChangeMedium refused.
  enum class ChangeRefusal { None, Busy, NoImage, ReadOnly };
  // How long after its last data frame or device-dependent command an
  // addressed drive counts as in the middle of a transfer.
  static constexpr std::chrono::seconds TransferQuiet{2};
  // Runs change on the open image, for writing, under the drive's lock and
  // so between two frames. Refused (Busy) while the calculator is in the
  // middle of a transfer with the drive: addressed as talker or listener,
  // with a data frame or device-dependent command to or from it within
  // TransferQuiet; a drive left addressed by an idle calculator is not busy.
  // A change that replaced the image whole has the drive reopen it. change
  // does not call back into the drive.
  ChangeRefusal ChangeMedium(const std::function<void(MediumWriter& medium, std::int64_t mediumBlocks)>& change);
  // The clock that times the transfers (tests set their own).
  using TransferClock = std::function<std::chrono::steady_clock::time_point()>;
  void SetTransferClock(TransferClock clock);
  // Differs after every change to the medium (a record written, an image
  // opened), also from the stamps of drives before a restart; a window that
  // shows the medium polls it to know when to look again.
  std::uint64_t ChangeStamp() const { return ChangeStamp_.load(std::memory_order_acquire); }

  void DeviceClear() override;
  void SendNext() override;
  bool HandleFrame(Frame& frame) override;

  // The record the drive stands on. Loop thread.
  int CurrentRecord() const { return RecordHigh * 256 + RecordLow; }

 private:
  friend struct test::TapeProbe;  // tests set and read the registers directly

  // Drive registers, the loop thread's (taken under Lock_ like the rest).
  std::array<std::uint8_t, 2 * RecordSize> Buffer{};  // buffer 0, then buffer 1
  std::int32_t LastRecord = SmallLastRecord;
  std::int32_t RecordGroups = SmallRecordGroups;
  std::uint8_t BytePointer = 0;
  std::uint8_t BufferSelect = 0;
  std::uint8_t RecordLow = 0;
  std::uint8_t RecordHigh = 0;
  std::uint8_t SeekPhase = 0;
  std::uint8_t ListenMode = ListenIgnore;
  std::uint8_t TalkMode = TalkNothing;
  std::uint8_t WriteBack = 0;

  // Everything below runs with Lock_ held (or before any other thread can
  // reach the drive).
  std::string OpenImageLocked();  // returns the message to show, or ""
  void CloseImage();
  void ClearDrive();
  void ResetStatus();
  void Report(std::uint8_t status);  // 17 or 28, unless a write failed
  void EndCommand();
  void ListenerCommand(unsigned n);
  void TalkerCommand(unsigned n);
  void TakeDataByte(std::uint8_t value, bool end);
  void TalkResponse();

  bool HandleFrameLocked(Frame& frame);

  void ReadRecord();
  // False when fewer than 256 bytes reached the file (Status is then 21).
  bool WriteRecord();
  void AdvanceRecord();
  void CopyBuffer();
  void ExchangeBuffers();
  void FormatMedium();
  // Forces the records written since the last flush onto the disk; a failure
  // sets Status 21. False on failure.
  bool FlushWrites();
  // True when the open image is no longer the file at FileName (deleted, or
  // another file put in its place): what is written there is lost. Says so
  // once for each opened image (through the notice shown after the frame).
  // Looked at once per frame, so a format does not ask for every record.
  bool ImageVanished();

  // Recursive: the inherited handler calls DeviceClear while HandleFrame holds it.
  mutable std::recursive_mutex Lock_;
  std::string FileName_;
  int FileHandle_ = -1;
  bool Unflushed_ = false;
  // Buffer 0 holds what was last written to or read from the medium, so an
  // ETO has nothing of its own to write.
  bool Buffer0Saved_ = false;
  bool VanishTold_ = false;
  bool VanishChecked_ = false;  // in the frame being handled
  bool Vanished_ = false;
  // A notice for the user, shown once the frame is handled and the lock let go.
  std::string Notice_;
  std::atomic<std::uint64_t> ChangeStamp_;
  void Changed();
  // When the calculator last moved data or gave a command to the drive.
  TransferClock Clock_ = [] { return std::chrono::steady_clock::now(); };
  std::chrono::steady_clock::time_point LastTransfer_{};
  bool Transferred_ = false;
  void NoteTransfer();
};

}  // namespace hpil
