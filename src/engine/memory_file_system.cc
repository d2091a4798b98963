/*
 * An in-memory FileSystem: each file is a shared Node that any number of names and open
 * descriptors may point at, and every data change is both applied to its current bytes and queued
 * as an unsynced Change. sync replays that queue onto the node's synced copy, and sync_folder
 * copies one folder's current names into a separate durable name map. A power cut, either forced
 * or set off by a countdown of changing calls in check, puts every file back to its synced bytes
 * and the names back to the durable map. With a chooser set, a file may instead come back with a
 * mix of sector states and sizes from the writes since. After a cut, each call that passes through
 * check fails with EIO until restore_power.
 */
#include "engine/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstring>
#include <set>

namespace kly::engine {

namespace {

// The unit in which cut_now, with a chooser, picks which state of each written region survives.
constexpr size_t kSector = 512;
// Times are counted in steps of a microsecond from here (a day in 2026).
constexpr int64_t kClockStart = 1781000000LL * 1000000000LL;

// The name as the file system keeps it: slashes forward, no "./" parts, no repeated slashes.
std::string plain(const std::string& name) {
  // Example: "a\\.\\b//c/" gives "a/b/c"; "./x" gives "x"; a lone "." gives an empty string.
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i] == '\\' ? '/' : name[i];
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    if (c == '.' && (out.empty() || out.back() == '/') &&
        (i + 1 == name.size() || name[i + 1] == '/' || name[i + 1] == '\\')) {
      // Skips the separator after the dot as well, since the loop's own ++i then steps past it.
      ++i;  // a "./" part (or a last ".")
      continue;
    }
    out.push_back(c);
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// The folder a plain name is in ("." for a name without one), as sync_folder is asked for it.
std::string folder_of(const std::string& name) {
  // Example: "a/b/c" gives "a/b", "/x" gives "/", and "x" gives ".".
  const size_t slash = name.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

// Compares byte by byte with the C locale's tolower; the cast to unsigned char keeps bytes above
// 127 valid arguments.
bool same_without_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Sets errno and answers -1, the POSIX convention the interface promises.
int fail_with(int e) {
  errno = e;
  return -1;
}

}  // namespace

MemoryFileSystem::~MemoryFileSystem() = default;

// next_fd_, next_number_, clock_, capacity_ and the chooser are kept; descriptors handed out
// before now answer EBADF.
void MemoryFileSystem::clear() {
  names_.clear();
  durable_names_.clear();
  open_.clear();
  dead_ = false;
  countdown_ = 0;
  changes_ = 0;
}

// The file is planted as already durable: its bytes, its synced copy and its name in both maps, so
// a later cut keeps it. It replaces only the node under the exact plain name.
void MemoryFileSystem::put(const std::string& name, const void* bytes, size_t size) {
  const std::string at = plain(name);
  std::shared_ptr<Node> node = make_node();
  node->bytes.assign(static_cast<const char*>(bytes), size);
  node->synced = node->bytes;
  names_[at] = node;
  durable_names_[at] = node;
}

// Finds the name without regard to case and returns the current bytes, unsynced writes included.
bool MemoryFileSystem::get(const std::string& name, std::string& bytes) const {
  std::shared_ptr<Node> node = lookup(plain(name));
  if (!node) return false;
  bytes = node->bytes;
  return true;
}

bool MemoryFileSystem::exists(const std::string& name) const {
  return lookup(plain(name)) != nullptr;
}

std::vector<std::string> MemoryFileSystem::names() const {
  std::vector<std::string> out;
  for (const auto& entry : names_) out.push_back(entry.first);
  return out;
}

// Example: with nth 3, the third changing call from now fails with EIO and cuts power. Zero or a
// negative value disarms the countdown.
void MemoryFileSystem::cut_power_at(long nth) { countdown_ = nth > 0 ? nth : 0; }

// Does nothing while already dead, so the files are not rolled back twice.
void MemoryFileSystem::lose_power() {
  if (!dead_) cut_now();
}

// Does not undo the rollback; descriptors stay open, but holds and shares are already gone.
void MemoryFileSystem::restore_power() {
  dead_ = false;
  countdown_ = 0;
}

// Only the whole plain name is compared without case, and the first match in names_ order wins.
std::string MemoryFileSystem::resolve(const std::string& name) {
  const std::string at = plain(name);
  if (names_.count(at) != 0) return at;
  for (const auto& entry : names_) {
    if (same_without_case(entry.first, at)) return entry.first;
  }
  return at;
}

// Descriptor numbers come from next_fd_ and are never reused; the writable flag is what write_at
// and truncate check.
int MemoryFileSystem::open_as(const std::string& name, bool writable) {
  if (check(false) != 0) return -1;
  std::shared_ptr<Node> node = lookup(plain(name));
  if (!node) return fail_with(ENOENT);
  const int fd = next_fd_++;
  open_[fd] = Open{node, writable};
  return fd;
}

// A changing call, so a countdown can land on it. An existing node is truncated through
// change_data, so a cut can bring back its old contents. A new node's name enters names_ only, so
// it is lost at a cut unless its folder is synced.
int MemoryFileSystem::create(const std::string& name) {
  if (check(true) != 0) return -1;
  const std::string at = resolve(name);
  std::shared_ptr<Node> node = lookup(at);
  if (node) {
    change_data(*node, 0, nullptr, 0, 0);
  } else {
    node = make_node();
    names_[at] = node;
  }
  const int fd = next_fd_++;
  open_[fd] = Open{node, true};
  return fd;
}

int MemoryFileSystem::close(int fd) {
  // The descriptor is released whatever happens: a failed close still ends it.
  auto it = open_.find(fd);
  if (it == open_.end()) return fail_with(EBADF);
  if (it->second.node->holder == fd) it->second.node->holder = -1;
  std::erase(it->second.node->sharers, fd);
  open_.erase(it);
  // While dead the descriptor is still released, but the call reports EIO.
  return dead_ ? fail_with(EIO) : 0;
}

long MemoryFileSystem::read_at(int fd, uint64_t offset, void* buffer, size_t count) {
  if (check(false) != 0) return -1;
  Open* f = find(fd);
  if (f == nullptr) return fail_with(EBADF);
  const std::string& bytes = f->node->bytes;
  // An offset at or past the end reads nothing and answers 0.
  if (offset >= bytes.size()) return 0;
  const size_t n = std::min(count, bytes.size() - static_cast<size_t>(offset));
  std::memcpy(buffer, bytes.data() + offset, n);
  return static_cast<long>(n);
}

long MemoryFileSystem::write_at(int fd, uint64_t offset, const void* buffer, size_t count) {
  // The descriptor is checked before check(true), so a bad descriptor does not use up the
  // countdown.
  Open* f = find(fd);
  if (f == nullptr) return fail_with(EBADF);
  if (check(true) != 0) return -1;
  if (!f->writable) return fail_with(EBADF);
  // Written this way so offset plus count cannot overflow. Example: capacity 1000, offset 900,
  // count 200 gives 200 > 100, so ENOSPC and nothing written, never a short write.
  if (offset > capacity_ || count > capacity_ - offset) return fail_with(ENOSPC);
  Node& node = *f->node;
  const size_t at = static_cast<size_t>(offset);  // below the capacity
  // A write past the end zero-fills the gap: size 10 and a write of 5 bytes at 20 give size 25,
  // with bytes 10 to 19 zero.
  change_data(node, at, static_cast<const char*>(buffer), count,
              std::max(node.bytes.size(), at + count));
  return static_cast<long>(count);
}

int MemoryFileSystem::sync(int fd) {
  Open* f = find(fd);
  if (f == nullptr) return fail_with(EBADF);
  if (check(true) != 0) return -1;
  // The changes since the last sync are played on the synced bytes (a large file written in
  // small pieces is not copied whole at each sync).
  Node& node = *f->node;
  // Order matters: each change first sets its size (so a truncate, which carries no bytes, is just
  // a resize) and then places its bytes.
  for (const Change& c : node.unsynced) {
    node.synced.resize(c.size_after, '\0');
    if (!c.bytes.empty()) node.synced.replace(c.offset, c.bytes.size(), c.bytes);
  }
  node.unsynced.clear();
  return 0;
}

// Only names directly in the folder are affected. With names "d/a" and "d/x/b", syncing "d" makes
// "d/a" durable, and it drops any durable "d/" name that has since been removed or renamed away.
int MemoryFileSystem::sync_folder(const std::string& folder) {
  if (check(true) != 0) return -1;
  // "." (the current folder) is the folder of a bare name (plain() makes it empty).
  const std::string named = plain(folder);
  const std::string synced = named.empty() ? "." : named;
  for (auto it = durable_names_.begin(); it != durable_names_.end();) {
    it = folder_of(it->first) == synced ? durable_names_.erase(it) : std::next(it);
  }
  for (const auto& entry : names_) {
    if (folder_of(entry.first) == synced) durable_names_[entry.first] = entry.second;
  }
  return 0;
}

// Ranges are ignored: within one program record locks never conflict, so any live descriptor
// succeeds.
int MemoryFileSystem::lock(int fd, uint64_t, uint64_t, bool) {
  if (check(false) != 0) return -1;
  return find(fd) == nullptr ? fail_with(EBADF) : 0;
}

int MemoryFileSystem::create_new(const std::string& name) {
  if (check(false) != 0) return -1;
  // The lookup ignores case, so an existing "A.DBF" refuses "a.dbf"; create then makes the counted
  // check.
  if (lookup(plain(name))) return fail_with(EEXIST);
  return create(name);
}

int MemoryFileSystem::hold_file(int fd) {
  if (check(false) != 0) return -1;
  Open* f = find(fd);
  if (f == nullptr) return fail_with(EBADF);
  Node& node = *f->node;
  // Refused while another descriptor holds or shares the file; a descriptor that only shares it
  // itself is upgraded, losing its share.
  if (node.holder >= 0 && node.holder != fd) return fail_with(EWOULDBLOCK);
  if (std::any_of(node.sharers.begin(), node.sharers.end(), [fd](int s) { return s != fd; }))
    return fail_with(EWOULDBLOCK);
  std::erase(node.sharers, fd);
  node.holder = fd;
  return 0;
}

int MemoryFileSystem::share_file(int fd) {
  if (check(false) != 0) return -1;
  Open* f = find(fd);
  if (f == nullptr) return fail_with(EBADF);
  Node& node = *f->node;
  if (node.holder >= 0 && node.holder != fd) return fail_with(EWOULDBLOCK);
  // A holder asking to share gives up its exclusive hold; a descriptor is listed only once.
  if (node.holder == fd) node.holder = -1;
  if (std::find(node.sharers.begin(), node.sharers.end(), fd) == node.sharers.end())
    node.sharers.push_back(fd);
  return 0;
}

int MemoryFileSystem::rename(const std::string& from, const std::string& to) {
  if (check(true) != 0) return -1;
  // Exact plain names with no case folding; an existing target is overwritten. The durable map is
  // unchanged, so a cut before sync_folder brings the old name back.
  const std::string a = plain(from), b = plain(to);
  auto it = names_.find(a);
  if (it == names_.end()) return fail_with(ENOENT);
  std::shared_ptr<Node> node = it->second;
  names_.erase(it);
  names_[b] = node;
  // Only the change time moves, as for any change to a file's entry.
  node->changed = clock_ += 1000;
  return 0;
}

int MemoryFileSystem::link(const std::string& from, const std::string& to) {
  if (check(true) != 0) return -1;
  const std::string a = plain(from), b = plain(to);
  auto it = names_.find(a);
  if (it == names_.end()) return fail_with(ENOENT);
  if (names_.count(b) != 0) return fail_with(EEXIST);
  // Both names share one node, so writes through either show under both, and status gives the same
  // number.
  names_[b] = it->second;
  it->second->changed = clock_ += 1000;
  return 0;
}

int MemoryFileSystem::remove(const std::string& name) {
  if (check(true) != 0) return -1;
  // Only the name goes; open descriptors keep the node and can still read and write it.
  if (names_.erase(plain(name)) == 0) return fail_with(ENOENT);
  return 0;
}

int MemoryFileSystem::truncate(int fd, uint64_t size) {
  Open* f = find(fd);
  if (f == nullptr) return fail_with(EBADF);
  if (check(true) != 0) return -1;
  // A read-only descriptor gets EINVAL, as ftruncate gives.
  if (!f->writable) return fail_with(EINVAL);
  if (size > capacity_) return fail_with(ENOSPC);
  // Recorded as a change with no bytes, so sync and a cut replay it as a resize.
  change_data(*f->node, static_cast<size_t>(size), nullptr, 0, static_cast<size_t>(size));
  return 0;
}

int64_t MemoryFileSystem::size(int fd) {
  if (check(false) != 0) return -1;
  Open* f = find(fd);
  if (f == nullptr) return fail_with(EBADF);
  return static_cast<int64_t>(f->node->bytes.size());
}

namespace {

void fill_status(uint64_t number, int64_t born, int64_t modified, int64_t changed,
                 uint64_t size, FileStatus& out) {
  // Every file is regular and on device 1; stored times are offsets added to kClockStart.
  out = FileStatus{};
  out.regular = true;
  out.size = size;
  out.modified_ns = kClockStart + modified;
  out.changed_ns = kClockStart + changed;
  out.number = number;
  out.device = 1;
  out.born_ns = kClockStart + born;
}

}  // namespace

int MemoryFileSystem::status(const std::string& name, FileStatus& out) {
  if (check(false) != 0) return -1;
  // Goes through resolve and then lookup, so a name found without case still answers.
  std::shared_ptr<Node> node = lookup(resolve(name));
  if (!node) return fail_with(ENOENT);
  fill_status(node->number, node->born, node->modified, node->changed, node->bytes.size(), out);
  return 0;
}

int MemoryFileSystem::status(int fd, FileStatus& out) {
  if (check(false) != 0) return -1;
  Open* f = find(fd);
  if (f == nullptr) return fail_with(EBADF);
  const Node& node = *f->node;
  fill_status(node.number, node.born, node.modified, node.changed, node.bytes.size(), out);
  return 0;
}

std::time_t MemoryFileSystem::now() {
  // clock_ moves only when a file is made, changed, renamed, linked or cut back, so without such
  // calls the seconds never change.
  return static_cast<std::time_t>((kClockStart + clock_) / 1000000000);
}

// Only changing calls count in changes_ and run the countdown, and the call that reaches zero
// itself fails.
int MemoryFileSystem::check(bool changing) {
  if (dead_) return fail_with(EIO);
  if (!changing) return 0;
  ++changes_;
  if (countdown_ > 0 && --countdown_ == 0) {
    cut_now();
    return fail_with(EIO);
  }
  return 0;
}

MemoryFileSystem::Open* MemoryFileSystem::find(int fd) {
  auto it = open_.find(fd);
  return it == open_.end() ? nullptr : &it->second;
}

std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::lookup(const std::string& name) const {
  auto it = names_.find(name);
  if (it != names_.end()) return it->second;
  // The whole name is compared without case, and the first match in names_ order is returned.
  for (const auto& entry : names_) {
    if (same_without_case(entry.first, name)) return entry.second;
  }
  return nullptr;
}

std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::make_node() {
  auto node = std::make_shared<Node>();
  node->number = next_number_++;
  // A new file's birth, change and modification times are one fresh tick.
  node->born = node->modified = node->changed = clock_ += 1000;
  return node;
}

void MemoryFileSystem::change_data(Node& node, size_t offset, const char* bytes, size_t count,
                                   size_t size) {
  // The caller makes size at least offset plus count, so the copy stays inside the bytes.
  if (node.bytes.size() != size) node.bytes.resize(size, '\0');
  if (count > 0) std::memcpy(node.bytes.data() + offset, bytes, count);
  // Keeps a copy of the bytes and the size afterwards, so sync and a cut can replay the change.
  node.unsynced.push_back(Change{offset, std::string(bytes == nullptr ? "" : bytes, count), size});
  node.modified = node.changed = clock_ += 1000;
}

// Each file goes back to its last sync, with what the chooser keeps of the writes since; each
// folder's names go back to its last sync. A file that lost anything has a new change time.
void MemoryFileSystem::cut_now() {
  dead_ = true;
  countdown_ = 0;
  std::set<Node*> seen;
  std::vector<Node*> nodes;
  // Each node is collected once from current names, durable names and descriptors, so a file under
  // two names, or reachable only through a descriptor, is rolled back once.
  auto note = [&](const std::shared_ptr<Node>& n) {
    if (seen.insert(n.get()).second) nodes.push_back(n.get());
  };
  for (const auto& entry : names_) note(entry.second);
  for (const auto& entry : durable_names_) note(entry.second);
  for (const auto& entry : open_) note(entry.second.node);
  for (Node* node : nodes) {
    if (node->unsynced.empty()) continue;
    std::string out = node->synced;
    if (choose_) {
      // Replays the writes on the synced bytes, noting each touched sector's states.
      std::string now = node->synced;
      // The synced size followed by each size afterwards; the chooser may leave the file at any of
      // these lengths.
      std::vector<size_t> sizes{now.size()};
      std::map<size_t, std::vector<std::string>> sectors;
      auto sector_of = [](const std::string& bytes, size_t n) {
        std::string s(kSector, '\0');
        if (n * kSector < bytes.size())
          bytes.copy(s.data(), std::min(kSector, bytes.size() - n * kSector), n * kSector);
        return s;
      };
      for (const Change& c : node->unsynced) {
        // from is clamped to the current end, so a gap a write zero-fills counts as touched.
        const size_t from = std::min(c.offset, now.size());
        now.resize(c.size_after, '\0');
        if (!c.bytes.empty()) now.replace(c.offset, c.bytes.size(), c.bytes);
        sizes.push_back(c.size_after);
        // At least one byte is marked, so a bare resize marks the sector at its cut point.
        // Example: 1000 synced bytes and 100 written at 1500 mark sectors 1 to 3.
        const size_t to = std::max(c.offset + c.bytes.size(), from + 1);
        for (size_t n = from / kSector; n * kSector < to; ++n) {
          std::vector<std::string>& states = sectors[n];
          // Each sector's first state is its synced content, so the chooser can keep the old
          // sector.
          if (states.empty()) states.push_back(sector_of(node->synced, n));
          states.push_back(sector_of(now, n));
        }
      }
      // The modulo keeps any answer of the chooser within range.
      out.resize(sizes[choose_(sizes.size()) % sizes.size()], '\0');
      for (const auto& [n, states] : sectors) {
        // Sectors past the chosen size are dropped, and the last partial sector is cut to fit.
        if (n * kSector >= out.size()) continue;
        const std::string& pick = states[choose_(states.size()) % states.size()];
        const size_t length = std::min(kSector, out.size() - n * kSector);
        out.replace(n * kSector, length, pick.substr(0, length));
      }
    }
    node->bytes = out;
    node->synced = std::move(out);
    node->unsynced.clear();
    node->modified = node->changed = clock_ += 1000;
  }
  // Names made or renamed since their folder's last sync vanish, and names removed since it come
  // back.
  names_ = durable_names_;
  // Holds and shares end as if the program had stopped, though the descriptors stay in open_.
  for (auto& entry : open_) {
    entry.second.node->holder = -1;
    entry.second.node->sharers.clear();
  }
}

}  // namespace kly::engine
