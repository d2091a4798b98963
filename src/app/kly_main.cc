/*
 * Runs the program once. It sets graphics mode, reads KLY.CFG into the UI context and shows the
 * banner. It then takes the move list and alternates arrays from the allocator passed in, and runs
 * the main loop over a database on a table engine built on the given file system. The arrays are
 * lent to ctx.game and taken back before they are freed. kly_main passes malloc as the allocator
 * and runs everything inside run_guarded_main.
 */
#include "app/kly_main.h"

#include <cstdlib>
#include <memory>

#include "app/config.h"
#include "app/mainloop.h"
#include "app/startup.h"
#include "chess/move_record.h"
#include "movedb/database.h"
#include "movedb/error_boundary.h"
#include "platform/host/child_process.h"
#include "ui/banner.h"
#include "ui/db_messages_screen.h"
#include "ui/screen.h"
#include "ui/ui_context.h"

namespace kly::app {

namespace {

void* allocate_with_malloc(std::size_t bytes, int) { return std::malloc(bytes); }

// Arrays are released with std::free, so any allocator handed to run_program must return memory
// that free accepts.
struct FreeArray {
  void operator()(chess::MoveRecord* p) const { std::free(p); }
};
using RecordArray = std::unique_ptr<chess::MoveRecord, FreeArray>;

// The array of count cleared records, or an empty holder when the allocation failed.
RecordArray allocate_records(ArrayAllocator allocate, int which, int count) {
  auto* records = static_cast<chess::MoveRecord*>(
      allocate(sizeof(chess::MoveRecord) * static_cast<std::size_t>(count), which));
  if (records)
    for (int i = 0; i < count; ++i) chess::clear_record(records[i]);
  return RecordArray(records);
}

int allocation_failed(platform::Pc& pc, int which) {
  ui::TEXTMODE(pc);
  ui::SETCURSOR(pc, 0, 0);
  ui::PRINTCLR(pc, ui::kColourError, "Memory Allocation Error %d", which);
  return kExitNoMemory;
}

}  // namespace

int run_program(platform::Pc& pc, ArrayAllocator allocate, engine::FileSystem& files) {
  ui::UiContext ctx(pc);
  ui::GRAPHMODE(pc);
  // The blank position every header row carries is the constant chess::kBlankPosition.
  READCFG(ctx.settings, &ctx.analysis, &ctx.open_on_main_line);
  platform::PosixLauncher launcher;
  ctx.launcher = &launcher;
  ui::BANNER(ctx);

  RecordArray moves = allocate_records(allocate, 1, chess::kMoveListSize);
  if (!moves) return allocation_failed(pc, 1);
  RecordArray alternates = allocate_records(allocate, 2, chess::kAlternatesSize);
  // If this fails, returning frees the move list through its holder.
  if (!alternates) return allocation_failed(pc, 2);
  ctx.game.moves = moves.get();
  ctx.game.alternates = alternates.get();

  ui::DRAWSEPS(pc);
  ui::ScreenDbMessages messages(ctx);
  // Declared after messages and before db, so db is destroyed first, while the engine and messages
  // it refers to still exist.
  engine::Engine engine(files);  // the table engine of this run
  movedb::Database db(engine, messages);
  MAINLOOP(ctx, db);

  // The game's pointers are cleared before the arrays are freed, so ctx never holds pointers to
  // freed records.
  ctx.game.moves = nullptr;
  ctx.game.alternates = nullptr;
  moves.reset();
  alternates.reset();
  ui::TEXTMODE(pc);
  return kExitNormal;
}

int kly_main(platform::Pc& pc, engine::FileSystem& files) {
  return movedb::run_guarded_main([&] { return run_program(pc, allocate_with_malloc, files); });
}

}  // namespace kly::app
