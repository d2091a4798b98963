#include "ui/drill.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include "chess/make_move.h"
#include "movedb/database.h"
#include "movedb/error_boundary.h"
#include "movedb/review_schedule.h"
#include "movedb/stored_positions.h"
#include "movedb/training_cards.h"
#include "notation/write_alg.h"
#include "notation/write_desc.h"
#include "platform/pc/bios_keyboard.h"
#include "ui/alt_moves.h"
#include "ui/board_pick.h"
#include "ui/board_picture.h"
#include "ui/enter_move.h"
#include "ui/note_editor.h"
#include "ui/screen.h"

namespace kly::ui {

namespace {

namespace key = platform::key;

constexpr int kFeedbackRow = 19;  // in the lower pane, where move entry shows its refusals
constexpr int kFirstMove = 2;

// Making a move on a copy of the board to see where it leads draws nothing.
class NoPainter : public chess::SquarePainter {
 public:
  void draw_square(int, uint8_t) override {}
};

std::string date_text(int32_t d) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d / 10000, d / 100 % 100, d % 100);
  return text;
}

// The move's text in the notation shown.
std::string move_text(const UiContext& ctx, const chess::MoveRecord& rec) {
  const char* text = ctx.settings.display_notation == kNotationDescriptive ? rec.DN : rec.AN;
  std::string s(text);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

enum class Step { kGoOn, kLineEnds, kQuit };

class Drill {
 public:
  Drill(UiContext& ctx, movedb::Database& db, MoveListState& st, uint8_t player)
      : ctx_(ctx), db_(db), st_(st), cards_(db), player_(player) {}

  // The session; returns its summary. Engine errors go to the caller's frame.
  DrillSummary run() {
    today_ = movedb::today_date(db_.engine);
    cards_.open();
    // On the heading the line starts after the Black heading (entry 1), where Down goes first.
    if (ctx_.game.current < 1) STEPFWD(ctx_, db_, st_);
    root_ = ctx_.game.current;
    for (;;) {
      const int asked_before = summary_.asked;
      Step step = Step::kGoOn;
      while (step == Step::kGoOn) step = next_move();
      if (step == Step::kQuit) break;
      // A line that asked nothing would be asked again and again: the tree holds nothing to train.
      if (summary_.asked == asked_before) break;
      back_to_root();
    }
    unframe();
    finish();
    cards_.close();
    return summary_;
  }

 private:
  chess::GameState& game() { return ctx_.game; }

  // The stored moves of a position (result entries left out), the main line first.
  std::vector<chess::MoveRecord> stored_moves(const std::string& key) {
    std::vector<chess::MoveRecord> out;
    for (const movedb::StoredRow& row : movedb::position_rows(db_, key, movedb::MoveOrder::kStored))
      if (!movedb::is_result_row(row.rec)) out.push_back(row.rec);
    return out;
  }

  // One step of the line: the program's move, a question, or the end of the line.
  Step next_move() {
    chess::GameState& g = game();
    if (g.current >= kLastEntry || (g.current >= kFirstMove && is_result_entry(g.moves[g.current])))
      return Step::kLineEnds;
    const int next = g.current + 1;
    const uint8_t mover = next % 2 == 0 ? chess::kWhite : chess::kBlack;
    const std::string key = movedb::position_key(g.board, mover);
    const std::vector<chess::MoveRecord> moves = stored_moves(key);
    if (moves.empty()) {
      // A card whose moves were all deleted goes with them.
      if (mover == player_) cards_.drop(key);
      return Step::kLineEnds;
    }
    if (mover != player_) {
      advance(pick_reply(key, moves));
      return Step::kGoOn;
    }
    return ask(key, moves);
  }

  // The card of a position as it should be now: a card expecting another move than the main
  // line (the move was deleted, or another made the main line) starts again as new.
  movedb::Card card_for(const std::string& key, const chess::MoveRecord& expected) {
    std::optional<movedb::Card> card = cards_.find(key);
    if (!card || card->src != expected.src || card->dst != expected.dst) {
      movedb::Card fresh;
      fresh.key = key;
      fresh.src = expected.src;
      fresh.dst = expected.dst;
      return fresh;
    }
    return *card;
  }

  // Whether the player has a card to answer, due (or new), after the program's move.
  bool leads_to_due_card(const chess::MoveRecord& move) {
    chess::GameState after = game();
    chess::MoveRecord m = move;
    NoPainter none;
    chess::MAKEMOVE(after, none, m);
    const std::string key = movedb::position_key(after.board, player_);
    const std::vector<chess::MoveRecord> answers = stored_moves(key);
    if (answers.empty()) return false;
    const movedb::Card card = card_for(key, answers.front());
    return card.schedule.due <= today_;
  }

  // The program's move: the first move in stored order after which a card of the player is due;
  // when there is none, the moves in turn with the main line twice in each round (main line, main
  // line, then each other move once).
  chess::MoveRecord pick_reply(const std::string& key, const std::vector<chess::MoveRecord>& moves) {
    for (const chess::MoveRecord& m : moves)
      if (leads_to_due_card(m)) return m;
    const size_t n = moves.size();
    const size_t slot = static_cast<size_t>(visits_[key]++) % (n + 1);
    return moves[slot <= 1 ? 0 : slot - 1];
  }

  Step ask(const std::string& key, const std::vector<chess::MoveRecord>& moves) {
    chess::GameState& g = game();
    const chess::MoveRecord& expected = moves.front();
    movedb::Card card = card_for(key, expected);
    unframe();
    show_feedback();
    // Move entry reads the move of the entry after the current one, as at the end of the line.
    const int16_t current = g.current;
    const uint8_t side = g.side;
    g.current = static_cast<int16_t>(current + 1);
    g.side = g.side == chess::kWhite ? chess::kBlack : chess::kWhite;
    chess::MoveRecord typed;
    chess::clear_record(typed);
    notation::Workspace ws;
    const int entered = ENTERMOVE(ctx_, ws, typed);
    if (entered != 0) {
      // What was typed, as the writers of both notations give it.
      notation::WRITEDESC(g, ws, typed);
      notation::WRITEALG(g, ws, typed);
    }
    g.current = current;
    g.side = side;
    CLRMSGS(ctx_);
    if (entered == 0) return Step::kQuit;

    const chess::MoveRecord* played = nullptr;
    for (const chess::MoveRecord& m : moves)
      if (same_move(m, typed)) played = &m;
    movedb::Answer answer = movedb::Answer::kWrong;
    if (played == &expected) {
      answer = movedb::Answer::kRight;
    } else if (played != nullptr) {
      answer = movedb::Answer::kSideLine;
    }
    ++summary_.asked;
    if (answer == movedb::Answer::kRight) ++summary_.right;
    card.schedule = movedb::review(card.schedule, movedb::answer_grade(answer), today_);
    cards_.save(card);

    switch (answer) {
      case movedb::Answer::kRight:
        feedback_ = "Right: " + move_text(ctx_, expected);
        advance(expected);
        return Step::kGoOn;
      case movedb::Answer::kSideLine:
        feedback_ = "Side line; main line " + move_text(ctx_, expected);
        advance(*played);
        return Step::kGoOn;
      case movedb::Answer::kWrong:
        break;
    }
    // Wrong: the expected move made, its squares framed and its note shown, until a key.
    advance(expected);
    framed_[0] = expected.src;
    framed_[1] = expected.dst;
    frame_square(ctx_, framed_[0]);
    frame_square(ctx_, framed_[1]);
    feedback_ = "Wrong: " + move_text(ctx_, typed) + "; it is " + move_text(ctx_, expected);
    show_feedback();
    feedback_.clear();
    SETCURSOR(ctx_, 23, 0);
    PRINTCLR(ctx_, ctx_.settings.messages, "Press any key to go on, Esc to end training");
    const uint16_t k = GETKEY(ctx_.pc);
    CLRMSGS(ctx_);
    return k == key::kEsc || ctx_.pc.keyboard.closing() ? Step::kQuit : Step::kGoOn;
  }

  void show_feedback() {
    if (feedback_.empty()) return;
    SETCURSOR(ctx_, kFeedbackRow, kPanelColumn);
    PRINTCLR(ctx_, ctx_.settings.messages, "%-30.30s", feedback_.c_str());
  }

  // Takes the frames away by drawing the two squares again.
  void unframe() {
    for (int& sq : framed_) {
      if (sq != 0) DRAWSQ(ctx_, sq, game().board[sq], ctx_.orientation);
      sq = 0;
    }
  }

  // The move becomes the next entry of the line, made on the board, shown in the pane with its
  // note below, and the line ends after it.
  void advance(const chess::MoveRecord& move) {
    unframe();
    chess::GameState& g = game();
    const int next = g.current + 1;
    g.moves[next] = move;
    g.moves[next].stored = 1;
    for (int i = next + 1; i <= kLastEntry; ++i) g.moves[i].stored = 0;
    STEPFWD(ctx_, db_, st_);
    SHOWMOVES(ctx_, st_);
    HILITE(ctx_, g.side, st_.hilite_row);
  }

  void back_to_root() {
    unframe();
    while (game().current > root_) STEPBACK(ctx_, db_, st_);
    for (int i = root_ + 1; i <= kLastEntry; ++i) game().moves[i].stored = 0;
    SHOWMOVES(ctx_, st_);
    HILITE(ctx_, game().side, st_.hilite_row);
  }

  void finish() {
    for (const movedb::Card& c : cards_.all()) {
      if (c.schedule.due <= today_) {
        ++summary_.due_now;
      } else if (summary_.next_due == 0 || c.schedule.due < summary_.next_due) {
        summary_.next_due = c.schedule.due;
      }
    }
  }

  UiContext& ctx_;
  movedb::Database& db_;
  MoveListState& st_;
  movedb::TrainingCards cards_;
  uint8_t player_;
  int root_ = 0;
  int32_t today_ = 0;
  std::map<std::string, int> visits_;
  std::string feedback_;
  int framed_[2] = {0, 0};
  DrillSummary summary_;
};

// W or B; 0 for Esc (or a keyboard that has closed).
uint8_t ask_side(UiContext& ctx, bool* white) {
  CLRMSGS(ctx);
  SETCURSOR(ctx, 23, 0);
  PRINTCLR(ctx, ctx.settings.messages, "%s", kTrainSideQuestion);
  for (;;) {
    const uint16_t k = GETKEYCUR(ctx.pc);
    if (k == key::kEsc || ctx.pc.keyboard.closing()) {
      CLRMSGS(ctx);
      return 0;
    }
    const int c = std::toupper(k & 0xFF);
    if (c == 'W' || c == 'B') {
      *white = c == 'W';
      CLRMSGS(ctx);
      return 1;
    }
  }
}

}  // namespace

