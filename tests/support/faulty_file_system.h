// A file system for tests that passes every call to the real one and counts the calls of each
// kind, and can make one chosen call fail: the Nth call of a kind answers ENOSPC or EIO, a write
// stops short and the next write finds the disk full, or the power goes: the call and every call
// after it fail, every write and cut since the file's last completed sync is undone in the real
// file, and every name made, renamed, removed or given since its folder's last completed sync is
// undone in the folder, as a machine losing power loses what its disk cache held. heal() lets
// calls through again. With lose_sectors_at_power_loss, a power loss keeps a chosen part of the
// unsynced writes instead of none: each 512-byte sector of a file as it was at its last sync or as
// one of the writes since left it, the sectors chosen each on its own (a disk writes its cache
// back in any order), and the file's size as it was at the sync or after any write or cut since.
// Give it to an engine with Engine::use_files (a FilesInPlace does that for a scope).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/file_system.h"

namespace kly::test {

enum class FileCall {
  kOpen,  // read-write or read only
  kCreate,
  kClose,
  kRead,
  kWrite,
  kSync,
  kSyncFolder,
  kLock,
  kRename,
  kLink,
  kRemove,
  kTruncate,
  kSize,
  kStatus,  // of a name or of an open file
};
inline constexpr int kFileCallKinds = 14;

inline const char* file_call_name(FileCall c) {
  static const char* const names[kFileCallKinds] = {
      "open", "create", "close",  "read",     "write", "sync",  "sync folder",
      "lock", "rename", "link",   "remove",   "truncate", "size", "status"};
  return names[static_cast<int>(c)];
}

enum class Fault {
  kNoSpace,     // the call fails with ENOSPC
  kIoError,     // the call fails with EIO
  kShortWrite,  // a write moves half its bytes; the next write fails with ENOSPC
  kPowerLoss,   // the call and all after it fail with EIO; unsynced writes are undone
};

inline const char* fault_name(Fault f) {
  switch (f) {
    case Fault::kNoSpace: return "no space";
    case Fault::kIoError: return "I/O error";
    case Fault::kShortWrite: return "short write";
    case Fault::kPowerLoss: return "power loss";
  }
  return "?";
}

class FaultyFileSystem final : public engine::FileSystem {
 public:
  explicit FaultyFileSystem(engine::FileSystem& base = engine::posix_file_system()) : base_(base) {
    programs()[id_] = this;
  }
  ~FaultyFileSystem() override { programs().erase(id_); }
  FaultyFileSystem(const FaultyFileSystem&) = delete;
  FaultyFileSystem& operator=(const FaultyFileSystem&) = delete;

  // Each instance is a program of its own for the files that name one (a hold file): a number
  // no process has, which runs until the instance stops, loses its power or goes.
  long program_number() override { return id_; }
  bool program_runs(long number) override {
    const auto it = programs().find(number);
    if (it != programs().end()) return !it->second->dead_;
    return number < kFirstProgram && base_.program_runs(number);
  }
  std::string host_name() override { return base_.host_name(); }

  // Arms one fault: the nth call (1 = the next one) of the kind from now on.
  void fail(FileCall kind, long nth, Fault fault) {
    armed_ = true;
    kind_ = kind;
    countdown_ = nth;
    fault_ = fault;
  }
  // Lets every call through again (a disk with room again, the power back).
  void heal() {
    armed_ = false;
    dead_ = false;
    disk_full_ = false;
  }
  // The power goes now: every call from now on fails, and what was not synced is undone.
  void lose_power() {
    dead_ = true;
    lose_unsynced_writes();
  }
  // From now on a power loss keeps, of each file's unsynced writes, what choose picks: asked with
  // a count n of the states a sector (or the file's size) could be left in, it answers one below
  // n (0: as at the last sync; i: as the i-th write since left it). An empty function undoes
  // every unsynced write again.
  using Chooser = std::function<size_t(size_t)>;
  void lose_sectors_at_power_loss(Chooser choose) { choose_ = std::move(choose); }
  // The program ends: every call from now on fails, and nothing is undone (what was written
  // stays with the operating system, as it does when a process exits).
  void stop() { dead_ = true; }
  // From now on no file is given a second name (link fails with EPERM, as on a FAT disk).
  void refuse_links() { links_ = false; }
  // From now on every hold of a file fails with this error (ENOLCK, EOPNOTSUPP: a network file
  // system without holds); 0 lets holds through again.
  void refuse_holds(int error) { hold_error_ = error; }
  // From now on it says its syncs are not durable (as a file system held in memory does).
  void say_syncs_not_durable() { durable_ = false; }
  // True after a power loss or stop(), until heal().
  bool dead() const { return dead_; }
  bool fault_hit() const { return hit_; }
  long calls(FileCall kind) const { return counts_[static_cast<size_t>(kind)]; }
  void reset_counts() {
    counts_.fill(0);
    hit_ = false;
  }

