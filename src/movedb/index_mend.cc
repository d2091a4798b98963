#include "movedb/index_mend.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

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
#include "platform/dos_files.h"

namespace kly::movedb {

namespace {

// A table file read whole: its record count, record length and the records.
struct TableImage {
  std::string problem;  // empty when the table could be read
  uint32_t count = 0;
  uint16_t record_length = 0;
  std::string records;  // count * record_length bytes, deletion flags included
};

bool read_all(int fd, long offset, void* out, size_t size) {
  if (platform::dos_seek(fd, offset, SEEK_SET) != offset) return false;
  auto* p = static_cast<char*>(out);
  while (size > 0) {
    long n = platform::dos_read(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

TableImage read_table(const std::string& path, int key_length) {
  TableImage img;
  int fd = platform::dos_open(path, platform::DosAccess::kRead);
  if (fd < 0) {
    img.problem = "table: cannot open " + path;
    return img;
  }
  uint8_t prefix[engine::kHeaderPrefix];
  if (!read_all(fd, 0, prefix, sizeof prefix)) {
    img.problem = "table: no header";
  } else {
    img.count = engine::get_le32(prefix + engine::kOffRecordCount);
    uint16_t header_length = engine::get_le16(prefix + engine::kOffHeaderLength);
    img.record_length = engine::get_le16(prefix + engine::kOffRecordLength);
    uint64_t bytes = static_cast<uint64_t>(img.count) * img.record_length;
    long size = platform::dos_seek(fd, 0, SEEK_END);
    if (img.record_length < key_length + 1 || header_length < engine::kHeaderPrefix) {
      img.problem = "table: unusable header";
    } else if (size < 0 || header_length + bytes > static_cast<uint64_t>(size)) {
      img.problem = "table: shorter than its record count";
    } else {
      img.records.resize(static_cast<size_t>(bytes));
      if (!read_all(fd, header_length, img.records.data(), img.records.size()))
        img.problem = "table: shorter than its record count";
    }
  }
  platform::dos_close(fd);
  return img;
}

// Keeps the index about to be replaced as NAME.bad (one generation: an older one goes). A second
// name for the same file, so the index stays under its own name until the new one replaces it;
// a copy where the file system has no such names.
void keep_old_index(const std::string& target) {
  const std::string bad = bad_index_file(target);
  std::error_code ec;
  std::filesystem::remove(bad, ec);
  std::filesystem::create_hard_link(target, bad, ec);
  if (ec) {
    ec.clear();
    std::filesystem::copy_file(target, bad, std::filesystem::copy_options::overwrite_existing, ec);
  }
  if (ec) engine::raise(engine::kErrBadIndex, (bad + ": " + ec.message()).c_str());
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

std::string index_header_problem(const std::string& path, const TableDef& def) {
  int fd = platform::dos_open(path, platform::DosAccess::kRead);
  if (fd < 0) return "cannot be read";
  uint8_t page0[engine::kNdxPageSize];
  bool ok = read_all(fd, 0, page0, sizeof page0);
  platform::dos_close(fd);
  if (!ok) return "shorter than an index header";
  engine::NdxHeader h = engine::ndx_decode_header(page0);
  const std::string problem = engine::ndx_header_problem(h);
  if (!problem.empty()) return "damaged header: " + problem;
  if (h.key_length != def.key_length || h.key_type != def.key_type ||
      expression_form(engine::ndx_expression(page0)) != expression_form(def.key_expression))
    return std::string("its key is not ") + def.key_expression;
  return "";
}

bool index_header_usable(const std::string& path, const TableDef& def) {
  return index_header_problem(path, def).empty();
}

std::vector<std::string> index_problems(const std::string& table_path,
                                        const std::string& index_path, const TableDef& def) {
  TableImage img = read_table(table_path, def.key_length);
  if (!img.problem.empty()) return {img.problem};
  engine::NdxTreeReport report =
      engine::check_tree_file(platform::dos_resolve(index_path), static_cast<long>(img.count));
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
  if (!platform::dos_find_file(index_path) || !index_header_usable(index_path, def)) return false;
  std::vector<std::string> problems = index_problems(table_path, index_path, def);
  if (problems.empty() || problems.front().rfind("table:", 0) == 0) return false;

  const std::string target = platform::dos_resolve(index_path);
  const std::string fresh = target + ".new";
  engine::ndx_create(engine, fresh.c_str(), def.key_expression, def.key_type, def.key_length);
  engine::DbfTable* t = engine::dbf_open(engine, table_path.c_str(), 0);
  int code = 0;
  uint16_t error = 0;
  std::string message;
  {
    engine::ErrorFrame frame(engine, 0);
    code = frame.run([&] {
      engine::ndx_open(*t, fresh.c_str(), 1);
      engine::NdxIndex& ix = *engine::ndx_slot(*t, 1);
      const uint32_t count = engine::dbf_record_count(*t);
      for (uint32_t r = 1; r <= count; ++r) {
        engine::dbf_goto(*t, static_cast<int32_t>(r), 0);
        std::string key = engine::ndx_record_key(ix, *t);
        const auto* bytes = reinterpret_cast<const uint8_t*>(key.data());
        if (!engine::ndx_find_entry(ix, bytes, r)) engine::ndx_insert(ix, bytes, r);
      }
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
    engine::raise(error, message.empty() ? nullptr : message.c_str());
  }
  engine::dbf_close(t);
  keep_old_index(target);
  engine::file_rename(engine.files(), fresh, target);
  engine::sync_folder_of(engine, target.c_str());
  return true;
}

}  // namespace kly::movedb
