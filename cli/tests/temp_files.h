// A test fixture with a fresh directory of its own for the files it writes,
// removed after each test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "run_program.h"

class TempFiles : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDir(); }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Writes `text` to the file `name` in the directory; its path.
  std::string File(const std::string &name, const std::string &text) {
    const std::string path = Path(name);
    WriteFileText(path, text);
    return path;
  }
  std::string Path(const std::string &name) const { return dir_ + "/" + name; }
  std::string dir_;
};