  // Finding a name's case reads folders only; it is not a call that fails here.
  std::string resolve(const std::string& name) override { return base_.resolve(name); }
  int open(const std::string& name) override {
    if (int e = check(FileCall::kOpen)) return fail_with(e);
    return track(base_.open(name));
  }
  int open_read(const std::string& name) override {
    if (int e = check(FileCall::kOpen)) return fail_with(e);
    return track(base_.open_read(name));
  }
  int create(const std::string& name) override {
    if (int e = check(FileCall::kCreate)) return fail_with(e);
    const std::string at = normal(name);
    const bool existed = ::access(at.c_str(), F_OK) == 0;
    const int fd = track(base_.create(name));
    if (fd >= 0 && !existed) names_.push_back({NameChange::kMade, at, "", nullptr});
    return fd;
  }
  int create_new(const std::string& name) override {
    if (int e = check(FileCall::kCreate)) return fail_with(e);
    const int fd = track(base_.create_new(name));
    if (fd >= 0) names_.push_back({NameChange::kMade, normal(name), "", nullptr});
    return fd;
  }
  int close(int fd) override {
    // The descriptor is released whatever happens: a failed close still ends the handle.
    int e = check(FileCall::kClose);
    files_.erase(fd);
    int rc = base_.close(fd);
    return e != 0 ? fail_with(e) : rc;
  }
  long read_at(int fd, uint64_t offset, void* buffer, size_t count) override {
    if (int e = check(FileCall::kRead)) return fail_with(e);
    return base_.read_at(fd, offset, buffer, count);
  }
  long write_at(int fd, uint64_t offset, const void* buffer, size_t count) override {
    if (disk_full_ && !dead_) {
      ++counts_[static_cast<size_t>(FileCall::kWrite)];
      disk_full_ = false;
      return fail_with(ENOSPC);
    }
    bool short_write = false;
    if (int e = check(FileCall::kWrite, &short_write)) return fail_with(e);
    if (short_write) {
      count /= 2;
      disk_full_ = true;
      if (count == 0) return 0;
    }
    remember(fd, offset, count, buffer);
    return base_.write_at(fd, offset, buffer, count);
  }
  int sync(int fd) override {
    if (int e = check(FileCall::kSync)) return fail_with(e);
    int rc = base_.sync(fd);
    if (rc == 0) forget_unsynced(fd);
    return rc;
  }
  int sync_folder(const std::string& folder) override {
    if (int e = check(FileCall::kSyncFolder)) return fail_with(e);
    const int rc = base_.sync_folder(folder);
    if (rc == 0) {
      const std::string synced = normal(folder);
      std::vector<NameChange> kept;
      for (NameChange& c : names_)
        if (folder_of(c.name) != synced) kept.push_back(std::move(c));
      names_ = std::move(kept);
    }
    return rc;
  }
  bool durable_sync() const override { return durable_ && base_.durable_sync(); }
  void start_writeback(int fd) override {
    if (!dead_) base_.start_writeback(fd);
  }
  int lock(int fd, uint64_t offset, uint64_t length, bool unlock) override {
    if (int e = check(FileCall::kLock)) return fail_with(e);
    return base_.lock(fd, offset, length, unlock);
  }
  // A hold is a lock call: the fault chosen for locks fails it too.
  int hold_file(int fd) override {
    if (int e = check(FileCall::kLock)) return fail_with(e);
    if (hold_error_ != 0) return fail_with(hold_error_);
    return base_.hold_file(fd);
  }
  int share_file(int fd) override {
    if (int e = check(FileCall::kLock)) return fail_with(e);
    return base_.share_file(fd);
  }
  int rename(const std::string& from, const std::string& to) override {
    if (int e = check(FileCall::kRename)) return fail_with(e);
    const std::string old_name = normal(from), new_name = normal(to);
    std::shared_ptr<File> replaced = hold(new_name);
    const int rc = base_.rename(from, to);
    if (rc == 0) names_.push_back({NameChange::kRenamed, new_name, old_name, replaced});
    return rc;
  }
  int link(const std::string& from, const std::string& to) override {
    if (int e = check(FileCall::kLink)) return fail_with(e);
    if (!links_) return fail_with(EPERM);
    const int rc = base_.link(from, to);
    if (rc == 0) names_.push_back({NameChange::kMade, normal(to), "", nullptr});
    return rc;
  }
  int remove(const std::string& name) override {
    if (int e = check(FileCall::kRemove)) return fail_with(e);
    const std::string gone = normal(name);
    std::shared_ptr<File> held = hold(gone);
    const int rc = base_.remove(name);
    if (rc == 0) names_.push_back({NameChange::kRemoved, gone, "", held});
    return rc;
  }
  int truncate(int fd, uint64_t size) override {
    if (int e = check(FileCall::kTruncate)) return fail_with(e);
    remember_cut(fd, size);
    return base_.truncate(fd, size);
  }
  int64_t size(int fd) override {
    if (int e = check(FileCall::kSize)) return fail_with(e);
    return base_.size(fd);
  }
  int status(const std::string& name, engine::FileStatus& out) override {
    if (int e = check(FileCall::kStatus)) return fail_with(e);
    return base_.status(name, out);
  }
  int status(int fd, engine::FileStatus& out) override {
    if (int e = check(FileCall::kStatus)) return fail_with(e);
    return base_.status(fd, out);
  }
  std::time_t now() override { return base_.now() + clock_moved_; }
  // Moves the clock the engine reads (dates of table headers, today's date) by seconds.
  void move_clock(std::time_t seconds) { clock_moved_ += seconds; }

