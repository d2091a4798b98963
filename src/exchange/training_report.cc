/*
 * Counts training cards by walking the notebook's stored moves depth first from the initial
 * position. training_report loads every card of the training table into a map keyed by position,
 * then plays each first move and walks below it with a fresh seen set, and finally walks the whole
 * tree again with one shared set for the total. Walk::below counts a position when the chosen side
 * is to move there and a move is stored, matching the card against the first stored move. Moves
 * are played with MAKEMOVE on one shared GameState and taken back by restoring the board.
 */
#include "exchange/training_report.h"

#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "chess/board.h"
#include "chess/make_move.h"
#include "chess/game_state.h"
#include "movedb/review_schedule.h"
#include "movedb/stored_positions.h"
#include "movedb/training_cards.h"

namespace kly::exchange {

namespace {

// MAKEMOVE takes a painter; this one draws nothing, so moves are played off screen.
class NoPainter : public chess::SquarePainter {
 public:
  void draw_square(int, uint8_t) override {}
};

// Result rows are left out and stored order is kept, so front() is the first stored move.
std::vector<chess::MoveRecord> moves_of(movedb::Database& db, const std::string& key) {
  std::vector<chess::MoveRecord> out;
  for (const movedb::StoredRow& row : movedb::position_rows(db, key, movedb::MoveOrder::kStored))
    if (!movedb::is_result_row(row.rec)) out.push_back(row.rec);
  return out;
}

std::string trimmed(const char* text) {
  std::string s(text);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string date_text(int32_t d) {
  char text[16];
  // d is YYYYMMDD: year d/10000, month d/100%100, day d%100.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d / 10000, d / 100 % 100, d % 100);
  return text;
}

class Walk {
 public:
  Walk(movedb::Database& db, const std::map<std::string, movedb::Card>& cards, uint8_t player,
       int32_t today)
      : db_(db), cards_(cards), player_(player), today_(today) {}

  // The positions below the board (side to move: side), each counted once into counts.
  void below(chess::GameState& g, uint8_t side, int depth, TrainingCounts& counts,
             std::set<std::string>& seen) {
    // The depth cap keeps the walk within the caller's move list, which has kMoveListSize entries.
    if (depth >= chess::kMoveListSize) return;
    const std::string key = movedb::position_key(g.board, side);
    // A position already seen is neither counted nor walked again, which also ends any cycle of
    // moves.
    if (!seen.insert(key).second) return;
    const std::vector<chess::MoveRecord> moves = moves_of(db_, key);
    if (moves.empty()) return;
    // Only the first stored move is the expected answer for a card.
    if (side == player_) count(key, moves.front(), counts);
    NoPainter none;
    for (chess::MoveRecord m : moves) {
      // Only the board is saved and restored, so each stored move starts from the same board.
      const chess::Board before = g.board;
      chess::MAKEMOVE(g, none, m);
      // The side to move is flipped here each ply; the key uses this argument, not the state's own
      // side.
      below(g, side == chess::kWhite ? chess::kBlack : chess::kWhite, depth + 1, counts, seen);
      g.board = before;
    }
  }

 private:
  void count(const std::string& key, const chess::MoveRecord& expected, TrainingCounts& c) {
    ++c.cards;
    auto it = cards_.find(key);
    // A card holding a different move than the first stored one counts as new, not known.
    if (it == cards_.end() || it->second.src != expected.src || it->second.dst != expected.dst)
      return;
    ++c.known;
    const int32_t due = it->second.schedule.due;
    if (due <= today_) ++c.due_today;
    // A card due today also counts as due this week.
    if (due <= movedb::add_days(today_, 7)) ++c.due_week;
  }

  movedb::Database& db_;
  const std::map<std::string, movedb::Card>& cards_;
  uint8_t player_;
  int32_t today_;
};

}  // namespace

TrainingReport training_report(movedb::Database& db, bool white) {
  TrainingReport r;
  r.white = white;
  r.today = movedb::today_date(db.engine);
  std::map<std::string, movedb::Card> cards;
  // Without a training table the map stays empty, so every card counts as new.
  if (movedb::training_table_exists(db)) {
    movedb::TrainingCards table(db);
    table.open();
    for (movedb::Card& c : table.all()) cards.emplace(c.key, std::move(c));
    table.close();
  }
  const uint8_t player = white ? chess::kWhite : chess::kBlack;
  Walk walk(db, cards, player, r.today);
  chess::MoveRecord list[chess::kMoveListSize];
  chess::GameState g;
  g.moves = list;
  chess::board_from_string(g.board, chess::kInitialBoardString);
  const std::string root = movedb::position_key(g.board, chess::kWhite);
  std::set<std::string> everything;
  NoPainter none;
  // Each first move gets its own seen set, so a position reached under two first moves counts
  // under each of them.
  for (chess::MoveRecord m : moves_of(db, root)) {
    FirstMoveTraining f;
    f.move = trimmed(m.AN);
    if (f.move.empty()) f.move = trimmed(m.DN);
    const chess::Board before = g.board;
    chess::MAKEMOVE(g, none, m);
    std::set<std::string> seen;
    // Below a first move the walk starts at depth 1 with Black to move.
    walk.below(g, chess::kBlack, 1, f.counts, seen);
    g.board = before;
    r.first_moves.push_back(f);
  }
  // The total counts each position once, under whichever first moves it is reached.
  walk.below(g, chess::kWhite, 0, r.total, everything);
  return r;
}

std::string training_text(const TrainingReport& r, const std::string& notebook) {
  std::string out = "Training " + notebook + " as " + (r.white ? "White" : "Black") + ", today " +
                    date_text(r.today) + "\n";
  char line[160];
  // Names longer than 10 characters widen their row rather than being cut.
  std::snprintf(line, sizeof line, "%-10s %7s %7s %7s %10s %14s\n", "first move", "cards", "known",
                "new", "due today", "due this week");
  out += line;
  auto row = [&](const std::string& name, const TrainingCounts& c) {
    std::snprintf(line, sizeof line, "%-10s %7ld %7ld %7ld %10ld %14ld\n", name.c_str(), c.cards,
                  c.known, c.new_cards(), c.due_today, c.due_week);
    out += line;
  };
  for (const FirstMoveTraining& f : r.first_moves) row(f.move, f.counts);
  row("all", r.total);
  return out;
}

std::string training_json(const TrainingReport& r, const std::string& notebook) {
  auto counts = [](const TrainingCounts& c) {
    return "\"cards\":" + std::to_string(c.cards) + ",\"known\":" + std::to_string(c.known) +
           ",\"new\":" + std::to_string(c.new_cards()) + ",\"due_today\":" +
           std::to_string(c.due_today) + ",\"due_this_week\":" + std::to_string(c.due_week);
  };
  // Quote and backslash are escaped, while other control bytes are dropped rather than escaped.
  auto quoted = [](const std::string& s) {
    std::string q = "\"";
    for (char c : s) {
      if (c == '"' || c == '\\') q += '\\';
      if (static_cast<unsigned char>(c) < 0x20) continue;
      q += c;
    }
    return q + "\"";
  };
  std::string out = "{\"notebook\":" + quoted(notebook) + ",\"side\":\"" +
                    (r.white ? "white" : "black") + "\",\"today\":\"" + date_text(r.today) +
                    "\",\"first_moves\":[";
  for (size_t i = 0; i < r.first_moves.size(); ++i) {
    if (i) out += ",";
    out += "{\"move\":" + quoted(r.first_moves[i].move) + "," + counts(r.first_moves[i].counts) + "}";
  }
  out += "],\"total\":{" + counts(r.total) + "}}\n";
  return out;
}

}  // namespace kly::exchange
