// The index tree checker; see ndx_check.h for the invariants it reports.
#include "engine/ndx_check.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace kly::engine {
namespace {

// Renders a key for a problem message. An 8-byte numeric key is shown as its double with 17
// significant digits, enough to tell any two doubles apart. Any other key is quoted, with each
// byte outside printable ASCII written as \xNN, so the bytes 'A', 0x01 show as "A\x01".
std::string printable(const std::string& key, uint16_t key_type) {
  if (key_type == kNdxNumericKey && key.size() == 8) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g",
                  ndx_get_number(reinterpret_cast<const uint8_t*>(key.data())));
    return buf;
  }
  std::string out = "\"";
  for (unsigned char c : key) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out + "\"";
}

// State shared across one walk from the root. visited_ catches cycles and pages reached twice.
// leaf_level_ is fixed by the first leaf reached, and every later leaf is compared with it.
// last_key_ carries the previous leaf key across pages, so order is checked over the whole tree in
// walking order, not only within a page.
class TreeWalk {
 public:
  TreeWalk(const NdxHeader& h, const NdxPageSource& read, NdxTreeReport& report)
      : h_(h), read_(read), report_(report) {}

  // Walks the subtree of page n at `level`; returns whether it holds a key, the greatest in
  // `greatest`.
  bool walk(uint32_t n, int level, std::string& greatest) {
    // Page 0 holds the header, so it cannot be a tree page, and neither can anything at or past
    // next_free (invariant 2).
    if (n == 0 || n >= h_.next_free) {
      problem("page %u (level %d) lies outside the pages in use (next free %u)", n, level,
              h_.next_free);
      return false;
    }
    // This runs before the depth test and the read, so a cycle stops at its second visit instead
    // of recursing.
    if (!visited_.insert(n).second) {
      problem("page %u is reached more than once", n);
      return false;
    }
    // Bounds the recursion on a damaged tree whose levels chain deeper than the format allows.
    if (level >= kNdxMaxDepth) {
      problem("page %u lies deeper than %d levels", n, kNdxMaxDepth);
      return false;
    }
    uint8_t buf[kNdxPageBuffer] = {};
    if (!read_(n, buf)) {
      problem("page %u cannot be read", n);
      return false;
    }
    ++report_.pages;
    NdxPage page{buf, h_.entry_size};
    uint32_t raw = page.key_count();
    // The count is stored in four bytes, so a value above 0xFF means a high byte is set (invariant
    // 3). The problem is reported and the walk goes on.
    if (raw > 0xFF) problem("page %u: high bytes of the key count are not zero (%u)", n, raw);
    int count = static_cast<int>(raw);
    // An oversized count is clamped so that only entries inside the page are read. For example, a
    // count of 300 with 30 keys a page walks 30 entries, and 30 is what report_.keys gains.
    if (raw > h_.keys_per_page) {
      problem("page %u holds %u keys, more than %u", n, raw, h_.keys_per_page);
      count = h_.keys_per_page;
    }
    report_.keys += static_cast<uint64_t>(count);
    if (page.is_leaf()) return walk_leaf(page, n, level, count, greatest);
    return walk_branch(page, n, level, count, greatest);
  }

  int leaf_level() const { return leaf_level_; }

 private:
  bool walk_leaf(const NdxPage& page, uint32_t n, int level, int count, std::string& greatest) {
    ++report_.leaf_pages;
    // The report's depth is this level plus one.
    if (leaf_level_ < 0) leaf_level_ = level;
    if (level != leaf_level_)
      problem("leaf page %u lies at level %d, other leaves at level %d", n, level, leaf_level_);
    // An empty leaf is allowed only at level 0, the root of an empty index (invariant 7).
    if (count == 0 && level > 0) problem("leaf page %u below the root holds no key", n);
    for (int i = 0; i < count; ++i) {
      if (i > 0 && page.child(i) != 0) problem("leaf page %u entry %d has a child", n, i);
      if (page.record(i) == 0) problem("leaf page %u entry %d has record number 0", n, i);
      std::string key(reinterpret_cast<const char*>(page.key(i)), h_.key_length);
      // The comparison is with the last leaf key met anywhere so far, so a key smaller than the
      // end of the preceding leaf is caught. Equal keys pass (invariant 5).
      if (have_last_ && compare(key, last_key_) < 0)
        problem("page %u entry %d: key %s is smaller than the key before it %s", n, i,
                printable(key, h_.key_type).c_str(), printable(last_key_, h_.key_type).c_str());
      last_key_ = key;
      have_last_ = true;
      // Every entry is kept, even one out of order, for check_records.
      report_.entries.push_back({key, page.record(i)});
    }
    // Only an empty leaf returns false, leaving greatest untouched.
    if (count == 0) return false;
    greatest = last_key_;
    return true;
  }

  // A non-leaf page with count keys has count + 1 children. Entries 0 to count - 1 each carry a
  // key and a child, and entry count holds only the trailing child. That is why the loop runs to i
  // <= count and breaks before reading a key for the trailing entry. greatest ends as that of the
  // last child whose subtree holds a key.
  bool walk_branch(const NdxPage& page, uint32_t n, int level, int count, std::string& greatest) {
    bool any = false;
    for (int i = 0; i <= count; ++i) {
      uint32_t child = page.child(i);
      if (i < count && page.record(i) != 0)
        problem("non-leaf page %u entry %d has record number %u", n, i, page.record(i));
      // A missing child is reported and skipped, so its key is not compared either.
      if (child == 0) {
        problem("non-leaf page %u entry %d has no child", n, i);
        continue;
      }
      std::string sub;
      bool has = walk(child, level + 1, sub);
      if (has) {
        greatest = sub;
        any = true;
      }
      if (i == count) break;
      std::string key(reinterpret_cast<const char*>(page.key(i)), h_.key_length);
      // Invariant 6. A child whose subtree yields no key (an empty, unreadable or rejected page)
      // has nothing to compare with, so it gets no second problem.
      if (has && compare(key, sub) != 0)
        problem("non-leaf page %u entry %d: key %s differs from the greatest key %s of page %u", n,
                i, printable(key, h_.key_type).c_str(), printable(sub, h_.key_type).c_str(),
                child);
    }
    return any;
  }

