// ndxdump: prints an index file readably: the header, every page in use (leaf entries with their
// record numbers, non-leaf entries with their children and the trailing pointer), then what the
// tree checker finds. It reads the file directly and trusts nothing in it.
//
//   ndxdump FILE.NDX            header, pages and check
//   ndxdump -k FILE.NDX         only the (key, record) pairs in key order, one a line
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ndx_check.h"
#include "engine/ndx_format.h"

using namespace kly::engine;

namespace {

// Numeric keys of exactly 8 bytes print through ndx_get_number with %.15g. Any other key prints
// quoted, with bytes outside printable ASCII and the backslash written as \xNN, so bytes 'A',0x00
// show as "A\x00".
std::string show_key(const uint8_t* key, int length, uint16_t type) {
  if (type == kNdxNumericKey && length == 8) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", ndx_get_number(key));
    return buf;
  }
  std::string out = "\"";
  for (int i = 0; i < length; ++i) {
    // The backslash is escaped too, so a key holding the text \x41 cannot be mistaken for an
    // escaped byte.
    if (key[i] >= 0x20 && key[i] < 0x7F && key[i] != '\\') {
      out += static_cast<char>(key[i]);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", key[i]);
      out += buf;
    }
  }
  return out + "\"";
}

void dump_page(const NdxHeader& h, uint32_t n, uint8_t* buf) {
  NdxPage page{buf, h.entry_size};
  uint32_t keys = page.key_count();
  bool leaf = page.is_leaf();
  std::printf("page %u: %s, %u key%s%s\n", n, leaf ? "leaf" : "non-leaf", keys,
              keys == 1 ? "" : "s", keys > h.keys_per_page ? " (more than a page holds)" : "");
  // A key count read from the page is capped at keys_per_page, so a damaged count cannot walk past
  // one page's entries. For example, a count of 300 with keys_per_page 20 lists 20 entries and
  // adds the note.
  uint32_t shown = keys > h.keys_per_page ? h.keys_per_page : keys;
  for (uint32_t i = 0; i < shown; ++i) {
    int e = static_cast<int>(i);
    if (leaf) {
      std::printf("  %3u  record %-8u %s\n", i, page.record(e),
                  show_key(page.key(e), h.key_length, h.key_type).c_str());
    } else {
      std::printf("  %3u  child %-9u %s\n", i, page.child(e),
                  show_key(page.key(e), h.key_length, h.key_type).c_str());
    }
  }
  // A non-leaf page holds one more child than keys, and it sits at index shown. When the count was
  // capped, that means index keys_per_page.
  if (!leaf) std::printf("  %3u  child %-9u (trailing)\n", shown, page.child(static_cast<int>(shown)));
}

}  // namespace

int main(int argc, char** argv) {
  // -k is honoured only as the first of exactly two arguments. Every other argument shape gets the
  // usage line and exit status 2.
  bool keys_only = argc == 3 && std::strcmp(argv[1], "-k") == 0;
  if (argc != 2 && !keys_only) {
    std::fprintf(stderr, "usage: ndxdump [-k] FILE.NDX\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) {
    std::perror(path);
    return 1;
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(f);
  // The header is decoded from page 0, so a file shorter than one page has no header to read.
  if (bytes.size() < static_cast<size_t>(kNdxPageSize)) {
    std::fprintf(stderr, "%s: shorter than one page (%zu bytes)\n", path, bytes.size());
    return 1;
  }
  NdxHeader h = ndx_decode_header(bytes.data());
  // check_tree fetches pages through this reader. It returns false for any page that does not lie
  // wholly inside the file, and the offset is computed in size_t so large page numbers do not
  // wrap.
  auto read = [&](uint32_t n, uint8_t* page) {
    size_t at = static_cast<size_t>(n) * kNdxPageSize;
    if (at + kNdxPageSize > bytes.size()) return false;
    std::memcpy(page, bytes.data() + at, kNdxPageSize);
    return true;
  };

  if (keys_only) {
    NdxTreeReport r = check_tree(h, read);
    for (const auto& e : r.entries)
      std::printf("%s %u\n",
                  show_key(reinterpret_cast<const uint8_t*>(e.key.data()),
                           static_cast<int>(e.key.size()), h.key_type)
                      .c_str(),
                  e.record);
    // Entries are printed whatever the check found, but the exit status is 0 only when it reports
    // no problems.
    return r.ok() ? 0 : 1;
  }

  std::printf("file %s: %zu bytes, %zu pages\n", path, bytes.size(), bytes.size() / kNdxPageSize);
  std::printf("root page %u, next free page %u, key length %u, keys per page %u, key type %u (%s),"
              " entry size %u, write counter %u\n",
              h.root, h.next_free, h.key_length, h.keys_per_page, h.key_type,
              h.key_type == kNdxNumericKey ? "numeric" : "character", h.entry_size,
              h.write_counter);
  std::printf("key expression: %s\n", ndx_expression(bytes.data()).c_str());
  // Pages are listed only when ndx_header_problem returns an empty text. The tree check below runs
  // either way.
  std::string bad = ndx_header_problem(h);
  if (bad.empty()) {
    uint32_t pages = static_cast<uint32_t>(bytes.size() / kNdxPageSize);
    // Page 0 holds the header, so listing starts at 1. It stops at next_free or at the end of the
    // file, whichever comes first.
    for (uint32_t n = 1; n < h.next_free && n < pages; ++n) {
      // Only kNdxPageSize bytes are copied into a zero-filled buffer of kNdxPageBuffer bytes.
      uint8_t buf[kNdxPageBuffer] = {};
      std::memcpy(buf, bytes.data() + static_cast<size_t>(n) * kNdxPageSize, kNdxPageSize);
      dump_page(h, n, buf);
    }
  }
  // Any problem the checker reports makes the exit status 1, after each problem is printed on its
  // own line.
  NdxTreeReport r = check_tree(h, read);
  if (r.ok()) {
    std::printf("check: sound, %zu entries, %d levels, %u pages in the tree (%u leaves), %.1f%% full\n",
                r.entries.size(), r.depth, r.pages, r.leaf_pages, 100.0 * r.fill(h.keys_per_page));
    return 0;
  }
  std::printf("check: %zu problem%s\n", r.problems.size(), r.problems.size() == 1 ? "" : "s");
  for (const auto& p : r.problems) std::printf("  %s\n", p.c_str());
  return 1;
}
