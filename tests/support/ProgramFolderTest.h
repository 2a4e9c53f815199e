// A test whose program lives in a scratch folder: the settings file written
// there with an empty tape image beside it, so that the drive opens without
// a message box.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/LinkHarness.h"

namespace hpil::test {

class ProgramFolderTest : public ::testing::Test {
 protected:
  ScratchFolder Folder;
  void WriteSettings(const std::string& text) {
    Folder.Write("hpil-server.ini", text);
    Folder.Write("TAPE.LIF", "");
  }
  std::string ProgramFile() const { return Folder.File("hpil-server"); }
};

}  // namespace hpil::test
