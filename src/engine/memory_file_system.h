// A file system held wholly in memory, for the fuzzers and tests that store notebooks thousands of
// times a second: no folder to make, no disk to wait on, a sync that costs a copy. It keeps what a
// disk keeps: each file's bytes as at its last completed sync, the writes and cuts made since, and
// each folder's names as at its last sync, so that a power cut can be played: the power goes now
// or at a chosen changing call (a create, write, cut, sync, folder sync, rename, link or remove,
// counted from when it is armed), that call and every call after it fail with EIO, and every file
// goes back to its last sync and every folder to its last synced names. With a chooser the cut
// keeps a part of the unsynced writes instead of none, as a disk writing its cache back in any
// order does: each 512-byte sector as at the last sync or as one of the writes since left it, and
// the file's size likewise. restore_power() lets calls through again.
// Names are taken as given (a backslash read as a slash, "./" and repeated slashes dropped) and
// found without regard to case when the name itself is not there; every folder exists. Times are
// a counter that moves on with every change (each change has a later time than the one before).
// Locks always succeed (one program); a file's hold is refused to a second descriptor. A file
// holds at most a set number of bytes (the disk is full past them: ENOSPC).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/file_system.h"

namespace kly::engine {

class MemoryFileSystem final : public FileSystem {
 public:
  // durable: whether a completed sync survives a cut (a disk) or not (memory a page copies out);
  // capacity: the most bytes one file may hold.
  explicit MemoryFileSystem(bool durable = true, uint64_t capacity = uint64_t{1} << 30)
      : durable_(durable), capacity_(capacity) {}
  ~MemoryFileSystem() override;
  MemoryFileSystem(const MemoryFileSystem&) = delete;
  MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;

  // Forgets every file and descriptor and restores the power: an empty disk.
  void clear();
  // Makes or replaces the file name with bytes, synced and named durably (a file that was there
  // before the program began).
  void put(const std::string& name, const void* bytes, size_t size);
  void put(const std::string& name, const std::string& bytes) {
    put(name, bytes.data(), bytes.size());
  }
  // The file's bytes as they are now, or false when there is no such name.
  bool get(const std::string& name, std::string& bytes) const;
  bool exists(const std::string& name) const;
  // Whether syncs are durable from now on (tables opened after it take journals or not).
  void set_durable(bool durable) { durable_ = durable; }
  // Every name, sorted.
  std::vector<std::string> names() const;

  // The power goes at the nth changing call from now (1: the next one).
  void cut_power_at(long nth);
  // The power goes now.
  void lose_power();
  // From now on a cut keeps, of each file's unsynced writes, what choose picks: asked with a
  // count n of the states a sector (or the file's size) could be left in, it answers one below n
  // (0: as at the last sync; i: as the i-th write since left it). An empty function keeps none.
  using Chooser = std::function<size_t(size_t)>;
  void keep_unsynced_by(Chooser choose) { choose_ = std::move(choose); }
  // Calls go through again (the files as the cut left them); an armed cut not reached is dropped.
  void restore_power();
  bool powered() const { return !dead_; }
  // Changing calls made since the file system was made or cleared (the steps a cut can choose).
  long changing_calls() const { return changes_; }

  std::string resolve(const std::string& name) override;
  int open(const std::string& name) override { return open_as(name, true); }
  int open_read(const std::string& name) override { return open_as(name, false); }
  int create(const std::string& name) override;
  int create_new(const std::string& name) override;
  int close(int fd) override;
  long read_at(int fd, uint64_t offset, void* buffer, size_t count) override;
  long write_at(int fd, uint64_t offset, const void* buffer, size_t count) override;
  int sync(int fd) override;
  int sync_folder(const std::string& folder) override;
  bool durable_sync() const override { return durable_; }
  void start_writeback(int) override {}
  int lock(int fd, uint64_t offset, uint64_t length, bool unlock) override;
  int hold_file(int fd) override;
  int share_file(int fd) override;
  int rename(const std::string& from, const std::string& to) override;
  int link(const std::string& from, const std::string& to) override;
  int remove(const std::string& name) override;
  int truncate(int fd, uint64_t size) override;
  int64_t size(int fd) override;
  int status(const std::string& name, FileStatus& out) override;
  int status(int fd, FileStatus& out) override;
  std::time_t now() override;

 private:
  // A write (or a cut: no bytes) not yet synced.
  struct Change {
    size_t offset;
    std::string bytes;
    size_t size_after;
  };
  struct Node {
    uint64_t number = 0;
    int64_t born = 0, modified = 0, changed = 0;
    std::string bytes;    // as it is now
    std::string synced;   // as at its last completed sync
    std::vector<Change> unsynced;
    int holder = -1;      // the descriptor holding the whole file, if any
    std::vector<int> sharers;  // the descriptors sharing its hold
  };
  struct Open {
    std::shared_ptr<Node> node;
    bool writable;
  };
  using Names = std::map<std::string, std::shared_ptr<Node>>;

  int open_as(const std::string& name, bool writable);
  // 0 when the call may go on, else -1 with errno EIO (the power is off, or goes now).
  int check(bool changing);
  Open* find(int fd);
  std::shared_ptr<Node> lookup(const std::string& name) const;
  std::shared_ptr<Node> make_node();
  void change_data(Node& node, size_t offset, const char* bytes, size_t count, size_t size);
  void cut_now();

  bool durable_;
  uint64_t capacity_;
  bool dead_ = false;
  long countdown_ = 0;  // changing calls until the power goes; 0 when no cut is armed
  long changes_ = 0;
  int64_t clock_ = 0;
  uint64_t next_number_ = 1;
  int next_fd_ = 3;
  Names names_;    // as they are now
  Names durable_names_;  // as at each folder's last sync
  std::map<int, Open> open_;
  Chooser choose_;
};

}  // namespace kly::engine
