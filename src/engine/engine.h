// The table engine's state as one object: the file system (and its clock) every file call goes
// through, the default open mode, the exact-seek and scramble switches, the lock retry count, the
// page cache that index and memo files share, the value cell of the last field read, the
// expression context (parser stacks, string space, conversion buffer), the count of error frames
// and the set of live memory blocks. The program's main creates one and passes it down; every
// table and index opened through it keeps a pointer to it, so two engines in one process share
// nothing (two users of one file).
// REQUIRES: an engine outlives every table and index opened through it.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/file_system.h"
#include "engine/value.h"

namespace kly::engine {

struct PageCache;
struct ExprContext;
class BlockRegistry;
class ErrorFrame;

class Engine {
 public:
  explicit Engine(FileSystem& files = posix_file_system());
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  FileSystem& files() const { return *files_; }
  // Puts another file system in place (nullptr: POSIX). REQUIRES: nothing open through it.
  void use_files(FileSystem* files);

  // The page cache of index and memo pages, made on first use (512-byte pages).
  PageCache* shared_cache();
  // Writes back and drops the shared cache (a test's fresh start); made again on next use.
  void drop_shared_cache();

  int open_mode = 1;      // the mode dbf_open gives a table (1 single user, 2 shared, 4 auto-lock)
  bool exact = false;     // a seek text is a whole key (on) or a key prefix (off)
  bool scramble = false;  // records are stored scrambled after their key bytes
  int lock_retries = 5;   // attempts at a lock before it is given up
  // The size a table's journal is made at: 256 KB (about 500 stored moves a round), or less
  // where making it whole costs more than the commits it serves (a notebook in memory that
  // lives for a few commits); held between 8 KB and 256 KB.
  uint32_t journal_bytes = 256 * 1024;

  // The value cell field_value fills, and the text of its last character value.
  Value field_cell;
  char* field_text = nullptr;

  // The expression parser's stacks and state, its string space and conversion buffer.
  ExprContext& expr() { return *expr_; }
  // The blocks mem_alloc handed out and that are not released yet; freed with the engine.
  BlockRegistry& blocks() { return *blocks_; }
  const BlockRegistry& blocks() const { return *blocks_; }
  // Error frames pushed through this engine and not yet removed (above the base).
  int error_frame_depth() const { return frame_depth_; }

 private:
  friend class ErrorFrame;

  FileSystem* files_;
  std::unique_ptr<BlockRegistry> blocks_;  // declared first: released last
  std::unique_ptr<ExprContext> expr_;
  PageCache* shared_ = nullptr;
  int frame_depth_ = 0;
};

}  // namespace kly::engine
