// A key answered in training, against drawing the move list. Builds a notebook of B moves
// (100,000 by default; random piece walks from boards a pawn short of the start, so they never
// meet the repertoire) plus one real line of White's (1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4 Nf6 5.O-O
// Be7), opens the move list on it and runs the drill (Alt-T, White) over that line R times (50 by
// default). Each answer's time runs from the Enter that ends the typed move to the drill asking
// for the next key: the answer graded, its card written and committed, the move made and drawn in
// the pane with its note, the program's reply found and drawn, and the next prompt shown. The
// move list's drawing (SHOWMOVES and its bar) is timed on the same screen. Prints p50 and p99 of
// both, their ratio, and the p99 against one frame at 60 Hz (16.7 ms).
//
//   bench_training [R]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "chess/board.h"
#include "chess/game_state.h"
#include "chess/make_move.h"
#include "chess/move_record.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "movedb/batch.h"
#include "movedb/database.h"
#include "movedb/database_files.h"
#include "movedb/moves_store.h"
#include "notation/move_entry.h"
#include "platform/pc/bios_keyboard.h"
#include "platform/pc/pc.h"
#include "ui/board_picture.h"
#include "ui/drill.h"
#include "ui/move_list.h"
#include "ui/screen.h"

using namespace kly;

namespace {

class QuietMessages : public movedb::DbMessages {
 public:
  void show_error(const char* text) override { std::fprintf(stderr, "%s\n", text); }
  void clear_messages() override {}
};

class NoPainter : public chess::SquarePainter {
 public:
  void draw_square(int, uint8_t) override {}
};

// The keys of the session; the time from each Enter to the next key asked for is one answer.
class TimedKeys : public platform::KeySource {
 public:
  std::optional<uint16_t> next_key(bool) override {
    const double now = bench::wall_now();
    if (enter_at_ > 0) answers_us.push_back((now - enter_at_) * 1e6);
    enter_at_ = 0;
    if (keys_.empty()) return std::nullopt;
    const uint16_t k = keys_.front();
    keys_.pop_front();
    if (k == platform::key::kEnter) enter_at_ = bench::wall_now();
    return k;
  }
  bool closed() const override { return keys_.empty(); }
  void text(const char* t) {
    for (const char* c = t; *c; ++c) keys_.push_back(platform::key_word_for_char(*c));
  }
  void key(uint16_t k) { keys_.push_back(k); }
  std::vector<double> answers_us;

 private:
  std::deque<uint16_t> keys_;
  double enter_at_ = 0;
};

// Random piece walks of 40 plies from the start position less one pawn.
class MoveWalk {
 public:
  explicit MoveWalk(unsigned seed) : rng_(seed) { restart(); }
  chess::MoveRecord next() {
    if (ply_ == 40) restart();
    const uint8_t side = ply_ % 2 == 0 ? chess::kWhite : chess::kBlack;
    int from, to;
    do {
      from = chess::square_of_index(static_cast<int>(rng_() % 64));
    } while (board_[from] == chess::kEmpty || (board_[from] & 0x80) != side);
    do {
      to = chess::square_of_index(static_cast<int>(rng_() % 64));
    } while (to == from || (board_[to] != chess::kEmpty && (board_[to] & 0x80) == side) ||
             (board_[to] & 0x0F) == chess::kKing);
    chess::MoveRecord r;
    chess::clear_record(r);
    chess::BOARDSTR(board_, r.FRS);
    chess::set_field(r.TURN, 1, side == chess::kBlack ? "B" : "W");
    r.src = static_cast<uint8_t>(from);
    r.dst = static_cast<uint8_t>(to);
    chess::encode_record(r);
    r.PM[0] = chess::PIECECHR(board_[from]);
    r.PC[0] = chess::PIECECHR(board_[to]);
    chess::set_field(r.DN, 10, "P-K4");
    chess::set_field(r.AN, 6, "e4");
    board_[to] = board_[from];
    board_[from] = chess::kEmpty;
    ++ply_;
    return r;
  }

 private:
  void restart() {
    chess::board_from_string(board_, chess::kInitialBoardString);
    board_[chess::square_of_index(8 + static_cast<int>(rng_() % 8))] = chess::kEmpty;
    ply_ = 0;
  }
  std::mt19937 rng_;
  chess::Board board_;
  int ply_ = 0;
};

const char* const kLine[] = {"e4", "e5", "Nf3", "Nc6", "Bb5", "a6", "Ba4", "Nf6", "O-O", "Be7"};

}  // namespace

