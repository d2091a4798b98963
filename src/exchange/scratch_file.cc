/*
 * Owns one descriptor of a temporary file whose name is removed as soon as it is made. A move
 * hands the descriptor over and leaves -1 behind, so only one object ever closes it. read_at and
 * write_at loop on pread and pwrite until every byte is moved, retrying when interrupted; any
 * other failure raises kErrScratch through scratch_failed, which does not return.
 */
#include "exchange/scratch_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "movedb/error_boundary.h"

namespace kly::exchange {

namespace {

[[noreturn]] void scratch_failed(const char* what, int error) {
  const std::string message =
      std::string("the export's scratch file cannot be ") + what + ": " + std::strerror(error);
  movedb::raise_db_error(kErrScratch, message.c_str());
}

}  // namespace

ScratchFile::ScratchFile() {
  // A named file removed at once rather than tmpfile(): the browser's file system refuses to
  // resize what tmpfile() makes.
  const char* tmp = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp; mkstemp rewrites the six X's in place, so name
  // must be a writable buffer, and unlink then uses the rewritten name.
  std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/kly-scratch-XXXXXX";
  fd_ = ::mkstemp(name.data());
  if (fd_ < 0) scratch_failed("made", errno);
  ::unlink(name.c_str());
}

ScratchFile::~ScratchFile() {
  if (fd_ >= 0) ::close(fd_);
}

ScratchFile::ScratchFile(ScratchFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

ScratchFile& ScratchFile::operator=(ScratchFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void ScratchFile::read_at(uint64_t offset, void* into, size_t size) {
  auto* to = static_cast<unsigned char*>(into);
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::pread(fd_, to + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte transfer sets no errno, so it is reported as EIO; for a read it means the range
    // ran past the file's end.
    if (n <= 0) scratch_failed("read", n == 0 ? EIO : errno);
    done += static_cast<size_t>(n);
  }
}

void ScratchFile::write_at(uint64_t offset, const void* from, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(from);
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::pwrite(fd_, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) scratch_failed("written", n == 0 ? EIO : errno);
    done += static_cast<size_t>(n);
  }
}

void ScratchFile::resize(uint64_t size) {
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) scratch_failed("written", errno);
}

}  // namespace kly::exchange
