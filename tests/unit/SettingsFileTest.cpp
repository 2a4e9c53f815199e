// Settings file reading rules, case-insensitive names and write-through.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/SettingsFile.h"
#include "support/LinkHarness.h"

namespace hpil {
namespace {

TEST(SettingsFile, IntegerReadingRules) {
  struct Case { const char* Text; std::int32_t Expected; };
  const Case cases[] = {
      {"12", 12},     {"-3", -3},   {"0x10", 16}, {"0X1f", 31}, {"0x", 7},  {"abc", 7},
      {"", 7},        {"12abc", 7}, {"0xZZ", 7},  {"00", 0},    {"010", 10}, {"99999999999", 7},
  };
  test::ScratchFolder folder;
  for (const Case& c : cases) {
    folder.Write("s.ini", std::string("[Interface]\nIdle=") + c.Text + "\n");
    SettingsFile settings(folder.File("s.ini"));
    EXPECT_EQ(settings.ReadInteger("Interface", "Idle", 7), c.Expected) << c.Text;
  }
}

TEST(SettingsFile, NamesMatchWithoutCaseAndMissingGivesDefault) {
  test::ScratchFolder folder;
  folder.Write("s.ini", "[interface]\nPORT=COM3\n");
  SettingsFile settings(folder.File("s.ini"));
  EXPECT_EQ(settings.ReadText("Interface", "Port", "COM1"), "COM3");
  EXPECT_EQ(settings.ReadText("Interface", "Baud", "x"), "x");
  SettingsFile missing(folder.File("none.ini"));
  EXPECT_EQ(missing.ReadInteger("Interface", "Idle", 1), 1);
}

TEST(SettingsFile, LongTextIsCutAt2047) {
  test::ScratchFolder folder;
  folder.Write("s.ini", "[TapeDevice]\nFileName=" + std::string(3000, 'a') + "\n");
  SettingsFile settings(folder.File("s.ini"));
  EXPECT_EQ(settings.ReadText("TapeDevice", "FileName", "").size(), 2047u);
}

TEST(SettingsFile, EveryWriteReachesTheFileAndKeepsOtherWritersKeys) {
  test::ScratchFolder folder;
  SettingsFile one(folder.File("s.ini")), two(folder.File("s.ini"));
  ASSERT_TRUE(one.WriteText("Interface", "Port", "COM4"));
  ASSERT_TRUE(two.WriteInteger("Helios", "Rows", 64));
  ASSERT_TRUE(one.WriteInteger("interface", "left", -5));
  const std::string text = folder.Read("s.ini");
  EXPECT_NE(text.find("COM4"), std::string::npos);
  EXPECT_NE(text.find("64"), std::string::npos);
  EXPECT_EQ(two.ReadInteger("Interface", "Left", 0), -5);
}

TEST(SettingsFile, FailedWriteReportsAndKeepsTheFile) {
  test::ScratchFolder folder;
  folder.Write("s.ini", "[Interface]\nPort=COM2\n");
  SettingsFile settings(folder.File("missing-dir/s.ini"));
  EXPECT_FALSE(settings.WriteText("Interface", "Port", "COM3"));
  EXPECT_EQ(settings.WriteErrorMessage(), "Unable to write to " + folder.File("missing-dir/s.ini"));
}

TEST(SettingsFile, GarbledFileGivesDefaults) {
  test::ScratchFolder folder;
  folder.Write("s.ini", std::string("\x00\xff[[[=\n==\nIdle\n", 14));
  SettingsFile settings(folder.File("s.ini"));
  EXPECT_EQ(settings.ReadInteger("Interface", "Idle", 1), 1);
  EXPECT_TRUE(settings.WriteText("Interface", "Port", "PTY"));
  EXPECT_EQ(settings.ReadText("Interface", "Port", ""), "PTY");
}

TEST(SettingsFile, PathBesideTheProgram) {
  EXPECT_EQ(SettingsFile::PathForProgram("/opt/x/hpil-server"), "/opt/x/hpil-server.ini");
  EXPECT_EQ(SettingsFile::PathForProgram("/opt/x/HPIL.EXE"), "/opt/x/HPIL.ini");
  EXPECT_EQ(SettingsFile::PathForProgram("/opt/x.d/server"), "/opt/x.d/server.ini");
}

}  // namespace
}  // namespace hpil
