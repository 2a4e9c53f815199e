// hpil-lif: what each command does to an image, its exit codes and its
// messages, and the lock it shares with the cassette drive.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <sstream>

#include "devices/LifVolume.h"
#include "devices/TapeMedium.h"
#include "hpil-lif/LifTool.h"
#include "support/LifImage.h"
#include "support/LinkHarness.h"

namespace hpil {
namespace {

using test::LifImage;

// Runs the hpil-lif command handler, RunLifTool, in-process and checks its exit codes, its output
// and error text, and the image it leaves behind. Run captures both streams into Out and Err after
// each call, so every expectation reads the latest run only. WriteTape builds a 512-block image
// with two files in a scratch folder, and Volume parses that file again through ReadLifVolume for
// checks on the directory. The last test holds the image open through OpenTapeImage and expects
// each command to be refused until the descriptor is closed.
class LifTool : public ::testing::Test {
 protected:
  test::ScratchFolder Folder;
  std::string Out, Err;

  // Fresh streams on every call, so Out and Err never carry text from an earlier run.
  int Run(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int code = RunLifTool(args, out, err);
    Out = out.str();
    Err = err.str();
    return code;
  }
  std::string Image() const { return Folder.File("TAPE.LIF"); }
  // Reads the image from disk and sizes the medium from the file's length with MediumBlocksFor.
  LifVolume Volume() const {
    const std::string bytes = Folder.Read("TAPE.LIF");
    return ReadLifVolume(MemoryMedium(std::vector<std::uint8_t>(bytes.begin(), bytes.end())),
                         MediumBlocksFor(static_cast<std::int64_t>(bytes.size())));
  }
  // PROG1 sits at block 4 for 2 blocks and REGS at block 6 for 3 blocks, with the end mark in
  // entry 2; the six bytes after each entry give the dates that dir prints, 2024-05-17 14:03 and
  // 1986-12-31 23:59.
  void WriteTape() {
    LifImage image(512);
    image.Label("TAPE01", 2, 2, 2, 1, 256)
        .Entry(0, "PROG1", 0xE080, 4, 2, {0x24, 0x05, 0x17, 0x14, 0x03, 0x00})
        .Entry(1, "REGS", 0xE0D0, 6, 3, {0x86, 0x12, 0x31, 0x23, 0x59, 0x00})
        .EndMark(2)
        .Data(4, 2, 0x10)
        .Data(6, 3, 0x80);
    Folder.Write("TAPE.LIF", image.Text());
  }
};

// Every usage error exits with LifToolUsage, writes nothing to Out and puts two lines on Err: the
// fault, then either the help hint or that command's usage.
TEST_F(LifTool, UsageErrorsExitWith2) {
  const struct {
    std::vector<std::string> Args;
    const char* Err;
  } cases[] = {
      {{}, "hpil-lif: no command given\nTry 'hpil-lif --help'.\n"},
      {{"list", "X"}, "hpil-lif: unknown command \"list\"\nTry 'hpil-lif --help'.\n"},
      {{"dir"}, "hpil-lif: too few arguments for dir\nUsage: hpil-lif dir IMAGE\n"},
      {{"purge", "A", "B", "C"}, "hpil-lif: too many arguments for purge\nUsage: hpil-lif purge IMAGE NAME\n"},
      {{"pack", "A", "--replace"}, "hpil-lif: unknown option \"--replace\" for pack\nUsage: hpil-lif pack IMAGE\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.Args), LifToolUsage);
    EXPECT_EQ(Err, c.Err);
    EXPECT_EQ(Out, "");
  }
  // A bad --medium value is a usage error as well; only a part of its message is checked.
  EXPECT_EQ(Run({"init", Image(), "LBL", "--medium", "floppy"}), LifToolUsage);
  EXPECT_NE(Err.find("--medium is cassette or disk"), std::string::npos) << Err;
}

// The general help lists each command as "  NAME IMAGE", and each command's own --help starts with
// its usage line.
TEST_F(LifTool, HelpForAllAndForEachCommand) {
  EXPECT_EQ(Run({"--help"}), LifToolDone);
  for (const char* command : {"dir", "import", "export", "purge", "rename", "pack", "init", "text", "import-text"}) {
    EXPECT_NE(Out.find(std::string("  ") + command + " IMAGE"), std::string::npos) << command;
    EXPECT_EQ(Run({command, "--help"}), LifToolDone);
    // rfind from position 0 returns 0 only when Out begins with the usage line.
    EXPECT_EQ(Out.rfind(std::string("Usage: hpil-lif ") + command + " IMAGE", 0), 0u) << Out;
    // Puts the general help back in Out, because the next pass searches it for the next command's
    // line.
    Run({"--help"});
  }
  EXPECT_EQ(Run({"--version"}), LifToolDone);
  EXPECT_EQ(Out.rfind("hpil-lif ", 0), 0u);
}

TEST_F(LifTool, DirListsLikeTheCatalogue) {
  WriteTape();
  ASSERT_EQ(Run({"dir", Image()}), LifToolDone) << Err;
  // Free space: REGS ends at block 8, so blocks 0 to 8 are in use and 512 - 9 = 503 are free, 503
  // × 256 = 128768 bytes; two directory blocks of eight entries each give 16, of which 2 are used.
  EXPECT_EQ(Out,
            "Volume TAPE01: LIF volume\n"
            "NAME        TYPE                             BYTES  DATE\n"
            "PROG1       E080 HP-41 program                 512  2024-05-17 14:03\n"
            "REGS        E0D0 HP-41 data                    768  1986-12-31 23:59\n"
            "Free: 503 blocks (128768 bytes), 14 of 16 directory entries\n");
  Folder.Write("NOTES.TXT", "hello\n");
  // A readable file that is no volume fails with LifToolFailed and the reader's guess at what it
  // is.
  EXPECT_EQ(Run({"dir", Folder.File("NOTES.TXT")}), LifToolFailed);
  EXPECT_EQ(Err, "hpil-lif: the image is not a LIF volume: it looks like a text file\n");
  EXPECT_EQ(Run({"dir", Folder.File("MISSING.LIF")}), LifToolFailed);
  EXPECT_EQ(Err, "hpil-lif: cannot open " + Folder.File("MISSING.LIF") + ": No such file or directory\n");
}

// After the rename, import appends REGS after the last used block, at 9 (6 + 3); --replace then
// writes a new copy at 12 rather than over the old one. pack later moves the remaining REGS down
// to block 6, leaving no purged entries.
TEST_F(LifTool, ExportImportPurgeRenamePack) {
  WriteTape();
  const std::string out = Folder.File("REGS.LIF");
  ASSERT_EQ(Run({"export", Image(), "REGS", out}), LifToolDone) << Err;
  EXPECT_EQ(Run({"import", Image(), out}), LifToolFailed);
  EXPECT_EQ(Err, "hpil-lif: cannot import " + out + ": a file named \"REGS\" is already on the tape\n");
  ASSERT_EQ(Run({"rename", Image(), "REGS", "OLDREGS"}), LifToolDone) << Err;
  EXPECT_EQ(Out, "renamed \"REGS\" to \"OLDREGS\"\n");
  ASSERT_EQ(Run({"import", Image(), out}), LifToolDone) << Err;
  EXPECT_EQ(Out, "imported \"REGS\" (3 blocks from block 9)\n");
  ASSERT_EQ(Run({"import", Image(), out, "--replace"}), LifToolDone) << Err;
  EXPECT_EQ(Out, "replaced \"REGS\" (3 blocks from block 12)\n");
  ASSERT_EQ(Run({"purge", Image(), "OLDREGS"}), LifToolDone) << Err;
  EXPECT_EQ(Run({"purge", Image(), "OLDREGS"}), LifToolFailed);
  EXPECT_EQ(Err, "hpil-lif: no file named \"OLDREGS\" on the tape\n");
  EXPECT_EQ(Run({"rename", Image(), "PROG1", "prog"}), LifToolFailed);
  EXPECT_EQ(Err, "hpil-lif: a file name begins with an upper-case letter (A to Z)\n");
  // Length past seven characters only warns: the exit code is still LifToolDone while Err carries
  // the warning.
  EXPECT_EQ(Run({"rename", Image(), "PROG1", "PROGRAM01"}), LifToolDone);
  EXPECT_EQ(Err, "hpil-lif: warning: \"PROGRAM01\" is longer than the HP-41 can type (7 characters) or the HP-71 (8)\n");

  ASSERT_EQ(Run({"pack", Image()}), LifToolDone) << Err;
  const LifVolume v = Volume();
  ASSERT_EQ(v.Entries.size(), 2u);
  EXPECT_EQ(v.Entries[1].Name, "REGS");
  EXPECT_EQ(v.Entries[1].StartBlock, 6u);
  EXPECT_EQ(v.PurgedEntries, 0);
  ASSERT_EQ(Run({"export", Image(), "REGS", Folder.File("AGAIN.LIF")}), LifToolDone);
  // Compares all but the first 256 bytes of the two exports; the rest must match byte for byte
  // after the moves and the pack.
  EXPECT_EQ(Folder.Read("AGAIN.LIF").substr(256), Folder.Read("REGS.LIF").substr(256)) << "the same file came back";
}

TEST_F(LifTool, InitAndTextBothWays) {
  ASSERT_EQ(Run({"init", Image(), "WORK"}), LifToolDone) << Err;
  EXPECT_EQ(Out, "initialised \"WORK\" as a cassette: 512 blocks, the directory at block 2, 14 blocks long (112 entries)\n");
  // init defaults to a cassette of 512 blocks, 512 × 256 = 131072 bytes.
  EXPECT_EQ(Folder.Read("TAPE.LIF").size(), 131072u);
  Folder.Write("notes.txt", "LINE ONE\r\nTWO\n");
  ASSERT_EQ(Run({"import-text", Image(), Folder.File("notes.txt"), "NOTES"}), LifToolDone) << Err;
  ASSERT_EQ(Run({"text", Image(), "NOTES"}), LifToolDone) << Err;
  // CRLF and LF line ends both come back from text as LF.
  EXPECT_EQ(Out, "LINE ONE\nTWO\n");
  // init refuses to overwrite a volume that holds files unless --force is given; --medium=disk
  // takes the value in the same argument and gives 2464 blocks.
  EXPECT_EQ(Run({"init", Image(), "OTHER", "--medium", "disk"}), LifToolFailed);
  EXPECT_EQ(Err, "hpil-lif: " + Image() + " holds a LIF volume with 1 file; add --force to initialise it all the same\n");
  ASSERT_EQ(Run({"init", Image(), "OTHER", "--medium=disk", "--force"}), LifToolDone) << Err;
  EXPECT_EQ(Folder.Read("TAPE.LIF").size(), 2464u * 256);
  EXPECT_EQ(Volume().Label, "OTHER");
  // Reinitialising dropped NOTES, so text now fails.
  EXPECT_EQ(Run({"text", Image(), "NOTES"}), LifToolFailed);
}

// A refused command writes nothing: no new image from arguments that are
// wrong, no output over the image itself, no output named by a volume's
// invalid file name (which could lead out of the folder).
TEST_F(LifTool, ARefusedCommandWritesNothing) {
  // Neither a label that is too long (LifToolFailed) nor a bad medium (LifToolUsage) may leave a
  // new file behind.
  const std::string fresh = Folder.File("NEW.LIF");
  EXPECT_EQ(Run({"init", fresh, "LABEL_TOO_LONG"}), LifToolFailed);
  EXPECT_NE(::access(fresh.c_str(), F_OK), 0) << "init left a file";
  EXPECT_EQ(Run({"init", fresh, "WORK", "--medium", "floppy"}), LifToolUsage);
  EXPECT_NE(::access(fresh.c_str(), F_OK), 0) << "init left a file";

  WriteTape();
  const std::string before = Folder.Read("TAPE.LIF");
  // Output that names the image itself is refused for export and for text, and the image bytes
  // stay as they were.
  EXPECT_EQ(Run({"export", Image(), "REGS", Image()}), LifToolFailed);
  EXPECT_EQ(Err, "hpil-lif: " + Image() + " is the tape image itself; name another output file\n");
  EXPECT_EQ(Run({"text", Image(), "REGS", Image()}), LifToolFailed);
  EXPECT_EQ(Folder.Read("TAPE.LIF"), before);

  LifImage odd(512);
  // An entry named ../EVIL: without an output name export would take the name from the entry, so
  // it is refused, while an explicit output name works.
  odd.Label("TAPE01", 2, 2, 2, 1, 256).Entry(0, "../EVIL", 0xE080, 4, 1).EndMark(1).Data(4, 1, 0x10);
  Folder.Write("TAPE.LIF", odd.Text());
  EXPECT_EQ(Run({"export", Image(), "../EVIL"}), LifToolFailed);
  EXPECT_EQ(Err, "hpil-lif: \"../EVIL\" is no valid file name here; name the output file\n");
  // access on ../EVIL.LIF checks that no file was made one folder above the working folder.
  EXPECT_NE(::access("../EVIL.LIF", F_OK), 0);
  EXPECT_EQ(Run({"export", Image(), "../EVIL", Folder.File("EVIL.LIF")}), LifToolDone) << Err;
}

// The tool takes the drive's lock: an image a drive holds is refused.
TEST_F(LifTool, ImageHeldByADriveIsRefused) {
  // OpenTapeImage opens the image as the drive does; while that descriptor is open, dir, purge and
  // init --force all fail with the same message.
  WriteTape();
  int error = 0;
  std::int64_t length = 0;
  const int held = OpenTapeImage(Image(), O_RDWR, error, length);
  ASSERT_GE(held, 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"dir", Image()}, {"purge", Image(), "REGS"}, {"init", Image(), "X", "--force"}}) {
    EXPECT_EQ(Run(args), LifToolFailed);
    EXPECT_EQ(Err, "hpil-lif: " + Image() +
                       " is in use by a running HP-IL server (or another program); change it from the tape's "
                       "Contents window there\n");
  }
  ::close(held);
  // Once the descriptor is closed the same purge succeeds, so the refusal came from the held image
  // and not from the command.
  EXPECT_EQ(Run({"purge", Image(), "REGS"}), LifToolDone);
}

}  // namespace
}  // namespace hpil
