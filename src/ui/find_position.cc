/*
 * Finds a position typed as FEN or as a line of moves and shows the notebook's stored paths to it.
 * read_find_text turns the text into a request, replaying moves on a scratch game that draws
 * nothing. find_key gathers the stored lines to the position's key inside the database guard and
 * puts the typed line first. It shows the first path through show_line and lists the paths when
 * there are several. When nothing leads to a typed line, the user may store it as one undoable
 * change. next_path_key steps through the paths kept in the move list state.
 */
#include "ui/find_position.h"

#include <cctype>
#include <cstring>

#include "chess/fen.h"
#include "chess/make_move.h"
#include "movedb/change_log.h"
#include "movedb/database.h"
#include "movedb/error_boundary.h"
#include "movedb/lookup_lines.h"
#include "movedb/moves_store.h"
#include "movedb/stored_positions.h"
#include "notation/move_entry.h"
#include "notation/workspace.h"
#include "notation/write_alg.h"
#include "notation/write_desc.h"
#include "ui/board_picture.h"
#include "ui/line_editor.h"
#include "ui/screen.h"
#include "ui/undo_keys.h"

namespace kly::ui {

namespace {

constexpr int kFieldColumn = 7;
constexpr int kFieldWidth = 72;
constexpr int kMostMoves = kLastEntry - 1;  // entries 2 .. 199
constexpr int kPathRows = 12;                // paths listed below the heading of the note pane
constexpr uint8_t kScanY = 0x15;

// Replaying a line draws no squares; show_line draws the whole board once at the end.
class NoPainter : public chess::SquarePainter {
 public:
  void draw_square(int, uint8_t) override {}
};

// The words of a line of moves: tags, comments ({...} and ; to the end of the line), variations,
// glyphs ($n), move numbers and results left out; "!" and "?" cut off a move.
std::vector<std::string> move_words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  int depth = 0;
  // Trailing marks go first, then a leading move number; the word is kept unless it is empty, a
  // result or a $ glyph.
  const auto end_word = [&] {
    while (!word.empty() && (word.back() == '!' || word.back() == '?' || word.back() == '+' ||
                             word.back() == '#'))
      word.pop_back();
    // A move number ("12.", "12...") may stand glued to its move ("1.e4").
    size_t digits = 0;
    while (digits < word.size() && std::isdigit(static_cast<unsigned char>(word[digits]))) ++digits;
    // "1.e4!" loses "!" and then "1." to give "e4"; "12...Nf6" gives "Nf6"; a bare "12." becomes
    // empty and is dropped.
    if (digits > 0 && digits < word.size() && word[digits] == '.') {
      size_t dots = digits;
      while (dots < word.size() && word[dots] == '.') ++dots;
      word.erase(0, dots);
    }
    const bool result = word == "1-0" || word == "0-1" || word == "1/2-1/2" || word == "*";
    if (!word.empty() && !result && word[0] != '$') words.push_back(word);
    word.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // The comment runs to the next closing brace, or to the end of the text when there is none; i
    // lands on the brace and the loop steps past it.
    if (c == '{') {
      end_word();
      const size_t close = text.find('}', i);
      i = close == std::string::npos ? text.size() : close;
    } else if (c == ';' || (c == '[' && depth == 0)) {
      end_word();
      const size_t close = text.find(c == ';' ? '\n' : ']', i);
      i = close == std::string::npos ? text.size() : close;
    } else if (c == '(') {
      end_word();
      ++depth;
    } else if (c == ')') {
      end_word();
      // An unmatched ')' leaves depth at 0 rather than going negative.
      if (depth > 0) --depth;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      end_word();
    } else if (depth == 0) {
      word += c;
    }
  }
  end_word();
  return words;
}

// Any text with exactly seven slashes is taken as FEN, matching the eight ranks of a board field.
bool looks_like_fen(const std::string& text) {
  return std::count(text.begin(), text.end(), '/') == 7;
}

std::string position_key_of(const FindRequest& r) { return movedb::position_key(r.board, r.side); }

// The rows of the notebook for the line typed, when every move of it is stored.
bool stored_line(movedb::Database& db, const std::vector<chess::MoveRecord>& line,
                 std::vector<chess::MoveRecord>& rows) {
  // The first move not found makes the result false, with rows then holding only the moves found
  // before it.
  rows.clear();
  for (const chess::MoveRecord& m : line) {
    chess::MoveRecord row{};
    if (!movedb::find_move(db, m, row)) return false;
    row.stored = 1;
    rows.push_back(row);
  }
  return true;
}

// The paths as the note pane lists them: a heading, then one path a row, the one shown marked.
void show_paths(UiContext& ctx, const MoveListState& st) {
  // The lower pane is cleared first. At most kPathRows paths are listed from row 9, each cut to 30
  // columns, with a number before White's moves: "1.m1 m2 2.m3".
  CLRLOWER(ctx);
  const uint8_t colour = ctx.settings.notes;
  SETCURSOR(ctx, 8, 50);
  PRINTCLR(ctx, colour, "%-30.30s", "Stored paths here (Alt-N):");
  for (size_t p = 0; p < st.paths.size() && p < kPathRows; ++p) {
    std::string text = p == st.path ? ">" : " ";
    for (size_t i = 0; i < st.paths[p].size(); ++i) {
      if (i % 2 == 0) text += std::to_string(i / 2 + 1) + ".";
      text += move_name(ctx, st.paths[p][i]) + " ";
    }
    SETCURSOR(ctx, 9 + static_cast<int>(p), 50);
    PRINTCLR(ctx, colour, "%-30.30s", text.c_str());
  }
}

// Stores the moves of the line not stored yet, as one change.
void store_typed_line(UiContext& ctx, movedb::Database& db, const std::vector<chess::MoveRecord>& line) {
  movedb::Change change;
  for (chess::MoveRecord m : line) {
    chess::MoveRecord row{};
    // Moves already stored are skipped; the first ADDAMOVE that fails stops the rest, and the
    // moves added before it are still recorded.
    if (movedb::find_move(db, m, row)) continue;
    if (movedb::ADDAMOVE(db, m) != 0) break;
    change.added.push_back(m);
  }
  change.what = "a line of " + std::to_string(change.added.size()) + " moves stored";
  // Nothing is recorded when no move was added.
  if (!change.added.empty()) record_change(ctx, std::move(change));
}

}  // namespace