 private:
  std::time_t clock_moved_ = 0;
  // The real file behind a descriptor, kept open by its own duplicate so that writes can be
  // undone after the descriptor is closed.
  struct File {
    int fd;
    dev_t device = 0;
    ino_t inode = 0;
    explicit File(int f) : fd(f) {
      struct stat st;
      if (fd >= 0 && ::fstat(fd, &st) == 0) {
        device = st.st_dev;
        inode = st.st_ino;
      }
    }
    ~File() {
      if (fd >= 0) ::close(fd);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
  };
  // A change of a folder's names not yet synced: a name made (created or given to a file), a
  // rename from another name (the file it replaced, if any, kept open), a name removed (its file
  // kept open). Names are absolute.
  struct NameChange {
    enum Kind { kMade, kRenamed, kRemoved } kind;
    std::string name;
    std::string from;
    std::shared_ptr<File> file;
  };
  struct Undo {
    std::shared_ptr<File> file;
    uint64_t offset;
    std::vector<uint8_t> old_bytes;  // what the range held before (up to the old end)
    int64_t old_size;
    std::vector<uint8_t> new_bytes;  // what a write put there (empty for a cut)
    int64_t new_size;                // the file's size after the write or cut
  };

  // 0 to let the call through, or the errno it fails with.
  int check(FileCall kind, bool* short_write = nullptr) {
    ++counts_[static_cast<size_t>(kind)];
    if (dead_) return EIO;
    if (!armed_ || kind != kind_ || --countdown_ > 0) return 0;
    armed_ = false;
    hit_ = true;
    switch (fault_) {
      case Fault::kNoSpace: return ENOSPC;
      case Fault::kIoError: return EIO;
      case Fault::kShortWrite:
        if (short_write == nullptr) return ENOSPC;
        *short_write = true;
        return 0;
      case Fault::kPowerLoss:
        dead_ = true;
        lose_unsynced_writes();
        return EIO;
    }
    return 0;
  }
  static int fail_with(int e) {
    errno = e;
    return -1;
  }
  int track(int fd) {
    if (fd >= 0) files_[fd] = std::make_shared<File>(::dup(fd));
    return fd;
  }
  void remember(int fd, uint64_t offset, size_t count, const void* written = nullptr) {
    auto it = files_.find(fd);
    if (it == files_.end()) return;
    struct stat st;
    if (::fstat(it->second->fd, &st) != 0) return;
    const int64_t end = static_cast<int64_t>(offset + count);
    Undo u{it->second, offset, {}, static_cast<int64_t>(st.st_size), {},
           written != nullptr ? std::max<int64_t>(st.st_size, end) : static_cast<int64_t>(offset)};
    if (written != nullptr) {
      const uint8_t* bytes = static_cast<const uint8_t*>(written);
      u.new_bytes.assign(bytes, bytes + count);
    }
    if (static_cast<int64_t>(offset) < st.st_size) {
      size_t have = static_cast<size_t>(
          std::min<int64_t>(static_cast<int64_t>(count), st.st_size - static_cast<int64_t>(offset)));
      u.old_bytes.resize(have);
      if (::pread(it->second->fd, u.old_bytes.data(), have, static_cast<off_t>(offset)) !=
          static_cast<ssize_t>(have))
        u.old_bytes.clear();
    }
    unsynced_.push_back(std::move(u));
  }
  // A cut to size is undone as a write of the bytes past size would be.
  void remember_cut(int fd, uint64_t size) {
    auto it = files_.find(fd);
    if (it == files_.end()) return;
    struct stat st;
    if (::fstat(it->second->fd, &st) != 0 || static_cast<int64_t>(size) >= st.st_size) return;
    remember(fd, size, static_cast<size_t>(st.st_size - static_cast<int64_t>(size)));
  }
  // A sync makes the file durable whichever descriptor wrote to it.
  void forget_unsynced(int fd) {
    auto it = files_.find(fd);
    if (it == files_.end()) return;
    const File& synced = *it->second;
    std::vector<Undo> kept;
    for (Undo& u : unsynced_)
      if (u.file->device != synced.device || u.file->inode != synced.inode) kept.push_back(std::move(u));
    unsynced_ = std::move(kept);
  }
  void lose_unsynced_writes() {
    if (choose_) {
      keep_chosen_sectors();
    } else {
      undo_unsynced_writes();
    }
    lose_unsynced_names();
  }
  void undo_unsynced_writes() {
    for (auto u = unsynced_.rbegin(); u != unsynced_.rend(); ++u) {
      if (!u->old_bytes.empty())
        (void)!::pwrite(u->file->fd, u->old_bytes.data(), u->old_bytes.size(), static_cast<off_t>(u->offset));
      (void)!::ftruncate(u->file->fd, u->old_size);
    }
    unsynced_.clear();
  }
  // Each file with unsynced writes: its state at the last sync rebuilt from the current bytes, then
  // every write replayed on it, noting each sector's state after each write that touched it; then
  // the file written as the chooser picks, sector by sector.
  void keep_chosen_sectors() {
    constexpr uint64_t kSector = 512;
    // One file may have been written through several descriptors: grouped by its number.
    auto same = [](const File& a, const File& b) {
      return a.device == b.device && a.inode == b.inode;
    };
    std::vector<const File*> order;
    for (const Undo& u : unsynced_)
      if (std::none_of(order.begin(), order.end(), [&](const File* f) { return same(*f, *u.file); }))
        order.push_back(u.file.get());
    for (const File* file : order) {
      std::vector<const Undo*> writes;
      for (const Undo& u : unsynced_)
        if (same(*u.file, *file)) writes.push_back(&u);
      struct stat st;
      if (::fstat(file->fd, &st) != 0) continue;
      std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
      if (!bytes.empty() && ::pread(file->fd, bytes.data(), bytes.size(), 0) !=
                                static_cast<ssize_t>(bytes.size()))
        continue;
      for (auto w = writes.rbegin(); w != writes.rend(); ++w) {
        const Undo& u = **w;
        if (bytes.size() < u.offset + u.old_bytes.size()) bytes.resize(u.offset + u.old_bytes.size());
        std::copy(u.old_bytes.begin(), u.old_bytes.end(), bytes.begin() + static_cast<long>(u.offset));
        bytes.resize(static_cast<size_t>(u.old_size));
      }
      std::vector<int64_t> sizes{static_cast<int64_t>(bytes.size())};
      std::map<uint64_t, std::vector<std::vector<uint8_t>>> sectors;  // each sector's states
      auto sector_now = [&](uint64_t n) {
        std::vector<uint8_t> s(kSector, 0);
        for (uint64_t i = 0; i < kSector && n * kSector + i < bytes.size(); ++i)
          s[i] = bytes[n * kSector + i];
        return s;
      };
      std::vector<uint8_t> synced = bytes;
      for (const Undo* u : writes) {
        const uint64_t from = std::min<uint64_t>(u->offset, bytes.size());
        bytes.resize(static_cast<size_t>(u->new_size));
        std::copy(u->new_bytes.begin(), u->new_bytes.end(), bytes.begin() + static_cast<long>(u->offset));
        sizes.push_back(u->new_size);
        const uint64_t to = std::max<uint64_t>(u->offset + u->new_bytes.size(), from + 1);
        for (uint64_t n = from / kSector; n * kSector < to; ++n) {
          auto& states = sectors[n];
          if (states.empty()) {
            std::vector<uint8_t> first(kSector, 0);
            for (uint64_t i = 0; i < kSector && n * kSector + i < synced.size(); ++i)
              first[i] = synced[n * kSector + i];
            states.push_back(std::move(first));
          }
          states.push_back(sector_now(n));
        }
      }
      const int64_t size = sizes[choose_(sizes.size())];
      std::vector<uint8_t> out(static_cast<size_t>(size), 0);
      for (size_t i = 0; i < out.size() && i < synced.size(); ++i) out[i] = synced[i];
      for (const auto& [n, states] : sectors) {
        const std::vector<uint8_t>& pick = states[choose_(states.size())];
        for (uint64_t i = 0; i < kSector && n * kSector + i < out.size(); ++i)
          out[n * kSector + i] = pick[i];
      }
      (void)!::ftruncate(file->fd, 0);
      if (!out.empty()) (void)!::pwrite(file->fd, out.data(), out.size(), 0);
    }
    unsynced_.clear();
  }
  void lose_unsynced_names() {
    for (auto c = names_.rbegin(); c != names_.rend(); ++c) {
      switch (c->kind) {
        case NameChange::kMade: ::unlink(c->name.c_str()); break;
        case NameChange::kRenamed:
          (void)!::rename(c->name.c_str(), c->from.c_str());
          if (c->file) restore(*c->file, c->name);
          break;
        case NameChange::kRemoved:
          if (c->file) restore(*c->file, c->name);
          break;
      }
    }
    names_.clear();
  }

