#include "movedb/index_mend.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine/dbf_sync.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/error_codes.h"
#include "engine/field_value.h"
#include "engine/file_io.h"
#include "engine/ndx_check.h"
#include "engine/ndx_format.h"
#include "engine/ndx_index.h"
#include "engine/table_format.h"
#include "movedb/database_files.h"

namespace kly::movedb {

namespace {

// A table file read whole: its record count, record length and the records.
struct TableImage {
  std::string problem;  // empty when the table could be read
  uint32_t count = 0;
  uint16_t record_length = 0;
  std::string records;  // count * record_length bytes, deletion flags included
};

// Reads size bytes at offset: true when they were all there, false when the file ends first. A
// failing read raises errno with the path: a disk that cannot answer is not a short file.
bool read_all(engine::FileSystem& fs, int fd, uint64_t offset, void* out, size_t size,
              const std::string& path) {
  auto* p = static_cast<uint8_t*>(out);
  while (size > 0) {
    const long n = fs.read_at(fd, offset, p, size);
    if (n < 0) engine::raise_errno(path.c_str());
    if (n == 0) return false;
    p += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A file opened for reading, closed when the scope ends; raises errno with the path when it
// cannot be opened.
class ReadFile {
 public:
  ReadFile(engine::FileSystem& fs, const std::string& path) : fs_(fs), fd_(fs.open_read(path)) {
    if (fd_ < 0) engine::raise_errno(path.c_str());
  }
  ~ReadFile() { engine::engine_close(fs_, fd_); }
  ReadFile(const ReadFile&) = delete;
  ReadFile& operator=(const ReadFile&) = delete;
  int fd() const { return fd_; }

 private:
  engine::FileSystem& fs_;
  int fd_;
};

TableImage read_table(engine::FileSystem& fs, const std::string& path, int key_length) {
  TableImage img;
  ReadFile f(fs, path);
  uint8_t prefix[engine::kHeaderPrefix];
  if (!read_all(fs, f.fd(), 0, prefix, sizeof prefix, path)) {
    img.problem = "table: no header";
    return img;
  }
  img.count = engine::get_le32(prefix + engine::kOffRecordCount);
  const uint16_t header_length = engine::get_le16(prefix + engine::kOffHeaderLength);
  img.record_length = engine::get_le16(prefix + engine::kOffRecordLength);
  const uint64_t bytes = static_cast<uint64_t>(img.count) * img.record_length;
  const uint64_t size = engine::file_size(fs, f.fd());
  if (img.record_length < key_length + 1 || header_length < engine::kHeaderPrefix) {
    img.problem = "table: unusable header";
  } else if (header_length + bytes > size) {
    img.problem = "table: shorter than its record count";
  } else {
    img.records.resize(static_cast<size_t>(bytes));
    if (!read_all(fs, f.fd(), header_length, img.records.data(), img.records.size(), path))
      img.problem = "table: shorter than its record count";
  }
  return img;
}

// Keeps the index about to be replaced as NAME.bad (one generation: an older one goes). A second
// name for the same file, so the index stays under its own name until the new one replaces it;
// a synced copy where the file system has no such names.
void keep_old_index(engine::FileSystem& fs, const std::string& target) {
  const std::string bad = bad_index_file(target);
  if (engine::file_exists(fs, bad) && fs.remove(bad) != 0) engine::raise_errno(bad.c_str());
  if (fs.link(target, bad) != 0) engine::copy_file(fs, target, bad, true);
}

}  // namespace

std::string bad_index_file(const std::string& index) { return index + ".bad"; }

namespace {

// A key expression as dBASE reads it: letters in either case, blanks between the names.
std::string expression_form(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

}  // namespace

std::string index_header_problem(const std::string& path, const TableDef& def,
                                 engine::FileSystem& fs) {
  uint8_t page0[engine::kNdxPageSize];
  bool whole = false;
  {
    ReadFile f(fs, path);
    whole = read_all(fs, f.fd(), 0, page0, sizeof page0, path);
  }
  if (!whole) return "shorter than an index header";
  engine::NdxHeader h = engine::ndx_decode_header(page0);
  const std::string problem = engine::ndx_header_problem(h);
  if (!problem.empty()) return "damaged header: " + problem;
  if (h.key_length != def.key_length || h.key_type != def.key_type ||
      expression_form(engine::ndx_expression(page0)) != expression_form(def.key_expression))
    return std::string("its key is not ") + def.key_expression;
  return "";
}

std::vector<std::string> index_problems(const std::string& table_path,
                                        const std::string& index_path, const TableDef& def,
                                        engine::FileSystem& fs) {
  TableImage img = read_table(fs, table_path, def.key_length);
  if (!img.problem.empty()) return {img.problem};
  engine::NdxTreeReport report =
      engine::check_tree_file(index_path, static_cast<long>(img.count), fs);
  std::vector<std::string> problems = report.problems;
  const size_t key_length = static_cast<size_t>(def.key_length);
  for (const engine::NdxEntryRef& e : report.entries) {
    if (e.record == 0 || e.record > img.count) continue;  // reported by the checker
    // The key fields are the first fields of the record, so its key is the bytes after the
    // deletion flag.
    const char* rec = img.records.data() + static_cast<size_t>(e.record - 1) * img.record_length;
    if (e.key.size() != key_length || std::memcmp(e.key.data(), rec + 1, key_length) != 0)
      problems.push_back("record " + std::to_string(e.record) + " is not under its key");
  }
  return problems;
}

bool mend_index(engine::Engine& engine, const std::string& table_path,
                const std::string& index_path, const TableDef& def) {
  engine::FileSystem& fs = engine.files();
  if (!engine::file_exists(fs, index_path) || !index_header_problem(index_path, def, fs).empty())
    return false;
  std::vector<std::string> problems = index_problems(table_path, index_path, def, fs);
  if (problems.empty() || problems.front().rfind("table:", 0) == 0) return false;

  const std::string target = fs.resolve(index_path);
  const std::string fresh = target + ".new";
  engine::ndx_create(engine, fresh.c_str(), def.key_expression, def.key_type, def.key_length);
  engine::Table t = engine::dbf_open(engine, table_path.c_str(), 0);
  int code = 0;
  uint16_t error = 0;
  std::string message;
  {
    engine::ErrorFrame frame(engine, 0);
    code = frame.run([&] {
      engine::ndx_open(*t, fresh.c_str(), 1);
      engine::ndx_add_all(*t, 1);  // the new index is empty: built whole, its pages full
      engine::dbf_sync(*t);
    });
    error = frame.code();
    if (frame.message() != nullptr) message = frame.message();
  }
  if (code != 0) {
    {
      engine::ErrorFrame closing(engine, 0);
      closing.run([&] { engine::dbf_close(t); });
    }
    engine::file_remove(engine.files(), fresh);
    message = told_as(message, fresh, target);
    engine::raise(error, message.empty() ? nullptr : message.c_str());
  }
  engine::dbf_close(t);
  keep_old_index(fs, target);
  engine::file_rename(engine.files(), fresh, target);
  engine::sync_folder_of(engine, target.c_str());
  return true;
}

}  // namespace kly::movedb
