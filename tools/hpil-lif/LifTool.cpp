/*
 * Runs one hpil-lif command against a tape image. RunLifTool splits the arguments into operands
 * and options, checking them against that command's row in the command table. Run then opens the
 * image through Image, read-write only for the commands that change it. It hands the work to the
 * LIF volume reader and writer. Every outcome comes back as an optional Failure: none means exit
 * status 0. LifToolUsage means the command's usage line is printed again, and LifToolFailed means
 * one line on err.
 */
#include "hpil-lif/LifTool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>

#include "devices/LifExport.h"
#include "devices/LifText.h"
#include "devices/LifVolume.h"
#include "devices/LifWriter.h"
#include "devices/TapeMedium.h"
#include "host/WholeFile.h"

#ifndef HPIL_VERSION
// Used only by --version when the build supplies no version.
#define HPIL_VERSION "0"
#endif

namespace hpil {

namespace {

// One row of the command table. MinArgs and MaxArgs count the operands, IMAGE included. An option
// that is not in Options is refused as a usage error.
struct Command {
  const char* Name;
  const char* Usage;  // the arguments
  const char* Help;   // what it does
  int MinArgs, MaxArgs;  // besides the options
  std::vector<std::string> Options;
};

// Built once, on the first call; help lists the commands in this order. The 1 << 20 limit on
// import places no practical cap on the number of files.
const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"dir", "IMAGE", "List the files on the tape (name, type, size, date) and the free space.", 1, 1, {}},
      {"import", "IMAGE FILE... [--replace]",
       "Put one-file LIF files on the tape; --replace replaces a file of the same name.", 2, 1 << 20, {"--replace"}},
      {"export", "IMAGE NAME [OUT]", "Save file NAME as a one-file LIF (OUT, by default NAME.LIF).", 2, 3, {}},
      {"purge", "IMAGE NAME", "Purge file NAME, as the calculators do.", 2, 2, {}},
      {"rename", "IMAGE OLD NEW",
       "Rename a file; a name has 1 to 10 characters, A to Z first, then A to Z, 0 to 9 or _.", 3, 3, {}},
      {"pack", "IMAGE", "Move the files together so that the free space is one piece at the end.", 1, 1, {}},
      {"init", "IMAGE LABEL [--medium cassette|disk] [--force]",
       "Make IMAGE an empty LIF volume named LABEL (1 to 6 characters): a cassette of 512 blocks or the larger "
       "medium of 2464 (by default the size the image has). A volume that holds files is kept unless --force.",
       2, 2, {"--medium", "--force"}},
      {"text", "IMAGE NAME [OUT]", "Write text file NAME as plain text to OUT (by default the standard output).", 2,
       3, {}},
      {"import-text", "IMAGE FILE NAME [--replace]", "Put plain text FILE on the tape as the LIF text file NAME.", 3,
       3, {"--replace"}},
  };
  return commands;
}

// Exact, case-sensitive match; a null result becomes "unknown command" in RunLifTool.
const Command* FindCommand(const std::string& name) {
  for (const Command& c : Commands())
    if (name == c.Name) return &c;
  return nullptr;
}

void PrintHelp(std::ostream& out) {
  out << "Usage: hpil-lif COMMAND IMAGE [ARGUMENTS]\n"
         "Reads and changes the LIF volume on a tape image of the HP-IL server's cassette drive.\n"
         "An image that a running server has mounted is refused: change it from the tape's Contents window.\n\n"
         "Commands:\n";
  for (const Command& c : Commands()) out << "  " << c.Name << " " << c.Usage << "\n      " << c.Help << "\n";
  out << "\n'hpil-lif COMMAND --help' describes one command. Exit status: 0 done, 1 refused or failed, 2 usage.\n";
}

// The tool's work, with the reason of a failure.
struct Failure {
  // Either LifToolFailed or LifToolUsage; RunLifTool returns it as the exit status.
  int Code;
  std::string Reason;
};

