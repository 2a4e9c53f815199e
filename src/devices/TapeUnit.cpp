#include "devices/TapeUnit.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/LoopCore.h"
#include "host/SystemReason.h"

namespace hpil {

using namespace frames;

namespace {

// Why an image could not be opened, as a sentence for the message.
std::string OpenFailureReason(int error) {
  switch (error) {
    case EWOULDBLOCK:
      return "Another program is using the image (another copy of this server, perhaps).";
    case EISDIR:
      return "It is a folder, not a tape image.";
    case EINVAL:
      return "It is not a regular file (a device or a pipe), so it cannot be a tape image.";
    default:
      return SystemReason(error) + ".";
  }
}

// One sequence for every drive, so that a stamp never repeats across restarts.
std::atomic<std::uint64_t> NextChangeStamp{1};

}  // namespace

void XTapeDevice::Changed() {
  ChangeStamp_.store(NextChangeStamp.fetch_add(1, std::memory_order_relaxed), std::memory_order_release);
}

void XTapeDevice::ReadMedium(
    const std::function<void(const MediumReader* medium, std::int64_t mediumBlocks)>& read) const {
  std::lock_guard<std::recursive_mutex> guard(Lock_);
  if (FileHandle_ < 0) {
    read(nullptr, LastRecord + 1);
    return;
  }
  const FileMedium medium(FileHandle_);
  read(&medium, LastRecord + 1);
}

void XTapeDevice::NoteTransfer() {
  LastTransfer_ = Clock_();
  Transferred_ = true;
}

void XTapeDevice::SetTransferClock(TransferClock clock) {
  std::lock_guard<std::recursive_mutex> guard(Lock_);
  Clock_ = std::move(clock);
}

XTapeDevice::ChangeRefusal XTapeDevice::ChangeMedium(
    const std::function<void(MediumWriter& medium, std::int64_t mediumBlocks)>& change) {
  std::string message;
  {
    std::lock_guard<std::recursive_mutex> guard(Lock_);
    if (FileHandle_ < 0) return ChangeRefusal::NoImage;
    if ((Listener() || Talker()) && Transferred_ && Clock_() - LastTransfer_ < TransferQuiet)
      return ChangeRefusal::Busy;
    if ((::fcntl(FileHandle_, F_GETFL) & O_ACCMODE) == O_RDONLY) return ChangeRefusal::ReadOnly;
    FileMediumWriter writer(FileHandle_, FileName_);
    change(writer, LastRecord + 1);
    if (writer.Replaced())
      message = OpenImageLocked();  // the image is a new file now
    else if (writer.Wrote())
      Changed();
  }
  if (!message.empty()) Loop.HostServices().ShowMessage(message);
  return ChangeRefusal::None;
}

XTapeDevice::XTapeDevice(LoopCore& loop, std::uint8_t address, const std::string& name,
                         std::uint8_t accessoryID, const std::string& fileName)
    : XDevice(loop, address, name, accessoryID), FileName_(fileName), ChangeStamp_(0) {
  OpenImage();
}

XTapeDevice::~XTapeDevice() {
  std::lock_guard<std::recursive_mutex> guard(Lock_);
  CloseImage();
}

void XTapeDevice::OpenImage() {
  std::string message;
  {
    std::lock_guard<std::recursive_mutex> guard(Lock_);
    message = OpenImageLocked();
  }
  // Shown without the lock: the message box may wait for the user, and the
  // loop must go on answering meanwhile.
  if (!message.empty()) Loop.HostServices().ShowMessage(message);
}

void XTapeDevice::OpenImage(const std::string& fileName) {
  std::string message;
  {
    std::lock_guard<std::recursive_mutex> guard(Lock_);
    FileName_ = fileName;
    message = OpenImageLocked();
  }
  if (!message.empty()) Loop.HostServices().ShowMessage(message);
}

std::string XTapeDevice::FileName() const {
  std::lock_guard<std::recursive_mutex> guard(Lock_);
  return FileName_;
}

int XTapeDevice::FileHandle() const {
  std::lock_guard<std::recursive_mutex> guard(Lock_);
  return FileHandle_;
}

std::string XTapeDevice::OpenImageLocked() {
  CloseImage();
  int error = 0;
  std::int64_t length = 0;
  int fd = OpenTapeImage(FileName_, O_RDWR, error, length);
  if (fd < 0) fd = OpenTapeImage(FileName_, O_RDONLY, error, length);
  FileHandle_ = fd;
  VanishTold_ = false;
  Changed();
  std::string message;
  if (fd < 0) {
    length = 0;
    message = "Cannot open file: " + FileName_ + "\n" + OpenFailureReason(error);
  }
  if (length > SmallMediumBytes) {
    LastRecord = LargeLastRecord;
    RecordGroups = LargeRecordGroups;
  } else {
    LastRecord = SmallLastRecord;
    RecordGroups = SmallRecordGroups;
  }
  ClearDrive();
  return message;
}

void XTapeDevice::CloseImage() {
  if (FileHandle_ < 0) return;
  FlushWrites();
  // The image's lock is let go of before the close: some filesystems release
  // a lock only some time after the close, and a reopen of the same image
  // (the window picking it again) would then find it held by "someone else".
  ::flock(FileHandle_, LOCK_UN);
  ::close(FileHandle_);
  FileHandle_ = -1;
  Unflushed_ = false;
}

void XTapeDevice::DeviceClear() {
  std::lock_guard<std::recursive_mutex> guard(Lock_);
  ClearDrive();
}

void XTapeDevice::ClearDrive() {
  BufferSelect = 0;
  ResetStatus();
  RecordLow = 0;
  RecordHigh = 0;
  BytePointer = 0;
  ListenMode = ListenIgnore;
  SeekPhase = 0;
  TalkMode = TalkNothing;
  WriteBack = WriteBackNone;
  Buffer.fill(0x00);
  Buffer0Saved_ = false;
  // Records are addressed by position, so there is no file position to rewind.
}

void XTapeDevice::ResetStatus() { SetStatus(FileHandle_ < 0 ? StatusNoMedium : StatusOk); }

void XTapeDevice::Report(std::uint8_t status) {
  // A failed write outranks the position reports: a record that did not reach
  // the medium must not read as a mere end of tape.
  if (Status() != StatusWriteFailed) SetStatus(status);
}

void XTapeDevice::EndCommand() {
  if (FileHandle_ < 0) SetStatus(StatusNoMedium);
}

// ---- record operations ------------------------------------------------------

void XTapeDevice::ReadRecord() {
  if (FileHandle_ < 0) return;
  const off_t offset = static_cast<off_t>(CurrentRecord()) * RecordSize;
  std::uint8_t* into = Buffer.data();  // every path that reads selects buffer 0
  // Beyond the end of the file the buffer keeps what it had.
  int done = 0;
  while (done < RecordSize) {
    const ssize_t got = ::pread(FileHandle_, into + done, RecordSize - done, offset + done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<int>(got);
  }
  Buffer0Saved_ = done == RecordSize;
}

bool XTapeDevice::ImageVanished() {
  if (VanishChecked_) return Vanished_;
  struct stat open {}, named {};
  const bool vanished = ::fstat(FileHandle_, &open) != 0 || open.st_nlink == 0 ||
                        ::stat(FileName_.c_str(), &named) != 0 || named.st_dev != open.st_dev ||
                        named.st_ino != open.st_ino;
  VanishChecked_ = true;
  Vanished_ = vanished;
  if (vanished && !VanishTold_) {
    VanishTold_ = true;
    Notice_ = "The tape image " + FileName_ +
              " was deleted or replaced while in use; records written to it now are lost.";
  }
  return vanished;
}

bool XTapeDevice::WriteRecord() {
  if (FileHandle_ < 0) return true;
  if (ImageVanished()) {
    SetStatus(StatusWriteFailed);
    return false;
  }
  const off_t offset = static_cast<off_t>(CurrentRecord()) * RecordSize;
  const std::uint8_t* from = Buffer.data();  // always buffer 0
  int done = 0;
  while (done < RecordSize) {
    const ssize_t put = ::pwrite(FileHandle_, from + done, RecordSize - done, offset + done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<int>(put);
  }
  if (done > 0) {
    Unflushed_ = true;
    Changed();
  }
  if (done < RecordSize) {
    SetStatus(StatusWriteFailed);
    return false;
  }
  Buffer0Saved_ = true;
  return true;
}

bool XTapeDevice::FlushWrites() {
  if (!Unflushed_ || FileHandle_ < 0) return true;
  Unflushed_ = false;
  int result;
  do {
    result = ::fdatasync(FileHandle_);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    SetStatus(StatusWriteFailed);
    Buffer0Saved_ = false;
    return false;
  }
  return true;
}

void XTapeDevice::AdvanceRecord() {
  ++RecordLow;
  if (RecordLow == 0) ++RecordHigh;
  if (RecordHigh >= RecordGroups) Report(StatusEndOfMedium);
}

void XTapeDevice::CopyBuffer() {
  BytePointer = 0;
  std::copy(Buffer.begin(), Buffer.begin() + RecordSize, Buffer.begin() + RecordSize);
}

void XTapeDevice::ExchangeBuffers() {
  BytePointer = 0;
  std::swap_ranges(Buffer.begin(), Buffer.begin() + RecordSize, Buffer.begin() + RecordSize);
  Buffer0Saved_ = false;
}

void XTapeDevice::FormatMedium() {
  BufferSelect = 0;
  std::fill(Buffer.begin(), Buffer.begin() + RecordSize, 0xFF);
  bool failed = false;
  int records = 0;
  for (int high = 0; high < RecordGroups && records <= LastRecord; ++high) {
    for (int low = 0; low < 256 && records <= LastRecord; ++low, ++records) {
      RecordHigh = static_cast<std::uint8_t>(high);
      RecordLow = static_cast<std::uint8_t>(low);
      if (!WriteRecord()) failed = true;
    }
  }
  if (!FlushWrites()) failed = true;
  ClearDrive();
  // A medium that did not take the format must not read as sound.
  if (failed && FileHandle_ >= 0) SetStatus(StatusWriteFailed);
}

// ---- commands ---------------------------------------------------------------

void XTapeDevice::ListenerCommand(unsigned n) {
  ResetStatus();
  switch (n) {
    case DdlWriteBuffer0:
      BufferSelect = 0;
      ListenMode = ListenData;
      WriteBack = WriteBackAdvance;
      break;
    case DdlWriteBuffer1:
      BufferSelect = 1;
      ListenMode = ListenData;
      WriteBack = WriteBackNone;
      break;
    case DdlWriteRecord:
      BufferSelect = 0;
      BytePointer = 0;
      ListenMode = ListenData;
      WriteBack = WriteBackAdvance;
      break;
    case DdlSetBytePointer:
      ListenMode = ListenPointer;
      break;
    case DdlSeek:
      ListenMode = ListenSeek;
      SeekPhase = 0;
      WriteBack = WriteBackNone;
      break;
    case DdlFormat:
      FormatMedium();
      break;
    case DdlUpdateRecord:
      BufferSelect = 0;
      ListenMode = ListenData;
      WriteBack = WriteBackInPlace;
      ReadRecord();
      break;
    case DdlClearDrive:
      ClearDrive();
      break;
    case DdlFlushBuffer0:
      WriteRecord();
      if (WriteBack == WriteBackAdvance) AdvanceRecord();
      break;
    case DdlCopyBuffer:
      CopyBuffer();
      break;
    case DdlExchangeBuffers:
      ExchangeBuffers();
      break;
    default:
      ListenMode = ListenIgnore;
      WriteBack = WriteBackNone;
      break;
  }
  EndCommand();
}

void XTapeDevice::TalkerCommand(unsigned n) {
  ResetStatus();
  switch (n) {
    case DdtReadBuffer0:
      BufferSelect = 0;
      TalkMode = TalkStream;
      WriteBack = WriteBackNone;
      break;
    case DdtReadBuffer1:
      BufferSelect = 1;
      TalkMode = TalkStream;
      break;
    case DdtReadRecord:
      BufferSelect = 0;
      TalkMode = TalkStream;
      WriteBack = WriteBackNone;
      BytePointer = 0;
      ReadRecord();
      AdvanceRecord();
      break;
    case DdtReportPosition:
      TalkMode = TalkPosition;
      break;
    case DdtExchangeBuffers:
      ExchangeBuffers();
      break;
    default:
      TalkMode = TalkNothing;
      Loop.ClearReplies();  // also ends a stream
      break;
  }
  EndCommand();
}

void XTapeDevice::TakeDataByte(std::uint8_t value, bool end) {
  switch (ListenMode) {
    case ListenData: {
      Buffer[(BufferSelect & 1) * RecordSize + BytePointer] = value;
      if ((BufferSelect & 1) == 0) Buffer0Saved_ = false;
      ++BytePointer;
      // Buffer 0 full, or the END of a record: the record goes to the medium.
      if ((BufferSelect == 0 && BytePointer == 0) || end) {
        WriteRecord();
        if (BytePointer == 0) AdvanceRecord();
      }
      break;
    }
    case ListenPointer:
      BytePointer = value;
      break;
    case ListenSeek:
      if (SeekPhase == 0) {
        RecordHigh = value;
        SeekPhase = 1;
      } else if (SeekPhase == 1) {
        RecordLow = value;
        SeekPhase = 2;
      }
      if (RecordHigh >= RecordGroups) Report(StatusSeekOutside);
      break;
    default:
      break;
  }
}

void XTapeDevice::TalkResponse() {
  Loop.ClearReplies();
  switch (TalkMode) {
    case TalkStream:
      Loop.SetPendingTalker(this);  // SendNext does the rest
      break;
    case TalkPosition:
      Loop.QueueReply(RecordHigh);
      Loop.QueueReply(RecordLow);
      Loop.QueueReply(BytePointer);
      Loop.QueueReply(ETO);
      TalkMode = TalkNothing;
      break;
    default:
      Loop.QueueReply(ETO);
      break;
  }
}

void XTapeDevice::SendNext() {
  std::lock_guard<std::recursive_mutex> guard(Lock_);
  NoteTransfer();
  Loop.QueueReply(Buffer[(BufferSelect & 1) * RecordSize + BytePointer]);
  ++BytePointer;
  if (BytePointer != 0) return;
  if (BufferSelect == 1) {
    // The stream ends here: as pending talker the drive would be asked again.
    Loop.QueueReply(ETO);
    Loop.SetPendingTalker(nullptr);
  } else {
    // Buffer 0 runs on into the next record without a pause.
    ReadRecord();
    AdvanceRecord();
  }
}

bool XTapeDevice::HandleFrame(Frame& frame) {
  bool passOn = false;
  std::string notice;
  {
    std::lock_guard<std::recursive_mutex> guard(Lock_);
    passOn = HandleFrameLocked(frame);
    notice = std::move(Notice_);
    Notice_.clear();
  }
  // A notice that waits for no one: the calculator may be in the middle
  // of a transfer, and the loop goes on answering (status 21 for the writes).
  if (!notice.empty()) Loop.HostServices().ShowNotice(notice);
  return passOn;
}

bool XTapeDevice::HandleFrameLocked(Frame& frame) {
  VanishChecked_ = false;
  const bool listener = Listener();
  const bool talker = Talker();
  if (frame == ETO && listener) {
    // A partly filled buffer reaches the medium; one that was just written
    // (a full record, the record number already moved on) or read is not
    // written again over the next record.
    if (WriteBack != WriteBackNone && !Buffer0Saved_) WriteRecord();
    ListenMode = ListenIgnore;
  } else if (frame == ETE && listener) {
    ListenMode = ListenIgnore;
    WriteBack = WriteBackNone;
  } else if (frame == SDA && talker) {
    TalkResponse();
    return false;
  } else if (FrameGroup(frame) == DDL && listener) {
    NoteTransfer();
    ListenerCommand(FrameParameter(frame));
  } else if (FrameGroup(frame) == DDT && talker) {
    NoteTransfer();
    TalkerCommand(FrameParameter(frame));
  } else if (IsDataFrame(frame) && listener) {
    NoteTransfer();
    TakeDataByte(DataByte(frame), (frame & EndBit) != 0);
  }
  // What this frame wrote is on the disk before the frame counts as handled.
  FlushWrites();
  return XDevice::HandleFrame(frame);
}

}  // namespace hpil
