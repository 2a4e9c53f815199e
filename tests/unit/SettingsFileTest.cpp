// Settings file reading rules, case-insensitive names and write-through.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/IniText.h"
#include "link/LinkUnit.h"
#include "core/SettingsFile.h"
#include "host/LockFile.h"
#include "support/FileSizeLimit.h"
#include "support/LinkHarness.h"
#include "support/RecordingHost.h"

namespace hpil {
namespace {

// Each case writes Idle=<text> and reads it with default 7. Signed decimal and 0x or 0X hex are
// read. A bare "0x", trailing letters, bad hex digits and a value too large for a 32-bit int all
// give the default. "010" reads as decimal 10, not octal 8.
TEST(SettingsFile, IntegerReadingRules) {
  struct Case { const char* Text; std::int32_t Expected; };
  const Case cases[] = {
      {"12", 12},     {"-3", -3},   {"0x10", 16}, {"0X1f", 31}, {"0x", 7},  {"abc", 7},
      {"", 7},        {"12abc", 7}, {"0xZZ", 7},  {"00", 0},    {"010", 10}, {"99999999999", 7},
  };
  // One folder serves every case; each pass overwrites s.ini before a new SettingsFile is built on
  // it.
  test::ScratchFolder folder;
  for (const Case& c : cases) {
    folder.Write("s.ini", std::string("[Interface]\nIdle=") + c.Text + "\n");
    // A new object per case, so no member state from an earlier case carries into this read.
    SettingsFile settings(folder.File("s.ini"));
    // Streaming the case text names which input failed.
    EXPECT_EQ(settings.ReadInteger("Interface", "Idle", 7), c.Expected) << c.Text;
  }
}

// The file spells the section [interface] and the key PORT, yet "Interface"/"Port" finds them. An
// absent key or an absent file falls back to the caller's default.
TEST(SettingsFile, NamesMatchWithoutCaseAndMissingGivesDefault) {
  test::ScratchFolder folder;
  folder.Write("s.ini", "[interface]\nPORT=COM3\n");
  SettingsFile settings(folder.File("s.ini"));
  EXPECT_EQ(settings.ReadText("Interface", "Port", "COM1"), "COM3");
  EXPECT_EQ(settings.ReadText("Interface", "Baud", "x"), "x");
  // none.ini is never written, so every read on it must come from the default.
  SettingsFile missing(folder.File("none.ini"));
  EXPECT_EQ(missing.ReadInteger("Interface", "Idle", 1), 1);
}

// A 3000-character value comes back as exactly 2047 characters.
TEST(SettingsFile, LongTextIsCutAt2047) {
  test::ScratchFolder folder;
  folder.Write("s.ini", "[TapeDevice]\nFileName=" + std::string(3000, 'a') + "\n");
  SettingsFile settings(folder.File("s.ini"));
  EXPECT_EQ(settings.ReadText("TapeDevice", "FileName", "").size(), 2047u);
}

// Two objects on one path, neither told of the other. Each write must reach the file without
// losing keys the other one wrote.
TEST(SettingsFile, EveryWriteReachesTheFileAndKeepsOtherWritersKeys) {
  test::ScratchFolder folder;
  SettingsFile one(folder.File("s.ini")), two(folder.File("s.ini"));
  ASSERT_TRUE(one.WriteText("Interface", "Port", "COM4"));
  ASSERT_TRUE(two.WriteInteger("Helios", "Rows", 64));
  // Lower-case section and key go into the existing [Interface] section, as the mixed-case read
  // through the other object shows.
  ASSERT_TRUE(one.WriteInteger("interface", "left", -5));
  // The file starts absent here, so the first write creates it.
  const std::string text = folder.Read("s.ini");
  EXPECT_NE(text.find("COM4"), std::string::npos);
  EXPECT_NE(text.find("64"), std::string::npos);
  // Reading through `two` sees a value only `one` wrote.
  EXPECT_EQ(two.ReadInteger("Interface", "Left", 0), -5);
}

// Two writers of one file (two copies of the program) never share a
// temporary file: a name another writer is using is left alone.
TEST(SettingsFile, WriteGoesThroughATemporaryFileOfItsOwn) {
  // A leftover s.ini.tmp stands for a temporary file of another writer. The writes must neither
  // use nor remove it.
  test::ScratchFolder folder;
  folder.Write("s.ini", "[Interface]\nPort=COM2\n");
  folder.Write("s.ini.tmp", "another writer's text");
  SettingsFile settings(folder.File("s.ini"));
  ASSERT_TRUE(settings.WriteText("Interface", "Port", "COM3"));
  ASSERT_TRUE(settings.WriteText("Interface", "Top", "7"));
  // Port is changed in place and the new key Top is added after it in the same section.
  EXPECT_EQ(folder.Read("s.ini"), "[Interface]\nPort=COM3\nTop=7\n");
  EXPECT_EQ(folder.Read("s.ini.tmp"), "another writer's text");
  // Listing the folder shows that the writer's own temporary file is gone after both writes.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
    names.push_back(entry.path().filename().string());
  // Directory order is unspecified, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"s.ini", "s.ini.tmp"}));
}

// The lock that keeps a second copy off a settings file: taken by one
// holder at a time (a second open of the file is refused even within one
// process), naming the holder, and free again once the holder lets go.
TEST(SettingsFile, LockBesideTheFileHasOneHolderAtATime) {
  test::ScratchFolder folder;
  SettingsFile settings(folder.File("s.ini"));
  // The lock path is the settings path with ".lock" added.
  EXPECT_EQ(settings.LockPath(), folder.File("s.ini.lock"));
  {
    LockFile first(settings.LockPath());
    ASSERT_EQ(first.Result(), LockFile::Outcome::Taken);
    // The holder writes its process id and a line break into the lock file.
    EXPECT_EQ(folder.Read("s.ini.lock"), std::to_string(::getpid()) + "\n");
    // A second open in the same process is refused and reports this process's id as the holder.
    LockFile second(settings.LockPath());
    EXPECT_EQ(second.Result(), LockFile::Outcome::HeldByOther);
    EXPECT_EQ(second.OtherProcess(), ::getpid());
    // Taking the lock does not create the settings file itself.
    EXPECT_FALSE(std::filesystem::exists(folder.File("s.ini"))) << "the settings file is not touched";
  }
  // Both LockFile objects above have gone out of scope, so the lock can be taken again.
  LockFile again(settings.LockPath());
  EXPECT_EQ(again.Result(), LockFile::Outcome::Taken);
  // A lock whose folder does not exist gives Unavailable, and the system error is kept as ENOENT.
  LockFile nowhere(folder.File("missing-dir/s.ini.lock"));
  EXPECT_EQ(nowhere.Result(), LockFile::Outcome::Unavailable);
  EXPECT_EQ(nowhere.Error(), ENOENT);
  // A folder in the settings file's place is seen before any write.
  std::filesystem::create_directory(folder.File("dir.ini"));
  // NamesFolder can be asked before any write, so a folder at the settings path is found early.
  EXPECT_TRUE(SettingsFile(folder.File("dir.ini")).NamesFolder());
  // A path that does not exist yet is not a folder.
  EXPECT_FALSE(settings.NamesFolder());
}

TEST(SettingsFile, FailedWriteReportsAndKeepsTheFile) {
  test::ScratchFolder folder;
  folder.Write("s.ini", "[Interface]\nPort=COM2\n");
  // The write target lies in a folder that does not exist; the s.ini written above is a different
  // file.
  SettingsFile settings(folder.File("missing-dir/s.ini"));
  EXPECT_FALSE(settings.WriteText("Interface", "Port", "COM3"));
  // The message holds the full path given to the constructor.
  EXPECT_EQ(settings.WriteErrorMessage(), "Unable to write to " + folder.File("missing-dir/s.ini"));
}

TEST(SettingsFile, GarbledFileGivesDefaults) {
  test::ScratchFolder folder;
  // The explicit length keeps the bytes after the leading NUL, which a plain char-pointer
  // constructor would stop at.
  folder.Write("s.ini", std::string("\x00\xff[[[=\n==\nIdle\n", 14));
  SettingsFile settings(folder.File("s.ini"));
  // Nothing readable yields Idle under Interface, so the default comes back.
  EXPECT_EQ(settings.ReadInteger("Interface", "Idle", 1), 1);
  // A write still succeeds on such a file, and the read after it sees the new key.
  EXPECT_TRUE(settings.WriteText("Interface", "Port", "PTY"));
  EXPECT_EQ(settings.ReadText("Interface", "Port", ""), "PTY");
}

// ---- the user's file is never lost ------------------------------------------

const std::string FullFile =
    "; hpil-server\n[Interface]\nLeft=10\nTop=20\nPort=PTY\n\n[TapeDevice]\n"
    "FileName=/home/user/tapes/GAMES.LIF\n\n[ParallelDevice]\nPort=LPT1\n\n"
    "[SerialDevice]\nPort=COM2\nBaudRate=9600\nParity=0\nByteSize=8\nStopBits=0\n";

// Writes the settings under a file-size limit so the new file breaks off partway. The old file
// must stay as it was, and the host must get one message.
TEST(SettingsFile, FullDiskKeepsTheOldFileAndTheUserIsTold) {
  test::ScratchFolder folder;
  folder.Write("hpil-server.ini", FullFile);
  // RecordingHost keeps the messages shown to the user for the check below.
  test::RecordingHost host;
  LoopCore loop(&host);
  SettingsFile settings(folder.File("hpil-server.ini"));
  // Link reads and writes its settings through this SettingsFile.
  Link link(loop, settings, folder.Path(), "hpil-server");
  link.ReadSettings();
  // Changes the port so that WriteSettings has a changed value to write.
  link.ChooseInterfacePort("COM3");
  {
    // The limit holds only inside this block.
    test::FileSizeLimit full(60);  // the new file breaks off after 60 bytes
    EXPECT_FALSE(link.WriteSettings());
  }
  EXPECT_EQ(folder.Read("hpil-server.ini"), FullFile) << "the old file, byte for byte";
  // Only the settings file may remain; no partial temporary file is left.
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
    EXPECT_EQ(entry.path().filename(), "hpil-server.ini") << "no temporary file is left";
  EXPECT_EQ(host.Messages(),
            std::vector<std::string>{"Unable to write to " + folder.File("hpil-server.ini")});
  // With room again, the same write goes through.
  EXPECT_TRUE(link.WriteSettings());
  // After the second, successful write the new port is there, and keys the write did not touch are
  // still present.
  EXPECT_EQ(settings.ReadText("Interface", "Port", ""), "COM3");
  EXPECT_EQ(settings.ReadText("TapeDevice", "FileName", ""), "/home/user/tapes/GAMES.LIF");
}

struct UnreadableCase {
  const char* Name;
  std::string Text;
};

// Content the reader cannot make sense of: every key around it is still
// read, a write keeps every byte of it, and the first rewrite keeps a copy.
TEST(SettingsFile, UnreadableContentIsReadPastAndKept) {
  // Built with an explicit length, since "\0" read as a char pointer would give an empty string.
  const std::string nul("\0", 1);
  const UnreadableCase cases[] = {
      {"NUL byte in a line", "[Interface]\nLeft=10" + nul + "x\nPort=PTY\n[TapeDevice]\nFileName=/t/A.LIF\n"},
      {"NUL byte alone", "[Interface]\nPort=PTY\n" + nul + "\n[TapeDevice]\nFileName=/t/A.LIF\n"},
      {"garbage first", "\x01\xfe\x80 garbage ]]\n[[[ x\nIdle\n[Interface]\nPort=PTY\n"
                        "[TapeDevice]\nFileName=/t/A.LIF\n"},
      {"CRLF and a line without '='", "[Interface]\r\nPort = PTY \r\nnot a key\r\n"
                                      "[TapeDevice]\r\nFileName=/t/A.LIF\r\n"},
  };
  // A fresh folder per case, so a .bak left by one case cannot satisfy the next.
  for (const UnreadableCase& c : cases) {
    test::ScratchFolder folder;
    folder.Write("s.ini", c.Text);
    SettingsFile settings(folder.File("s.ini"));
    // Keys both before and after the unreadable bytes are found.
    EXPECT_EQ(settings.ReadText("Interface", "Port", "COM1"), "PTY") << c.Name;
    EXPECT_EQ(settings.ReadText("TapeDevice", "FileName", ""), "/t/A.LIF") << c.Name;

    ASSERT_TRUE(settings.WriteText("Interface", "Port", "COM4")) << c.Name;
    ASSERT_TRUE(settings.WriteInteger("Helios", "Rows", 64)) << c.Name;
    const std::string now = folder.Read("s.ini");
    // The expected text is the original with the first "PTY" replaced by COM4 in place. In the
    // CRLF case the spaces around the value are kept.
    std::string expected = c.Text;
    expected.replace(expected.find("PTY"), 3, "COM4");
    // The new [Helios] section uses the file's own line ending. In the CRLF case the text ends
    // "\r\n[Helios]\r\nRows=64\r\n".
    const std::string eol = c.Text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    expected += eol + "[Helios]" + eol + "Rows=64" + eol;
    EXPECT_TRUE(now == expected) << c.Name << ": only the written keys changed";
    EXPECT_EQ(settings.ReadText("TapeDevice", "FileName", ""), "/t/A.LIF") << c.Name;
    // The copy holds the file as it was before the first write.
    EXPECT_TRUE(folder.Read("s.ini.bak") == c.Text) << c.Name << ": the copy is the file as it was";
  }
}

TEST(SettingsFile, TheCopyOfUnreadableContentIsToldOnce) {
  test::ScratchFolder folder;
  // 23 bytes: two readable lines, then a line holding only a NUL.
  const std::string original = std::string("[Interface]\nPort=PTY\n\0\n", 23);
  folder.Write("s.ini", original);
  {
    SettingsFile settings(folder.File("s.ini"));
    // Reading alone produces no notice.
    EXPECT_EQ(settings.TakeNotice(), "") << "reading alone makes no copy";
    ASSERT_TRUE(settings.WriteText("Interface", "Left", "5"));
    // The first write that rewrites unreadable content reports the path of the copy.
    const std::string notice = settings.TakeNotice();
    EXPECT_NE(notice.find(folder.File("s.ini.bak")), std::string::npos) << notice;
    ASSERT_TRUE(settings.WriteText("Interface", "Top", "6"));
    // The second write reports nothing more.
    EXPECT_EQ(settings.TakeNotice(), "");
    // It also leaves the first copy as it was.
    EXPECT_TRUE(folder.Read("s.ini.bak") == original);
  }
  // The next run finds the same lines and a newer file: a new copy, told once.
  SettingsFile next(folder.File("s.ini"));
  // A new object on the same file still finds the NUL line. It makes a new copy and reports it
  // once.
  ASSERT_TRUE(next.WriteText("Interface", "Left", "7"));
  EXPECT_NE(next.TakeNotice(), "");
  // The new copy is the file after the earlier writes, so it differs from the original.
  EXPECT_NE(folder.Read("s.ini.bak"), original);
  // A file the reader understands makes no copy.
  folder.Write("ok.ini", "[Interface]\nPort=PTY\n");
  SettingsFile clean(folder.File("ok.ini"));
  // A file with nothing unreadable gets no copy and no notice.
  ASSERT_TRUE(clean.WriteText("Interface", "Port", "COM1"));
  EXPECT_EQ(clean.TakeNotice(), "");
  EXPECT_FALSE(std::filesystem::exists(folder.File("ok.ini.bak")));
}

TEST(SettingsFile, RewriteKeepsPermissionsAndFollowsALink) {
  test::ScratchFolder folder;
  folder.Write("real.ini", "[Interface]\nPort=PTY\n");
  ::chmod(folder.File("real.ini").c_str(), 0600);
  // s.ini is a symbolic link to real.ini, which has mode 0600.
  ASSERT_EQ(::symlink(folder.File("real.ini").c_str(), folder.File("s.ini").c_str()), 0);
  SettingsFile settings(folder.File("s.ini"));
  ASSERT_TRUE(settings.WriteText("Interface", "Port", "COM2"));
  // The link itself stays a link; the write went to its target.
  EXPECT_TRUE(std::filesystem::is_symlink(folder.File("s.ini")));
  EXPECT_EQ(folder.Read("real.ini"), "[Interface]\nPort=COM2\n");
  struct stat info {};
  ASSERT_EQ(::stat(folder.File("real.ini").c_str(), &info), 0);
  // The mask drops the file-type bits, leaving only the permission bits.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

struct EditCase {
  const char* Name;
  std::string Before;
  const char* Section;
  const char* Key;
  const char* Value;
  std::string After;  // empty: refused, nothing changed
};

// Each case applies one SetValue. Rules shown: a value is replaced in place and a trailing "; x"
// after it is dropped. A new key goes after the section's last key, before any blank line. A
// missing final line break is added, and a new section comes after a blank line, except in an
// empty file. CRLF is kept. Only the first of two sections matching without case is used. Line
// breaks in values, '=' in keys and ']' in section names are refused.
TEST(IniText, EditsChangeOrAddOneLine) {
  const EditCase cases[] = {
      {"value in place", "; c\n[A]\nk = old ; x\nz=1\n", "a", "K", "new", "; c\n[A]\nk = new\nz=1\n"},
      {"empty value", "[A]\nk=\n", "A", "k", "v", "[A]\nk=v\n"},
      {"new key after the section's last key", "[A]\nx=1\n\n[B]\ny=2\n", "A", "k", "v",
       "[A]\nx=1\nk=v\n\n[B]\ny=2\n"},
      {"section without keys", "[A]\n[B]\n", "a", "k", "v", "[A]\nk=v\n[B]\n"},
      {"last line without line break", "[A]\nx=1", "A", "k", "v", "[A]\nx=1\nk=v\n"},
      {"new section", "[A]\nx=1\n", "B", "k", "v", "[A]\nx=1\n\n[B]\nk=v\n"},
      {"empty file", "", "B", "k", "v", "[B]\nk=v\n"},
      {"CRLF file", "[A]\r\nx=1\r\n", "A", "k", "v", "[A]\r\nx=1\r\nk=v\r\n"},
      {"first of equal keys", "[A]\nk=1\n[a]\nk=2\n", "A", "k", "v", "[A]\nk=v\n[a]\nk=2\n"},
      {"line break in a value", "[A]\n", "A", "k", "a\nb", ""},
      {"'=' in a key", "[A]\n", "A", "k=", "v", ""},
      {"']' in a section", "[A]\n", "A]", "k", "v", ""},
  };
  for (const EditCase& c : cases) {
    IniText ini(c.Before);
    // Success must match a non-empty After.
    const bool done = ini.SetValue(c.Section, c.Key, c.Value);
    EXPECT_EQ(done, !c.After.empty()) << c.Name;
    // On refusal the text is unchanged.
    EXPECT_EQ(ini.Text(), done ? c.After : c.Before) << c.Name;
    if (done) {
      // After an edit, Value reads back exactly what was set.
      EXPECT_EQ(ini.Value(c.Section, c.Key), std::optional<std::string>(c.Value)) << c.Name;
    }
  }
}

// The ini path is the program path with the file name's extension replaced by ".ini", or with
// ".ini" added when it has none. A dot in a folder name does not count.
TEST(SettingsFile, PathBesideTheProgram) {
  EXPECT_EQ(SettingsFile::PathForProgram("/opt/x/hpil-server"), "/opt/x/hpil-server.ini");
  EXPECT_EQ(SettingsFile::PathForProgram("/opt/x/HPIL.EXE"), "/opt/x/HPIL.ini");
  EXPECT_EQ(SettingsFile::PathForProgram("/opt/x.d/server"), "/opt/x.d/server.ini");
}

}  // namespace
}  // namespace hpil