// The image opened and locked as the drive does.
class Image {
 public:
  // Closing here means each early return in Run gives up the image.
  ~Image() {
    if (Fd_ >= 0) ::close(Fd_);
  }
  // Must be called before any other member, since they all use Fd_. EWOULDBLOCK from OpenTapeImage
  // means another holder has the image, and it gets its own message. Any other error is reported
  // with strerror.
  std::optional<Failure> Open(const std::string& path, bool write) {
    Path_ = path;
    int error = 0;
    std::int64_t length = 0;
    Fd_ = OpenTapeImage(path, write ? O_RDWR : O_RDONLY, error, length);
    if (Fd_ >= 0) return std::nullopt;
    if (error == EWOULDBLOCK)
      return Failure{LifToolFailed, path + " is in use by a running HP-IL server (or another program); "
                                           "change it from the tape's Contents window there"};
    return Failure{LifToolFailed, "cannot open " + path + (write ? " for writing" : "") + ": " + std::strerror(error)};
  }
  // Path_ goes to the writer along with the descriptor.
  FileMediumWriter Writer() const { return FileMediumWriter(Fd_, Path_); }
  // path names this image (or does not exist yet: false).
  bool IsAt(const std::string& path) const {
    // Compares device and inode, so the image is recognised even under another name or through a
    // link. If path cannot be stat-ed, the answer is false.
    struct stat mine {}, there {};
    return ::fstat(Fd_, &mine) == 0 && ::stat(path.c_str(), &there) == 0 && mine.st_dev == there.st_dev &&
           mine.st_ino == there.st_ino;
  }
  // Derived from the file's current length on each call, so it reflects the image as it is now.
  std::int64_t Blocks() const { return MediumBlocksFor(FileMedium(Fd_).Length()); }
  // Re-reads the volume on each call; nothing is cached between commands.
  LifVolume Volume() const { return ReadLifVolume(FileMedium(Fd_), Blocks()); }
  const FileMedium Reader() const { return FileMedium(Fd_); }

 private:
  int Fd_ = -1;
  std::string Path_;
};

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

std::optional<Failure> ReadFile(const std::string& path, std::string& bytes) {
  int error = 0;
  if (ReadWholeFile(path, bytes, error)) return std::nullopt;
  return Failure{LifToolFailed, "cannot read " + path + ": " + std::strerror(error)};
}

// A change through the writer: its note to out, warnings to err.
std::optional<Failure> Report(const LifResult& done, const MediumWriter& medium, std::ostream& out,
                              std::ostream& err) {
  // Warnings are printed even when the change failed; the note is printed only on success.
  const LifResult result = WithWriteReason(done, medium);
  for (const std::string& w : result.Warnings) err << "hpil-lif: warning: " << w << "\n";
  if (!result.Done()) return Failure{LifToolFailed, result.Error};
  if (!result.Note.empty()) out << result.Note << "\n";
  return std::nullopt;
}

std::optional<Failure> Dir(const Image& image, std::ostream& out) {
  const LifVolume v = image.Volume();
  // An image judged NotLif that still yields entries is listed anyway; only one with no entries at
  // all is refused.
  if (v.Verdict == LifVerdict::NotLif && v.Entries.empty()) return Failure{LifToolFailed, "the image is " + v.Summary()};
  out << "Volume " << (v.Label.empty() ? std::string("(no label)") : v.Label) << ": " << v.Summary() << "\n";
  for (const std::string& note : v.Notes) out << "Note: " << note << "\n";
  // An empty medium has no directory to list, so only its size is shown.
  if (v.Verdict == LifVerdict::EmptyMedium) {
    out << v.TotalBlocks << " blocks on the medium\n";
    return std::nullopt;
  }
  // snprintf truncates any line longer than 159 characters rather than writing past the buffer.
  char line[160];
  std::snprintf(line, sizeof line, "%-10s  %-28s %9s  %s\n", "NAME", "TYPE", "BYTES", "DATE");
  out << line;
  for (const LifEntry& e : v.Entries) {
    std::snprintf(line, sizeof line, "%-10s  %-28s %9lld  %s%s\n", e.Name.c_str(), LifTypeText(e.Type).c_str(),
                  static_cast<long long>(e.Bytes()), LifDateText(e.Date).c_str(), e.PastEnd ? "  (past the end)" : "");
    out << line;
  }
  // Eight entries per directory block, capped at MaxSlots: 2 directory blocks give 16 slots.
  const std::int64_t slots = std::min<std::int64_t>(std::int64_t{v.DirectoryBlocks} * 8, LifVolume::MaxSlots);
  out << "Free: " << v.FreeBlocks << " blocks (" << v.FreeBlocks * LifVolume::BlockSize << " bytes), "
      << v.FreeEntries << " of " << slots << " directory entries";
  if (v.PurgedBlocks > 0) out << "; " << v.PurgedBlocks << " blocks in purged files";
  out << "\n";
  return std::nullopt;
}

