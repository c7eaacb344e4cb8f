#include "hosts/common/data_directory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace quorvex {
namespace {

namespace fs = std::filesystem;

// A scratch tree of a binary's directory and a current directory, with the current directory
// moved there for the test and back after it.
class DataDirectoryChoice : public ::testing::Test {
 protected:
  DataDirectoryChoice()
      : root_(fs::temp_directory_path() / ("quorvex-data-choice-" + std::to_string(::getpid()))),
        old_cwd_(fs::current_path()) {
    fs::remove_all(root_);
    fs::create_directories(root_ / "prefix" / "bin");
    fs::create_directories(root_ / "cwd");
    fs::current_path(root_ / "cwd");
  }
  ~DataDirectoryChoice() override {
    fs::current_path(old_cwd_);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  static void table_in(const fs::path& dir) {
    fs::create_directories(dir);
    std::ofstream(dir / "quorvex.lev") << "1\r\n";
  }
  fs::path bin() const { return root_ / "prefix" / "bin"; }

  fs::path root_, old_cwd_;
};

TEST_F(DataDirectoryChoice, GivenThenHereThenBesideTheBinaryThenInstalledThenNone) {
  const fs::path installed = root_ / "prefix" / "share" / "quorvex";
  DataDirectory d = choose_data_directory("", bin());
  EXPECT_FALSE(d.found);
  EXPECT_EQ(d.path, ".");
  EXPECT_EQ(d.why, "no quorvex.lev in the current directory, in " + (bin() / "data").string() +
                       " or in " + installed.string() +
                       "; --data DIR names the directory that holds the game's data");

  table_in(installed);
  d = choose_data_directory("", bin());
  EXPECT_TRUE(d.found);
  EXPECT_EQ(d.path, installed);
  EXPECT_EQ(d.why, "the installed data");

  table_in(bin() / "data");
  d = choose_data_directory("", bin());
  EXPECT_EQ(d.path, bin() / "data");
  EXPECT_EQ(d.why, "the data beside the binary");

  table_in(root_ / "cwd");
  d = choose_data_directory("", bin());
  EXPECT_EQ(d.path, ".");
  EXPECT_EQ(d.why, "the current directory holds quorvex.lev");

  // A directory given is taken as it is, table or not: its missing files are reported.
  d = choose_data_directory(root_ / "elsewhere", bin());
  EXPECT_TRUE(d.found);
  EXPECT_EQ(d.path, root_ / "elsewhere");
  EXPECT_EQ(d.why, "given with --data");
}

}  // namespace
}  // namespace quorvex