  // The absolute form of a name as the base file system finds it, and of its folder.
  std::string normal(const std::string& name) {
    std::string p = std::filesystem::absolute(base_.resolve(name)).lexically_normal().string();
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
  }
  static std::string folder_of(const std::string& absolute_name) {
    const size_t slash = absolute_name.find_last_of('/');
    return slash == 0 ? "/" : absolute_name.substr(0, slash);
  }
  // The file under an absolute name kept open (nullptr when there is none).
  static std::shared_ptr<File> hold(const std::string& absolute_name) {
    const int fd = ::open(absolute_name.c_str(), O_RDONLY);
    return fd < 0 ? nullptr : std::make_shared<File>(fd);
  }
  // Gives a kept file's bytes a name again (a new file of the same bytes).
  static void restore(const File& file, const std::string& name) {
    const int out = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0) return;
    char buffer[4096];
    off_t at = 0;
    for (ssize_t n; (n = ::pread(file.fd, buffer, sizeof buffer, at)) > 0; at += n)
      if (::write(out, buffer, static_cast<size_t>(n)) != n) break;
    ::close(out);
  }

  engine::FileSystem& base_;
  std::array<long, kFileCallKinds> counts_{};
  bool armed_ = false;
  FileCall kind_ = FileCall::kWrite;
  long countdown_ = 0;
  Fault fault_ = Fault::kNoSpace;
  bool hit_ = false;
  bool dead_ = false;
  bool disk_full_ = false;
  bool links_ = true;
  int hold_error_ = 0;
  static constexpr long kFirstProgram = 1L << 30;  // past every process number of the system
  static std::map<long, FaultyFileSystem*>& programs() {
    static std::map<long, FaultyFileSystem*> live;
    return live;
  }
  static long next_program() {
    static long next = kFirstProgram;
    return next++;
  }
  const long id_ = next_program();
  bool durable_ = true;
  std::map<int, std::shared_ptr<File>> files_;
  std::vector<Undo> unsynced_;
  std::vector<NameChange> names_;
  Chooser choose_;
};

// Puts a file system in place for an engine for the life of the object.
class FilesInPlace {
 public:
  FilesInPlace(engine::Engine& engine, engine::FileSystem& fs) : engine_(engine) {
    engine_.use_files(&fs);
  }
  ~FilesInPlace() { engine_.use_files(nullptr); }
  FilesInPlace(const FilesInPlace&) = delete;
  FilesInPlace& operator=(const FilesInPlace&) = delete;

 private:
  engine::Engine& engine_;
};

}  // namespace kly::test