// Fills volume even when it fails; entry is set only when the name is found.
std::optional<Failure> FileOf(const Image& image, const std::string& name, LifVolume& volume, LifEntry& entry) {
  volume = image.Volume();
  if (volume.Verdict != LifVerdict::LifVolume) return Failure{LifToolFailed, "the image is " + volume.Summary()};
  const auto found = FindLifFile(volume, name);
  if (!found) return Failure{LifToolFailed, "no file named " + Quoted(name) + " on the tape"};
  entry = *found;
  return std::nullopt;
}

// args[0] is always present, because every command has a MinArgs of at least 1 and RunLifTool
// checks it.
std::optional<Failure> Run(const Command& command, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& options, std::ostream& out, std::ostream& err) {
  const std::string name = command.Name;
  const std::string& path = args[0];
  const bool replace = options.count("--replace") > 0;
  Image image;

  if (name == "init") {
    LifMediumKind kind = LifMediumKind::Cassette;
    const auto medium = options.find("--medium");
    // The arguments first: a refused command leaves no new file behind.
    if (medium != options.end() && medium->second != "disk" && medium->second != "cassette")
      return Failure{LifToolUsage, "--medium is cassette or disk, not " + Quoted(medium->second)};
    if (const std::string bad = CheckLifLabel(args[1]); !bad.empty()) return Failure{LifToolFailed, bad};
    // A blank tape is created only when nothing exists at path; an existing file keeps its size.
    if (::access(path.c_str(), F_OK) != 0) {
      const std::string failure = CreateBlankTape(path);
      if (!failure.empty()) return Failure{LifToolFailed, failure};
    }
    if (auto f = image.Open(path, true)) return f;
    // Without --medium, the kind follows the image's length; "--medium cassette" keeps the
    // Cassette default.
    if (medium == options.end())
      kind = MediumKindFor(image.Reader().Length());
    else if (medium->second == "disk")
      kind = LifMediumKind::Disk;
    const LifVolume old = image.Volume();
    // Only a LIF volume that holds files needs --force; an empty volume or non-LIF content is
    // overwritten without asking.
    if (old.Verdict == LifVerdict::LifVolume && !old.Entries.empty() && options.count("--force") == 0)
      return Failure{LifToolFailed, path + " holds a LIF volume with " + std::to_string(old.Entries.size()) +
                                        (old.Entries.size() == 1 ? " file" : " files") +
                                        "; add --force to initialise it all the same"};
    FileMediumWriter writer = image.Writer();
    return Report(InitLifVolume(writer, kind, args[1], LifDateNow()), writer, out, err);
  }

  // Only these commands open the image for writing; dir, export and text open it read-only.
  const bool changes = name == "import" || name == "purge" || name == "rename" || name == "pack" || name == "import-text";
  if (auto f = image.Open(path, changes)) return f;
  FileMediumWriter writer = image.Writer();

  if (name == "dir") return Dir(image, out);
  if (name == "purge") return Report(PurgeLifFile(writer, image.Blocks(), args[1]), writer, out, err);
  if (name == "rename") return Report(RenameLifFile(writer, image.Blocks(), args[1], args[2]), writer, out, err);
  if (name == "pack") return Report(PackLifVolume(writer, image.Blocks()), writer, out, err);
  if (name == "import") {
    // Files are imported in argument order. The first failure stops the loop, and the files before
    // it stay on the tape.
    for (std::size_t i = 1; i < args.size(); ++i) {
      std::string bytes, reason;
      if (auto f = ReadFile(args[i], bytes)) return f;
      const auto file = ParseOneFileLif(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), reason);
      if (!file) return Failure{LifToolFailed, "cannot import " + args[i] + ": " + reason};
      if (auto f = Report(ImportLifFile(writer, image.Blocks(), *file, replace), writer, out, err)) {
        f->Reason = "cannot import " + args[i] + ": " + f->Reason;
        return f;
      }
    }
    return std::nullopt;
  }
  if (name == "import-text") {
    std::string bytes, reason;
    if (auto f = ReadFile(args[1], bytes)) return f;
    // The LIF name comes from the third operand, and the file is stamped with the current date.
    const auto file = PlainToLifText(bytes, args[2], LifDateNow(), reason);
    if (!file) return Failure{LifToolFailed, "cannot import " + args[1] + ": " + reason};
    return Report(ImportLifFile(writer, image.Blocks(), *file, replace), writer, out, err);
  }

  // Only export and text remain, and both need an existing file.
  LifVolume volume;
  LifEntry entry;
  if (auto f = FileOf(image, args[1], volume, entry)) return f;
  if (name == "export") {
    const auto bytes = ExportLifFile(image.Reader(), entry, volume.Label);
    if (!bytes) return Failure{LifToolFailed, Quoted(entry.Name) + " runs past the end of the image"};
    // The default name comes from the volume: only a valid LIF name makes one.
    if (args.size() < 3 && !CheckLifName(entry.Name).empty())
      return Failure{LifToolFailed, Quoted(entry.Name) + " is no valid file name here; name the output file"};
    const std::string target = args.size() > 2 ? args[2] : entry.Name + ".LIF";
    // Keeps the export from overwriting the very image it was read from.
    if (image.IsAt(target)) return Failure{LifToolFailed, target + " is the tape image itself; name another output file"};
    const std::string failure = SaveFileSafely(target, *bytes);
    if (!failure.empty()) return Failure{LifToolFailed, failure};
    return std::nullopt;
  }
  // text
  std::string reason, warning;
  const auto text = LifTextToPlain(image.Reader(), entry, reason, &warning);
  if (!text) return Failure{LifToolFailed, reason};
  // A warning does not stop the conversion; the text is still written.
  if (!warning.empty()) err << "hpil-lif: warning: " << warning << "\n";
  if (args.size() < 3) {
    out << *text;
    return std::nullopt;
  }
  if (image.IsAt(args[2])) return Failure{LifToolFailed, args[2] + " is the tape image itself; name another output file"};
  const std::string failure = SaveFileSafely(args[2], std::vector<std::uint8_t>(text->begin(), text->end()));
  if (!failure.empty()) return Failure{LifToolFailed, failure};
  return std::nullopt;
}

