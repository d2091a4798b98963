#include "ui/select_db.h"

#include <string>

#include "engine/error.h"
#include "engine/ndx_position.h"
#include "movedb/database_files.h"
#include "ui/banner.h"
#include "ui/line_editor.h"
#include "ui/screen.h"

namespace kly::ui {

namespace {

constexpr uint8_t kScanEsc = 0x01, kScanA = 0x1E, kScanC = 0x2E;

// Closes whatever is open without letting a failure of the close go further.
void close_quietly(movedb::Database& db) {
  engine::ErrorFrame frame(0);
  frame.run([&] { movedb::CLOSEDB(db); });
}

void show_two_lines(UiContext& ctx, const std::string& top, const char* bottom) {
  SETCURSOR(ctx, 23, 0);
  PRINTCLR(ctx, ctx.settings.messages, "%s", top.c_str());
  SETCURSOR(ctx, 24, 0);
  PRINTCLR(ctx, ctx.settings.messages, "%s", bottom);
}

// What the user chose at one pass of the prompt.
enum class Pass { kAgain, kOpen, kEnd };

Pass prompt_once(UiContext& ctx, movedb::Database& db) {
  BANNER(ctx);
  CLRMSGS(ctx);
  SETCURSOR(ctx, 24, 17);
  PRINTCLR(ctx, ctx.settings.messages, "%s", std::string(kNameWidth, '-').c_str());
  SETCURSOR(ctx, 23, 0);
  PRINTCLR(ctx, ctx.settings.messages, "Enter Filename : ");
  if (db.typed_name.empty()) db.typed_name.assign(kNameWidth - 1, ' ');
  if (EDITLINE(ctx, "", db.typed_name, 23, 17, kNameWidth) == platform::key::kEsc) {
    CLRMSGS(ctx);
    return Pass::kEnd;
  }
  db.paths = movedb::database_paths(db.typed_name);
  if (db.typed_name.find_first_not_of(' ') == std::string::npos) return Pass::kAgain;

  if (movedb::moves_file_exists(db.paths)) {
    movedb::OPENMOVES(db);
    movedb::OPENNOTES(db);
    movedb::CLEARSTORED(ctx.game);
    movedb::LOADHEADERS(db, ctx.game);
    CLRMSGS(ctx);
    return Pass::kOpen;
  }

  CLRMSGS(ctx);
  show_two_lines(ctx, "Unable to locate " + db.paths.moves,
                 "Abort load, Retry, or Create the file (A/R/C) ? ");
  const uint8_t scan = static_cast<uint8_t>(GETKEYCUR(ctx) >> 8);
  if (scan == kScanEsc || scan == kScanA) return Pass::kAgain;
  if (scan == kScanC) {
    movedb::CLEARSTORED(ctx.game);
    if (movedb::MAKEDB(db, ctx.game) != 0) {
      movedb::CLOSEDB(db);
      return Pass::kAgain;
    }
    movedb::LOADHEADERS(db, ctx.game);
    CLRMSGS(ctx);
    return Pass::kOpen;
  }
  CLRMSGS(ctx);
  show_two_lines(ctx, "(Re)Insert disk with database file on it", "Press any key to continue");
  wait_any_key(ctx);
  return Pass::kAgain;
}

// "Error 12309 (text): message" for the error that reached SELECTDB's frame.
std::string error_cause(int code, const char* message) {
  std::string text = "Error " + std::to_string(code);
  const char* what = engine::error_text(static_cast<uint16_t>(code));
  if (what != nullptr && *what) text += std::string(" (") + what + ")";
  if (message != nullptr && *message) text += std::string(": ") + message;
  return text;
}

}  // namespace

int SELECTDB(UiContext& ctx, movedb::Database& db) {
  close_quietly(db);
  engine::dbf_set_exact(false);
  Pass pass = Pass::kAgain;
  int caught;
  std::string cause;
  {
    engine::ErrorFrame frame(0);
    caught = frame.run([&] {
      do {
        pass = prompt_once(ctx, db);
      } while (pass == Pass::kAgain);
    });
    if (caught != 0) cause = error_cause(frame.code(), frame.message());
  }
  if (caught == 0) return pass == Pass::kOpen ? kSelectOpen : kSelectEnd;
  close_quietly(db);
  SETCURSOR(ctx, 23, 0);
  PRINTCLR(ctx, kColourError, "ERRRRRRRRRORRRRRRRRRRRRRRRR");
  // The cause on the line below, so the user learns which file is damaged and how.
  SETCURSOR(ctx, kMessageLastRow, 0);
  PUTCELLS(ctx, ' ', 0, platform::kTextCols);
  PRINTCLR(ctx, kColourError, "%.*s", platform::kTextCols - 1, cause.c_str());
  wait_any_key(ctx);
  return kSelectError;
}

}  // namespace kly::ui
