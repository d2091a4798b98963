/*
 * Runs the database-name prompt as a loop of passes: each pass redraws the banner, edits the
 * remembered name, derives the file paths from it, and then opens the database when the moves file
 * exists, offers abort, retry or create when it does not, or shows a disk message. SELECTDB first
 * closes whatever is open and repeats passes until one opens, ends or fails. A failure is reported
 * from the DbError that open_database filled, which lives across passes.
 */
#include "ui/select_db.h"

#include <string>

#include "movedb/database_files.h"
#include "movedb/database_open.h"
#include "ui/banner.h"
#include "ui/line_editor.h"
#include "ui/screen.h"

namespace kly::ui {

namespace {

// Keys are compared by scan code (the high byte), so A and C answer whatever the shift state.
constexpr uint8_t kScanEsc = 0x01, kScanA = 0x1E, kScanC = 0x2E;

void show_two_lines(UiContext& ctx, const std::string& top, const char* bottom) {
  SETCURSOR(ctx, 23, 0);
  PRINTCLR(ctx, ctx.settings.messages, "%s", top.c_str());
  SETCURSOR(ctx, 24, 0);
  PRINTCLR(ctx, ctx.settings.messages, "%s", bottom);
}

// What the user chose at one pass of the prompt, or kFailed when the database routines raised an
// engine error (the prompt's error frame caught it).
enum class Pass { kAgain, kOpen, kEnd, kFailed };

Pass prompt_once(UiContext& ctx, movedb::Database& db, movedb::DbError& error) {
  BANNER(ctx);
  CLRMSGS(ctx);
  SETCURSOR(ctx, 24, 17);
  // The row of dashes sits under the edit field, which starts at the same column 17 on row 23.
  PRINTCLR(ctx, ctx.settings.messages, "%s", std::string(kNameWidth, '-').c_str());
  SETCURSOR(ctx, 23, 0);
  PRINTCLR(ctx, ctx.settings.messages, "Enter Filename : ");
  // An empty name is replaced by kNameWidth - 1 (47) blanks before editing.
  if (db.typed_name.empty()) db.typed_name.assign(kNameWidth - 1, ' ');
  if (EDITLINE(ctx, "", db.typed_name, 23, 17, kNameWidth) == platform::key::kEsc) {
    CLRMSGS(ctx);
    return Pass::kEnd;
  }
  db.paths = movedb::database_paths(db.typed_name);
  // An all-blank name starts another pass; the paths were already recomputed from it.
  if (db.typed_name.find_first_not_of(' ') == std::string::npos) return Pass::kAgain;

  if (movedb::moves_file_exists(db.engine, db.paths)) {
    if (movedb::open_database(db, ctx.game, false, &error) != movedb::OpenResult::kOpen)
      return Pass::kFailed;
    CLRMSGS(ctx);
    return Pass::kOpen;
  }

  CLRMSGS(ctx);
  show_two_lines(ctx, "Unable to locate " + db.paths.moves,
                 "Abort load, Retry, or Create the file (A/R/C) ? ");
  const uint8_t scan = static_cast<uint8_t>(GETKEYCUR(ctx) >> 8);
  // Esc or A starts another pass. R, and every key other than Esc, A or C, falls through to the
  // disk message.
  if (scan == kScanEsc || scan == kScanA) return Pass::kAgain;
  if (scan == kScanC) {
    switch (movedb::open_database(db, ctx.game, true, &error)) {
      case movedb::OpenResult::kOpen:
        CLRMSGS(ctx);
        return Pass::kOpen;
      // When the file was not made, the prompt is simply shown again.
      case movedb::OpenResult::kNotMade:
        return Pass::kAgain;
      case movedb::OpenResult::kFailed:
        return Pass::kFailed;
    }
  }
  CLRMSGS(ctx);
  show_two_lines(ctx, "(Re)Insert disk with database file on it", "Press any key to continue");
  wait_any_key(ctx);
  return Pass::kAgain;
}

}  // namespace

int SELECTDB(UiContext& ctx, movedb::Database& db) {
  movedb::close_database(db);
  Pass pass = Pass::kAgain;
  movedb::DbError error;
  do {
    pass = prompt_once(ctx, db, error);
  } while (pass == Pass::kAgain);
  // kAgain cannot reach here, so this maps only kOpen and kEnd.
  if (pass != Pass::kFailed) return pass == Pass::kOpen ? kSelectOpen : kSelectEnd;
  SETCURSOR(ctx, 23, 0);
  PRINTCLR(ctx, kColourError, "ERRRRRRRRRORRRRRRRRRRRRRRRR");
  // The cause on the line below, so the user learns which file is damaged and how.
  const std::string cause = movedb::describe(error, "Error");
  SETCURSOR(ctx, kMessageLastRow, 0);
  // Row 24 is blanked first; PUTCELLS leaves the cursor at column 0 for the print. The cause is
  // cut to 79 characters so teletype output never fills the last cell of the last row, which would
  // scroll the screen.
  PUTCELLS(ctx, ' ', 0, platform::kTextCols);
  PRINTCLR(ctx, kColourError, "%.*s", platform::kTextCols - 1, cause.c_str());
  wait_any_key(ctx);
  return kSelectError;
}

}  // namespace kly::ui