std::string summary_line(const DrillSummary& s, int row) {
  char text[96];
  if (row == 0) {
    std::snprintf(text, sizeof text, "Training: %d move%s asked, %d right at the first try",
                  s.asked, s.asked == 1 ? "" : "s", s.right);
  } else if (s.next_due != 0) {
    std::snprintf(text, sizeof text, "%d card%s due now; the next falls due on %s", s.due_now,
                  s.due_now == 1 ? "" : "s", date_text(s.next_due).c_str());
  } else {
    std::snprintf(text, sizeof text, "%d card%s due now; no other card waiting", s.due_now,
                  s.due_now == 1 ? "" : "s");
  }
  return text;
}

void train_from_move_list(UiContext& ctx, movedb::Database& db, MoveListState& st) {
  bool white = true;
  if (ask_side(ctx, &white) == 0) return;
  UNTOGGLE(ctx, st);
  DrillSummary summary;
  std::string failure;
  {
    Drill drill(ctx, db, st, white ? chess::kWhite : chess::kBlack);
    movedb::DbError error;
    if (!movedb::guarded(db, [&] { summary = drill.run(); }, &error)) failure = describe(error);
  }
  if (!failure.empty()) {
    const std::string line = "Training stopped: " + failure + ", press any key to continue";
    db.messages.show_error(line.c_str());
  }
  CLRMSGS(ctx);
  for (int row = 0; row < 2; ++row) {
    SETCURSOR(ctx, 23 + row, 0);
    PRINTCLR(ctx, ctx.settings.messages, "%s", summary_line(summary, row).c_str());
  }
}

}  // namespace kly::ui
