/*
 * Keeps claims for 65-byte keys in an open-addressing hash table held in an unlinked scratch file
 * of fixed-size pages. probe reads pages into buf_, stepping to the next page until it meets the
 * key or a free slot, and leaves that page in buf_. claim then fills the slot inside that same
 * buffer, writes only that slot back and records its place for reclaim_last. Before a claim would
 * pass three quarters of the slots, grow doubles the file and reinserts every used slot; any I/O
 * failure raises kErrScratch.
 */
#include "pgn/claim_store.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>

#include "movedb/error_boundary.h"

namespace kly::pgn {

namespace {

constexpr unsigned char kUsed = 1, kHasRows = 2;
// Slot layout: the key in bytes 0 to 64, the flags at 65 and `by` at 68; fill_slot zeroes the
// bytes in between.
constexpr size_t kFlagsAt = 65, kByAt = 68;

[[noreturn]] void scratch_failed(const char* what) {
  const std::string message = std::string("the export's scratch file cannot be ") + what + ": " +
                              std::strerror(errno);
  movedb::raise_db_error(kErrScratch, message.c_str());
}

// A new scratch file, already unlinked: it goes when it is closed.
int scratch_file() {
  std::FILE* f = std::tmpfile();
  if (f == nullptr) scratch_failed("made");
  // The duplicate descriptor keeps the file open after fclose releases the stream.
  const int fd = ::dup(fileno(f));
  std::fclose(f);
  if (fd < 0) scratch_failed("made");
  return fd;
}

uint64_t pages_for(uint64_t positions, size_t per_page) {
  // Room for the positions at a load of one half, and never fewer than 16 pages.
  const uint64_t pages = (2 * positions + per_page - 1) / per_page;
  return pages < 16 ? 16 : pages;
}

}  // namespace

ClaimStore::ClaimStore(uint32_t expected) : buf_(kPage) {
  fd_ = scratch_file();
  pages_ = pages_for(expected, kSlotsPerPage);
  // Extending the file fills it with zero bytes, so every slot starts with kUsed clear, that is,
  // free.
  if (::ftruncate(fd_, static_cast<off_t>(pages_ * kPage)) != 0) {
    ::close(fd_);
    scratch_failed("made");
  }
}

ClaimStore::~ClaimStore() {
  if (fd_ >= 0) ::close(fd_);
}

void ClaimStore::read_page(int fd, uint64_t page, unsigned char* into) {
  size_t done = 0;
  while (done < kPage) {
    const ssize_t n = ::pread(fd, into + done, kPage - done,
                              static_cast<off_t>(page * kPage + done));
    // A short transfer resumes where it stopped; an error other than EINTR, or a read of zero
    // bytes, raises.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) scratch_failed("read");
    done += static_cast<size_t>(n);
  }
}

void ClaimStore::write_slot(uint64_t page, size_t slot) {
  write_at(page * kPage + slot * kSlot, buf_.data() + slot * kSlot, kSlot);
}

void ClaimStore::write_at(uint64_t offset, const unsigned char* from, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd_, from + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) scratch_failed("written");
    done += static_cast<size_t>(n);
  }
}

ClaimStore::Probe ClaimStore::probe(const std::string& key) {
  // The key must hold at least 65 bytes, because hashing and comparison use exactly those.
  const size_t hash = std::hash<std::string_view>{}(std::string_view(key.data(), 65));
  Probe p;
  p.page = hash % pages_;
  // The table is never full (it grows at three quarters), so a free slot ends every search.
  for (;;) {
    read_page(fd_, p.page, buf_.data());
    for (p.slot = 0; p.slot < kSlotsPerPage; ++p.slot) {
      const unsigned char* s = buf_.data() + p.slot * kSlot;
      if ((s[kFlagsAt] & kUsed) == 0) return p;
      if (std::memcmp(s, key.data(), 65) == 0) {
        p.found = true;
        return p;
      }
    }
    p.page = (p.page + 1) % pages_;
  }
}

bool ClaimStore::find(const std::string& key, Claim& out) {
  const Probe p = probe(key);
  if (!p.found) return false;
  const unsigned char* s = buf_.data() + p.slot * kSlot;
  out.has_rows = (s[kFlagsAt] & kHasRows) != 0;
  std::memcpy(&out.by, s + kByAt, sizeof out.by);
  return true;
}

bool ClaimStore::claim(const std::string& key, const Claim& claim) {
  // Checked before probing because growing moves slots: with 1024 slots, the claim made when
  // count_ is 768 grows, as 769 × 4 = 3076 > 3072.
  if (static_cast<uint64_t>(count_ + 1) * 4 > pages_ * kSlotsPerPage * 3) grow();
  const Probe p = probe(key);
  // A key already present is left as it was, and last_page_ and last_slot_ still point at the
  // previous claim.
  if (p.found) return false;
  fill_slot(p.slot, key.data(), claim);
  write_slot(p.page, p.slot);
  last_page_ = p.page;
  last_slot_ = p.slot;
  ++count_;
  return true;
}

void ClaimStore::fill_slot(size_t slot, const char* key, const Claim& claim) {
  unsigned char* s = buf_.data() + slot * kSlot;
  std::memset(s, 0, kSlot);
  std::memcpy(s, key, 65);
  s[kFlagsAt] = static_cast<unsigned char>(kUsed | (claim.has_rows ? kHasRows : 0));
  std::memcpy(s + kByAt, &claim.by, sizeof claim.by);
}

void ClaimStore::reclaim_last(const Claim& claim) {
  // Only the slot's flags and `by` change: written without reading the page.
  unsigned char part[kSlot - kFlagsAt] = {};
  part[0] = static_cast<unsigned char>(kUsed | (claim.has_rows ? kHasRows : 0));
  std::memcpy(part + (kByAt - kFlagsAt), &claim.by, sizeof claim.by);
  // Covers the slot from its flags to its end, so the key bytes stay as they are.
  write_at(last_page_ * kPage + last_slot_ * kSlot + kFlagsAt, part, sizeof part);
}

void ClaimStore::grow() {
  // Every slot of the old file into a new one twice the size, page by page.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } old_file{fd_};
  const uint64_t old_pages = pages_;
  fd_ = scratch_file();
  pages_ = old_pages * 2;
  if (::ftruncate(fd_, static_cast<off_t>(pages_ * kPage)) != 0) scratch_failed("written");
  std::vector<unsigned char> old(kPage);
  for (uint64_t page = 0; page < old_pages; ++page) {
    read_page(old_file.fd, page, old.data());
    for (size_t slot = 0; slot < kSlotsPerPage; ++slot) {
      const unsigned char* s = old.data() + slot * kSlot;
      if ((s[kFlagsAt] & kUsed) == 0) continue;
      const Probe p = probe(std::string(reinterpret_cast<const char*>(s), 65));
      std::memcpy(buf_.data() + p.slot * kSlot, s, kSlot);
      write_slot(p.page, p.slot);
    }
  }
}

}  // namespace kly::pgn