// Always returns LifToolUsage, the status for a bad command line.
int Usage(std::ostream& err, const std::string& reason, const Command* command) {
  err << "hpil-lif: " << reason << "\n";
  if (command != nullptr)
    err << "Usage: hpil-lif " << command->Name << " " << command->Usage << "\n";
  else
    err << "Try 'hpil-lif --help'.\n";
  return LifToolUsage;
}

}  // namespace

int RunLifTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return Usage(err, "no command given", nullptr);
  // Help and version are recognised only in first place; after a command, --help describes that
  // command instead.
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    PrintHelp(out);
    return LifToolDone;
  }
  if (args[0] == "--version") {
    out << "hpil-lif " << HPIL_VERSION << "\n";
    return LifToolDone;
  }
  const Command* command = FindCommand(args[0]);
  if (command == nullptr) return Usage(err, "unknown command " + Quoted(args[0]), nullptr);

  std::vector<std::string> operands;
  std::map<std::string, std::string> options;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The command's help is given even if later arguments are wrong; an unknown option before it
    // has already ended the run.
    if (a == "--help" || a == "-h") {
      out << "Usage: hpil-lif " << command->Name << " " << command->Usage << "\n" << command->Help << "\n";
      return LifToolDone;
    }
    // A lone "-" counts as an operand. "--medium disk" and "--medium=disk" both give the value
    // "disk". Run only checks whether --replace and --force are present, so a value given with
    // them is ignored.
    if (a.size() > 1 && a[0] == '-') {
      std::string option = a, value;
      if (const auto eq = a.find('='); eq != std::string::npos) {
        option = a.substr(0, eq);
        value = a.substr(eq + 1);
      }
      if (std::find(command->Options.begin(), command->Options.end(), option) == command->Options.end())
        return Usage(err, "unknown option " + Quoted(option) + " for " + command->Name, command);
      if (option == "--medium" && value.empty()) {
        if (i + 1 >= args.size()) return Usage(err, "--medium needs cassette or disk", command);
        value = args[++i];
      }
      // A repeated option keeps its last value.
      options[option] = value;
      continue;
    }
    operands.push_back(a);
  }
  // Operand counts are checked before anything is opened or created.
  if (static_cast<int>(operands.size()) < command->MinArgs || static_cast<int>(operands.size()) > command->MaxArgs)
    return Usage(err, std::string(operands.size() < static_cast<std::size_t>(command->MinArgs) ? "too few" : "too many") +
                          " arguments for " + command->Name,
                 command);

  const std::optional<Failure> failure = Run(*command, operands, options, out, err);
  if (!failure) return LifToolDone;
  // Of Run's failures, only a bad --medium value carries LifToolUsage, so only it prints the usage
  // line again.
  if (failure->Code == LifToolUsage) return Usage(err, failure->Reason, command);
  err << "hpil-lif: " << failure->Reason << "\n";
  return failure->Code;
}

}  // namespace hpil