int main(int argc, char** argv) {
  const long rounds = argc > 1 ? std::atol(argv[1]) : 50;
  const long size = bench::sizes({100000}, 10000).front();
  const std::string dir = "bench_training.dir";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directory(dir);
  std::filesystem::current_path(dir);

  engine::Engine table_engine;
  QuietMessages messages;
  movedb::Database db(table_engine, messages);
  platform::Pc pc;
  ui::UiContext ctx(pc);
  std::vector<chess::MoveRecord> list(chess::kMoveListSize), alts(chess::kAlternatesSize);
  for (auto& r : list) chess::clear_record(r);
  for (auto& r : alts) chess::clear_record(r);
  ctx.game.moves = list.data();
  ctx.game.alternates = alts.data();
  TimedKeys keys;
  pc.keyboard.set_source(&keys);
  ui::GRAPHMODE(pc);
  ui::DRAWSEPS(pc);
  ctx.settings.display_notation = ui::kNotationAlgebraic;

  std::vector<double> draw_us;
  engine::ErrorFrame frame(table_engine, 0);
  const int code = frame.run([&] {
    table_engine.exact = false;
    db.paths = movedb::database_paths("BENCH");
    movedb::CLEARSTORED(ctx.game);
    if (movedb::MAKEDB(db, ctx.game) != 0) std::exit(2);
    movedb::LOADHEADERS(db, ctx.game);
    {
      movedb::Batch batch(db);
      MoveWalk walk(11);
      for (long i = 0; i < size; ++i) {
        chess::MoveRecord r = walk.next();
        movedb::ADDAMOVE(db, r);
      }
      // The repertoire's line, with both notations written by move entry.
      chess::GameState g = ctx.game;
      chess::board_from_string(g.board, chess::kInitialBoardString);
      g.side = chess::kWhite;
      g.current = 0;
      NoPainter none;
      notation::Workspace ws;
      for (const char* text : kLine) {
        notation::set_typed_text(ws, text);
        if (notation::read_move_text(g, ws) != notation::EntryVerdict::kAccepted) std::exit(3);
        chess::MoveRecord rec;
        chess::clear_record(rec);
        notation::fill_move_record(g, ws, rec);
        movedb::ADDAMOVE(db, rec);
        chess::MAKEMOVE(g, none, rec);
        g.side = g.side == chess::kWhite ? chess::kBlack : chess::kWhite;
      }
      batch.commit();
    }
    ui::SETBOARD(ctx, chess::kInitialBoardString, ctx.orientation);
    ui::MoveListState st;
    ui::start_move_list(ctx, st);

    keys.key(platform::key_word_for_char('w'));
    for (long r = 0; r < rounds; ++r) {
      for (size_t i = 0; i < sizeof kLine / sizeof kLine[0]; i += 2) {
        keys.text(kLine[i]);
        keys.key(platform::key::kEnter);
      }
    }
    keys.key(platform::key::kEsc);
    ui::move_list_key(ctx, db, st, platform::key::kAltT);

    // The move list drawn, on the screen the drill left.
    for (int i = 0; i < 2000; ++i) {
      const double w0 = bench::wall_now();
      ui::SHOWMOVES(ctx, st);
      ui::HILITE(ctx, ctx.game.side, st.hilite_row);
      draw_us.push_back((bench::wall_now() - w0) * 1e6);
    }
    movedb::CLOSEDB(db);
  });
  if (code != 0) {
    std::fprintf(stderr, "engine error %d: %s\n", frame.code(),
                 frame.message() ? frame.message() : "");
    return 1;
  }
  std::printf("bench training_rows: %ld random moves and a line of %zu, %zu answers timed\n", size,
              sizeof kLine / sizeof kLine[0], keys.answers_us.size());
  bench::print_latency("training_answer", keys.answers_us);
  bench::print_latency("move_list_draw", draw_us);
  const double answer = bench::percentile(keys.answers_us, 0.5);
  const double draw = bench::percentile(draw_us, 0.5);
  std::printf("ratio training_answer_to_move_list_draw_p50: %.1f\n", answer / draw);
  std::printf("ratio training_answer_p99_to_frame: %.3f\n",
              bench::percentile(keys.answers_us, 0.99) / 16667.0);
  std::filesystem::current_path("..");
  std::filesystem::remove_all(dir);
  return 0;
}
