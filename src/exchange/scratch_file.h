// A temporary file for work an export keeps out of memory: made unlinked in the temporary
// folder, so it goes when it is closed (or the program ends). Reads and writes are positioned;
// a file that cannot be made, read or written raises kErrScratch.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kly::exchange {

inline constexpr uint16_t kErrScratch = 9302;

class ScratchFile {
 public:
  ScratchFile();
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ScratchFile(ScratchFile&& other) noexcept;
  ScratchFile& operator=(ScratchFile&& other) noexcept;

  // REQUIRES: the bytes lie within the file.
  void read_at(uint64_t offset, void* into, size_t size);
  void write_at(uint64_t offset, const void* from, size_t size);
  // Sets the size (new bytes read as zeros).
  void resize(uint64_t size);

 private:
  int fd_ = -1;
};

}  // namespace kly::exchange