bool read_find_text(const std::string& text, FindRequest& request, std::string& error) {
  // The request is reset first, so a failed parse leaves nothing from an earlier one in it.
  request = FindRequest{};
  if (looks_like_fen(text)) {
    chess::Position pos;
    std::string trimmed = text;
    trimmed.erase(0, trimmed.find_first_not_of(' '));
    if (!chess::parse_fen(trimmed, pos, error)) return false;
    request.fen = true;
    request.board = pos.board;
    request.side = pos.side;
    return true;
  }
  // The scratch game starts from the initial position with entry 1 current, so the first move goes
  // to entry 2, as in the move list.
  chess::MoveRecord list[chess::kMoveListSize];
  for (chess::MoveRecord& r : list) chess::clear_record(r);
  chess::GameState g;
  chess::board_from_string(g.board, chess::kInitialBoardString);
  g.side = chess::kWhite;
  g.moves = list;
  g.current = 1;
  const std::vector<std::string> words = move_words(text);
  if (words.empty()) {
    error = "no moves";
    return false;
  }
  for (const std::string& w : words) {
    if (g.current >= kLastEntry) {
      error = "more than " + std::to_string(kMostMoves) + " moves";
      return false;
    }
    notation::Workspace ws;
    std::string typed = w;
    std::string promotion;
    // A promotion written as "e8=Q" is split at '=' before parsing, and the part after it answers
    // the promotion.
    const size_t eq = typed.find('=');
    if (eq != std::string::npos) {
      promotion = typed.substr(eq + 1);
      typed.erase(eq);
    }
    notation::set_typed_text(ws, typed.c_str());
    // The move number for error text: current entries 1 and 2 give move 1, 3 and 4 give move 2.
    const int number = (g.current - 1) / 2 + 1;
    if (notation::read_move_text(g, ws) != notation::EntryVerdict::kAccepted) {
      error = "move " + std::to_string(number) + " (" + w + ") is not a move here";
      return false;
    }
    chess::MoveRecord rec;
    chess::clear_record(rec);
    if (notation::fill_move_record(g, ws, rec)) {
      // Without '=', the piece is taken from the word's last character, as in "e8Q"; a last
      // character that names no piece fails the parse.
      if (promotion.empty() && !typed.empty()) promotion = typed.substr(typed.size() - 1);
      const uint32_t flag = notation::promotion_flag(promotion.c_str());
      if (flag == 0) {
        error = "move " + std::to_string(number) + " (" + w + ") needs its promotion piece";
        return false;
      }
      notation::add_promotion(rec, flag);
    }
    // The mover and captured piece characters are taken from the board before the move changes it.
    rec.PM[0] = chess::PIECECHR(g.board[rec.src]);
    rec.PC[0] = chess::PIECECHR(g.board[rec.dst]);
    notation::WRITEDESC(g, ws, rec);
    notation::WRITEALG(g, ws, rec);
    rec.stored = 1;
    request.line.push_back(rec);
    ++g.current;
    // The move is made on the scratch board and the side flips, so the next word is read in the
    // new position.
    list[g.current] = rec;
    NoPainter painter;
    chess::MAKEMOVE(g, painter, list[g.current]);
    g.side = g.side == chess::kWhite ? chess::kBlack : chess::kWhite;
  }
  // The request holds the position after the last move and the side to move there.
  request.board = g.board;
  request.side = g.side;
  return true;
}