  int compare(const std::string& a, const std::string& b) const {
    return ndx_compare_stored(reinterpret_cast<const uint8_t*>(a.data()),
                              reinterpret_cast<const uint8_t*>(b.data()), h_.key_length,
                              h_.key_type);
  }

  // Messages longer than the buffer are cut short by snprintf rather than overrunning it.
  template <class... Args>
  void problem(const char* fmt, Args... args) {
    char buf[300];
    std::snprintf(buf, sizeof buf, fmt, args...);
    report_.problems.emplace_back(buf);
  }

  const NdxHeader& h_;
  const NdxPageSource& read_;
  NdxTreeReport& report_;
  std::set<uint32_t> visited_;
  int leaf_level_ = -1;
  bool have_last_ = false;
  std::string last_key_;
};

// Invariant 8: every record from 1 to record_count has exactly one entry, and no entry names
// another record.
void check_records(NdxTreeReport& report, long record_count) {
  // Sorting puts duplicates side by side. Entries for records 3, 1, 3 sort to 1 3 3, and the
  // second 3 is reported as a duplicate.
  std::vector<uint32_t> records;
  records.reserve(report.entries.size());
  for (const auto& e : report.entries) records.push_back(e.record);
  std::sort(records.begin(), records.end());
  for (size_t i = 0; i < records.size(); ++i) {
    if (i > 0 && records[i] == records[i - 1]) {
      report.problems.push_back("record " + std::to_string(records[i]) +
                                " has more than one entry");
    } else if (records[i] > static_cast<unsigned long>(record_count)) {
      report.problems.push_back("record " + std::to_string(records[i]) +
                                " lies beyond the record count " + std::to_string(record_count));
    }
  }
  // Duplicates are dropped, then the distinct records in 1..record_count are counted. With
  // record_count 5 and entries 1 2 2 4 9, the distinct records are 1 2 4 9, three lie in range,
  // and the report says "2 of 5 records have no entry".
  auto last = std::unique(records.begin(), records.end());
  long in_range = std::count_if(records.begin(), last, [&](uint32_t r) {
    return r >= 1 && r <= static_cast<unsigned long>(record_count);
  });
  if (in_range != record_count)
    report.problems.push_back(std::to_string(record_count - in_range) + " of " +
                              std::to_string(record_count) + " records have no entry");
}

}  // namespace

NdxTreeReport check_tree(const NdxHeader& header, const NdxPageSource& read, long record_count) {
  NdxTreeReport report;
  // A header problem alone does not stop the walk. Only the sizes the walk uses to locate entries
  // and compare keys do.
  std::string bad = ndx_header_problem(header);
  if (!bad.empty()) {
    report.problems.push_back("header: " + bad);
    // Sizes the walk cannot trust stop it; a bad root is reported by the walk itself.
    if (header.key_length < 1 || header.key_length > kNdxMaxKeyLength ||
        header.entry_size != ndx_entry_size(header.key_length) ||
        header.keys_per_page != ndx_keys_per_page(header.key_length) ||
        (header.key_type == kNdxNumericKey && header.key_length != 8))
      return report;
  }
  TreeWalk walk(header, read, report);
  std::string greatest;
  walk.walk(header.root, 0, greatest);
  // When no leaf is reached, leaf_level() stays -1 and the depth is 0.
  report.depth = walk.leaf_level() + 1;
  if (record_count >= 0) check_records(report, record_count);
  return report;
}

NdxTreeReport check_tree_file(const std::string& path, long record_count, FileSystem& fs) {
  NdxTreeReport report;
  const int fd = fs.open_read(path);
  if (fd < 0) {
    report.problems.push_back("cannot open " + path);
    return report;
  }
  // A page is read whole or not at all (a read stopping short at the end of the file).
  auto read = [&](uint32_t n, uint8_t* page) {
    size_t done = 0;
    while (done < kNdxPageSize) {
      const long got = fs.read_at(fd, static_cast<uint64_t>(n) * kNdxPageSize + done, page + done,
                                  kNdxPageSize - done);
      // A result of 0 (end of file) or below (an error) fails the page. A short read carries on
      // from where it stopped.
      if (got <= 0) return false;
      done += static_cast<size_t>(got);
    }
    return true;
  };
  uint8_t page0[kNdxPageSize] = {};
  const bool read_ok = read(0, page0);
  // The size is taken while fd is open. It is checked after the walk.
  const int64_t size = fs.size(fd);
  if (!read_ok) {
    fs.close(fd);
    report.problems.push_back("file shorter than one page");
    return report;
  }
  // The header is decoded without any check. check_tree judges it.
  NdxHeader h = ndx_decode_header(page0);
  report = check_tree(h, read, record_count);
  // The read lambda uses fd, so the close has to follow check_tree.
  fs.close(fd);
  // Each page in use is 512 bytes, so next_free 5 needs a file of exactly 2560 bytes.
  if (size != static_cast<int64_t>(h.next_free) * kNdxPageSize)
    report.problems.push_back("file size " + std::to_string(size) + " is not next free page " +
                              std::to_string(h.next_free) + " x 512");
  return report;
}

}  // namespace kly::engine
