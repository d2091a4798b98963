// A fresh empty directory made the current directory for the life of the object, then removed
// with everything in it; the program reads KLY.CFG and its databases from the current directory.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace kly::test {

class TempCwd {
 public:
  // The directory is made in base (the system's temporary folder when none is given).
  explicit TempCwd(const std::filesystem::path& base = std::filesystem::temp_directory_path())
      : old_(std::filesystem::current_path()) {
    std::string pattern = (base / "kly-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    dir_ = pattern;
    std::filesystem::current_path(dir_);
  }
  ~TempCwd() {
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  TempCwd(const TempCwd&) = delete;
  TempCwd& operator=(const TempCwd&) = delete;

  const std::filesystem::path& path() const { return dir_; }

  // Writes a file in the directory byte for byte.
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
    out << bytes;
  }

 private:
  std::filesystem::path old_, dir_;
};

}  // namespace kly::test