void show_line(UiContext& ctx, movedb::Database& db, MoveListState& st,
               const std::vector<chess::MoveRecord>& line) {
  chess::GameState& g = ctx.game;
  chess::board_from_string(g.board, chess::kInitialBoardString);
  // A line longer than the move list is cut to kMostMoves moves.
  const int count = std::min(static_cast<int>(line.size()), kMostMoves);
  NoPainter painter;
  for (int i = 0; i < count; ++i) {
    g.moves[i + 2] = line[static_cast<size_t>(i)];
    g.moves[i + 2].stored = 1;
    g.current = static_cast<int16_t>(i + 2);
    // Each move goes to entry i + 2 and is made without drawing, White for even i and Black for
    // odd i.
    g.side = (i % 2) ? chess::kBlack : chess::kWhite;
    chess::MAKEMOVE(g, painter, g.moves[i + 2]);
  }
  // Entries after the line are marked unstored, so the move list ends with it.
  for (int i = count + 2; i <= kLastEntry; ++i) g.moves[i].stored = 0;
  g.current = static_cast<int16_t>(count + 1);
  // side names who made the current entry, since even entries are White's: one move leaves entry 2
  // and White, and an empty line leaves entry 1 and Black.
  g.side = g.current % 2 ? chess::kBlack : chess::kWhite;
  st.taken_back = false;
  // Up to entry 13 the list shows from 0; later the window starts 12 below the current entry
  // rounded down to even, so current 21 gives first_shown 8 and hilite_row 6.
  st.first_shown = g.current < 14 ? 0 : (g.current / 2) * 2 - 12;
  st.hilite_row = (g.current - st.first_shown) / 2;
  DRAWBOARD(ctx, ctx.orientation);
  SHOWMOVES(ctx, st);
  HILITE(ctx, g.side, st.hilite_row);
  SHOWNOTE(ctx, db);
}

