// DOS file services over POSIX descriptors, with DOS's case-blind name matching done one folder
// at a time.
#include "platform/pc/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>
#include <vector>

namespace kly::platform {
namespace {

// Uses lstat, so a dangling symbolic link counts as existing, and dos_resolve then keeps that name
// as typed instead of matching by case.
bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Folds only ASCII a..z, so bytes above 127 must match exactly. It is true only when both strings
// end together: "games.dbf" matches "GAMES.DBF", but "games" does not.
bool same_ignoring_case(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return i == a.size() && b[i] == '\0';
}

// The entry of folder dir that equals name without regard to case; the smallest in byte order
// when there are several.
std::optional<std::string> match_in_folder(const std::string& dir, const std::string& name) {
  // The first part of a relative name has dir "", which means the current folder.
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* e = ::readdir(d)) {
    // With several matches, such as Games.dbf and GAMES.DBF, the smaller byte string wins ('A'
    // 0x41 sorts before 'a' 0x61). The result is therefore GAMES.DBF whatever order readdir gives.
    if (same_ignoring_case(name, e->d_name) && (!best || std::string(e->d_name) < *best)) {
      best = e->d_name;
    }
  }
  ::closedir(d);
  return best;
}

int open_flags(DosAccess access) {
  switch (access) {
    case DosAccess::kRead:
      return O_RDONLY;
    case DosAccess::kWrite:
      return O_WRONLY;
    case DosAccess::kReadWrite:
      return O_RDWR;
  }
  // A value outside the three enumerators opens read-only.
  return O_RDONLY;
}

// Opens and refuses folders, which DOS never hands out as files.
int open_file(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    // O_CLOEXEC keeps the descriptor out of programs this process executes. An open cut short by a
    // signal is retried.
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st;
  // If fstat itself fails, the descriptor is still returned.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return -1;
  }
  return fd;
}

int set_lock(int fd, short type, long offset, long length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  // F_SETLK does not wait: it fails at once when another process holds an overlapping range.
  return ::fcntl(fd, F_SETLK, &fl) == 0 ? 0 : -1;
}

}  // namespace

// Example: for "DATA\games.dbf", where folder Data holds GAMES.DBF, the name becomes
// "DATA/games.dbf". "DATA" is then matched in "" to give "Data/", and "games.dbf" is matched in
// "Data/" to give "Data/GAMES.DBF". Runs of slashes are skipped by find_first_not_of.
std::string dos_resolve(const std::string& typed) {
  std::string name = typed;
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  if (name.empty() || exists(name)) return name;

  std::string resolved = name[0] == '/' ? "/" : "";
  size_t pos = name.find_first_not_of('/');
  while (pos != std::string::npos && pos < name.size()) {
    size_t end = name.find('/', pos);
    const std::string part = name.substr(pos, end == std::string::npos ? end : end - pos);
    const std::string dir = resolved;
    std::string next = dir + part;
    if (!exists(next)) {
      const std::optional<std::string> found = match_in_folder(dir, part);
      // From the first part with no match on, nothing more is looked up, so later parts keep their
      // typed case.
      if (!found) return dir + name.substr(pos);  // the rest stays as typed
      next = dir + *found;
    }
    if (end == std::string::npos) return next;
    resolved = next + "/";
    pos = name.find_first_not_of('/', end);
  }
  // Reached only when the name ends in slashes; the result then keeps one trailing slash.
  return resolved;
}

int dos_open(const std::string& name, DosAccess access) {
  return open_file(dos_resolve(name), open_flags(access), 0);
}

int dos_create(const std::string& name) {
  return open_file(dos_resolve(name), O_RDWR | O_CREAT | O_TRUNC, 0666);
}

long dos_read(int fd, void* buffer, unsigned long count) {
  auto* p = static_cast<char*>(buffer);
  unsigned long done = 0;
  // Loops because read may return fewer bytes than asked. A count below the request therefore
  // means the end of the file was reached.
  while (done < count) {
    const ssize_t n = ::read(fd, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<unsigned long>(n);
  }
  return static_cast<long>(done);
}

long dos_write(int fd, const void* buffer, unsigned long count) {
  const auto* p = static_cast<const char*>(buffer);
  unsigned long done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes is treated as failure, so the loop cannot spin forever.
    if (n <= 0) return -1;
    done += static_cast<unsigned long>(n);
  }
  return static_cast<long>(done);
}

long dos_seek(int fd, long offset, int whence) {
  return static_cast<long>(::lseek(fd, static_cast<off_t>(offset), whence));
}

int dos_close(int fd) { return ::close(fd); }

int dos_lock(int fd, long offset, long length) { return set_lock(fd, F_WRLCK, offset, length); }

int dos_unlock(int fd, long offset, long length) { return set_lock(fd, F_UNLCK, offset, length); }

int dos_error_code(int errno_value) {
  switch (errno_value) {
    case ENOENT:
      return 2;
    case ENOTDIR:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return 5;
    case EBADF:
      return 6;
    // EAGAIN is one of the errors F_SETLK reports for a range another process holds.
    case EAGAIN:
    case EDEADLK:
      return 33;
    case EEXIST:
      return 80;
    default:
      return 31;
  }
}

bool dos_find_file(const std::string& name) {
  struct stat st;
  // stat follows links, so a link to a regular file is found, while folders and devices are not.
  return ::stat(dos_resolve(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string dos_current_directory() {
  std::vector<char> buf(256);
  // Doubles the buffer while getcwd reports ERANGE. Any other failure gives an empty string.
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return std::string();
    buf.resize(buf.size() * 2);
  }
  return std::string(buf.data());
}

DosDate dos_get_date() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  // tm_year counts from 1900 and tm_mon from 0, so both are shifted to calendar numbers.
  return DosDate{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday};
}

DosTime dos_get_time() {
  timeval tv{};
  ::gettimeofday(&tv, nullptr);
  const std::time_t secs = tv.tv_sec;
  std::tm tm{};
  ::localtime_r(&secs, &tm);
  // Microseconds divided by 10000 give hundredths 0..99: 987654 µs gives 98.
  return DosTime{tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(tv.tv_usec / 10000)};
}

}  // namespace kly::platform