void find_key(UiContext& ctx, movedb::Database& db, MoveListState& st) {
  UNTOGGLE(ctx, st);
  CLRMSGS(ctx);
  SETCURSOR(ctx, 23, 0);
  PRINTCLR(ctx, ctx.settings.messages, "%s", kFindPrompt);
  std::string text;
  const uint16_t end = EDITLINE(ctx, "", text, 23, kFieldColumn, kFieldWidth);
  CLRMSGS(ctx);
  // Any key but Enter ends the edit without a search.
  if (end != platform::key::kEnter) return;
  FindRequest request;
  std::string error;
  if (!read_find_text(text, request, error)) {
    show_message_line(ctx, "Not a position: " + error);
    return;
  }
  std::vector<std::vector<chess::MoveRecord>> paths;
  std::vector<chess::MoveRecord> typed_rows;
  bool typed_stored = false;
  const std::string key = position_key_of(request);
  movedb::DbError failure;
  const bool read = movedb::guarded(
      db,
      [&] {
        // A typed line's own stored rows are looked up too, so it can be listed first.
        typed_stored = !request.fen && stored_line(db, request.line, typed_rows);
        for (const auto& found : movedb::stored_lines(db, key)) {
          std::vector<chess::MoveRecord> path;
          for (const movedb::StoredRow& row : found) path.push_back(row.rec);
          paths.push_back(std::move(path));
        }
      },
      &failure);
  // A read failure is shown and the board and move list stay as they were.
  if (!read) {
    show_message_line(ctx, movedb::describe(failure));
    return;
  }
  // For the starting position with White to move, an empty path is put first, so the board can go
  // back to the start.
  const bool start = key == movedb::position_key(chess::start_position().board, chess::kWhite);
  if (typed_stored) {
    // The line typed first; the others after it in the order found.
    std::erase_if(paths, [&](const std::vector<chess::MoveRecord>& p) {
      if (p.size() != typed_rows.size()) return false;
      for (size_t i = 0; i < p.size(); ++i)
        if (std::strcmp(p[i].SRC, typed_rows[i].SRC) != 0 || std::strcmp(p[i].DST, typed_rows[i].DST) != 0 ||
            std::memcmp(p[i].FRS, typed_rows[i].FRS, 64) != 0)
          return false;
      return true;
    });
    paths.insert(paths.begin(), typed_rows);
  } else if (start) {
    paths.insert(paths.begin(), std::vector<chess::MoveRecord>{});
  }
  if (paths.empty()) {
    // A FEN has no moves that could be stored.
    if (request.fen) {
      show_message_line(ctx, "No stored path leads to that position.");
      return;
    }
    CLRMSGS(ctx);
    SETCURSOR(ctx, 23, 0);
    PRINTCLR(ctx, ctx.settings.messages, "No stored path leads there. Store the %d moves typed (Y/N) ? ",
             static_cast<int>(request.line.size()));
    const uint16_t answer = GETKEYCUR(ctx);
    CLRMSGS(ctx);
    // Only Y, read by its scan code in the high byte, stores the line.
    if ((answer >> 8) != kScanY) return;
    store_typed_line(ctx, db, request.line);
    // The rows are read again after storing; a read error, or a line still not fully stored, ends
    // the key with nothing shown.
    if (!movedb::guarded(db, [&] { typed_stored = stored_line(db, request.line, typed_rows); },
                         nullptr) ||
        !typed_stored) {
      return;
    }
    paths.push_back(typed_rows);
  }
  // The paths stay in the move list state for Alt-N; the first is shown, and the list of paths
  // only when there are several.
  st.paths = std::move(paths);
  st.path = 0;
  show_line(ctx, db, st, st.paths.front());
  if (st.paths.size() > 1) show_paths(ctx, st);
}

void next_path_key(UiContext& ctx, movedb::Database& db, MoveListState& st) {
  // With fewer than two paths there is nothing to step to.
  if (st.paths.size() < 2) return;
  UNTOGGLE(ctx, st);
  // Steps from the last path back round to the first.
  st.path = (st.path + 1) % st.paths.size();
  show_line(ctx, db, st, st.paths[st.path]);
  show_paths(ctx, st);
}

}  // namespace kly::ui
