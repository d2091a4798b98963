// A power cut while a commit rewrites rows the disk already held (each row of a run given the
// contents of the next, as a later batch or a move made the main line rewrites rows, and new rows
// appended after them). The notebook lives in the memory file system; the commit and the close are
// run once whole to count their changing file calls, then again for every call N with the power
// lost there, each 512-byte sector of each file left as at its last sync or as one of the writes
// since left it (several choices: none kept, the last kept, and random ones). After each state:
//   - the notebook opens again (its mends said), and both index checks find nothing;
//   - every row that was there before holds its old text or its new text whole, never a mixture
//     of the two; every row past the old count holds its new text;
//   - a second opening finds nothing to mend.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/engine.h"
#include "engine/error.h"
#include "engine/memory_file_system.h"
#include "movedb/batch.h"
#include "movedb/database_files.h"
#include "movedb/index_mend.h"
#include "movedb/movedb_fixture.h"
#include "movedb/row_access.h"

namespace kly::faults {
namespace {

using movedb::testing::RecordedMessages;

const char* const kFiles[] = {"GAMES.DBF", "GAMES.NDX", "GAMES.TXT", "GAMES.NTX"};

// A program's session on the notebook GAMES, through an engine of its own on the memory files.
struct Session {
  explicit Session(engine::FileSystem& files) : table_engine(files), db(table_engine, messages) {
    for (chess::MoveRecord& r : moves) chess::clear_record(r);
    for (chess::MoveRecord& r : alternates) chess::clear_record(r);
    game.moves = moves;
    game.alternates = alternates;
    chess::board_from_string(game.board, chess::kInitialBoardString);
    db.paths = movedb::database_paths("GAMES");
  }
  ~Session() { close(); }
  // Opens (or makes) the notebook; false with the error in error.
  bool open(bool create = false) {
    engine::ErrorFrame frame(table_engine, 0);
    const int code = frame.run([&] {
      if (create) {
        ASSERT_EQ(movedb::MAKEDB(db, game), 0);
      } else {
        movedb::OPENMOVES(db);
        movedb::OPENNOTES(db);
      }
      movedb::LOADHEADERS(db, game);
    });
    if (code != 0) error = frame.message() != nullptr ? frame.message() : "error";
    return code == 0;
  }
  bool close() {
    engine::ErrorFrame frame(table_engine, 0);
    return frame.run([&] { movedb::CLOSEDB(db); }) == 0;
  }
  std::vector<std::string> rows() {
    return movedb::testing::texts(movedb::testing::table_rows(*db.moves, false));
  }

  engine::Engine table_engine;
  RecordedMessages messages;
  movedb::Database db;
  chess::MoveRecord moves[chess::kMoveListSize];
  chess::MoveRecord alternates[chess::kAlternatesSize];
  chess::GameState game;
  std::string error;
};

// The i-th of the start position's 4,032 moves from any square to any other.
chess::MoveRecord filler_move(const chess::GameState& game, int i) {
  const int from = (i / 63) % 64;
  int to = i % 63;
  if (to >= from) ++to;
  const char f[3] = {static_cast<char>('a' + from % 8), static_cast<char>('1' + from / 8), 0};
  const char t[3] = {static_cast<char>('a' + to % 8), static_cast<char>('1' + to / 8), 0};
  chess::MoveRecord r = movedb::testing::move_on(game, f, t);
  chess::set_field(r.DN, 10, ("M" + std::to_string(i)).c_str());
  chess::set_field(r.AN, 6, ("m" + std::to_string(i)).c_str());
  return r;
}

struct Case {
  const char* name;
  int stored;    // moves in the notebook before
  int rewritten; // rows from the third on given the next row's contents
  int appended;  // new moves stored after them in the same batch
  int seeds;     // random sector choices tried at each call, besides none kept and last kept
};

class RewritePowerCut : public ::testing::Test {
 protected:
  // Makes the notebook of the case, closed cleanly; keeps its files' bytes.
  void make_notebook(const Case& c) {
    files_.clear();
    {
      Session s(files_);
      ASSERT_TRUE(s.open(true)) << s.error;
      movedb::Batch batch(s.db);
      for (int i = 0; i < c.stored; ++i) {
        chess::MoveRecord m = filler_move(s.game, i);
        ASSERT_EQ(movedb::ADDAMOVE(s.db, m), 0);
      }
      batch.commit();
      ASSERT_TRUE(s.close());
    }
    saved_.clear();
    for (const char* f : kFiles) {
      std::string bytes;
      ASSERT_TRUE(files_.get(f, bytes)) << f;
      saved_.push_back(bytes);
    }
  }

  void restore_notebook() {
    files_.clear();
    for (size_t i = 0; i < saved_.size(); ++i) files_.put(kFiles[i], saved_[i]);
  }

  // Opens the saved notebook, rewrites and appends in one batch, and, armed by arm(), commits
  // it and closes. Returns the rows before (with old) as a side result.
  void rewrite(const Case& c, const std::function<void()>& arm, std::vector<std::string>* old) {
    restore_notebook();
    Session s(files_);
    ASSERT_TRUE(s.open()) << s.error;
    if (old != nullptr) *old = s.rows();
    {
      movedb::Batch batch(s.db);
      engine::ErrorFrame frame(s.table_engine, 0);
      const int code = frame.run([&] {
        std::vector<chess::MoveRecord> recs(static_cast<size_t>(c.rewritten) + 1);
        for (int k = 0; k <= c.rewritten; ++k) {
          engine::dbf_goto(*s.db.moves, 3 + k, 0);
          ASSERT_EQ(movedb::GETMOVE(s.db, recs[static_cast<size_t>(k)]), 0);
        }
        for (int k = 0; k < c.rewritten; ++k) {
          engine::dbf_goto(*s.db.moves, 3 + k, 0);
          chess::MoveRecord next = recs[static_cast<size_t>(k) + 1];
          if (k + 1 == c.rewritten) next = recs[0];  // the run's last row takes the first's
          ASSERT_EQ(movedb::PUTMOVE(s.db, next), 0);
        }
        for (int i = 0; i < c.appended; ++i) {
          chess::MoveRecord m = filler_move(s.game, c.stored + i);
          ASSERT_EQ(movedb::ADDAMOVE(s.db, m), 0);
        }
        arm();
        batch.commit();
      });
      if (!files_.powered()) {
        EXPECT_NE(code, 0);
      }
    }
    s.close();
  }

  engine::MemoryFileSystem files_;
  std::vector<std::string> saved_;
};

TEST_F(RewritePowerCut, EveryRowIsWholeOldOrWholeNewAfterEveryCut) {
  const Case cases[] = {
      // One commit through the journal: the rewritten rows go into an entry of their own first.
      {"a small commit", 40, 30, 4, 3},
      // More than a journal entry copies: the commit waits for the table itself.
      {"a large commit", 900, 700, 20, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make_notebook(c);
    if (HasFatalFailure()) return;
    std::vector<std::string> old;
    long first = 0, calls = 0;
    rewrite(c, [&] { first = files_.changing_calls(); }, &old);
    calls = files_.changing_calls() - first;
    std::vector<std::string> now;
    {
      Session s(files_);
      ASSERT_TRUE(s.open()) << s.error;
      now = s.rows();
    }
    ASSERT_EQ(now.size(), old.size() + static_cast<size_t>(c.appended));
    ASSERT_NE(now[3], old[3]) << "the rows were rewritten";
    ASSERT_GT(calls, 4);

    for (long n = 1; n <= calls; ++n) {
      for (int choice = 0; choice < 2 + c.seeds; ++choice) {
        SCOPED_TRACE("power cut at call " + std::to_string(n) + " of " + std::to_string(calls) +
                     ", sector choice " + std::to_string(choice));
        std::mt19937 rng(static_cast<unsigned>(n * 131 + choice));
        rewrite(
            c,
            [&] {
              if (choice == 0) files_.keep_unsynced_by(nullptr);
              if (choice == 1) files_.keep_unsynced_by([](size_t k) { return k - 1; });
              if (choice >= 2)
                files_.keep_unsynced_by([&rng](size_t k) { return static_cast<size_t>(rng() % k); });
              files_.cut_power_at(n);
            },
            nullptr);
        files_.restore_power();
        files_.keep_unsynced_by(nullptr);
        {
          Session s(files_);
          ASSERT_TRUE(s.open()) << s.error;
          const std::vector<std::string> rows = s.rows();
          EXPECT_GE(rows.size(), old.size());
          for (size_t r = 0; r < rows.size() && r < now.size(); ++r) {
            const bool whole =
                rows[r] == now[r] || (r < old.size() && rows[r] == old[r]);
            EXPECT_TRUE(whole) << "row " << r + 1 << ": " << rows[r] << "\n  old: "
                               << (r < old.size() ? old[r] : "") << "\n  new: " << now[r]
                               << (s.messages.notices.empty() ? "" : "\n  said: ")
                               << (s.messages.notices.empty() ? "" : s.messages.notices[0]);
          }
          EXPECT_LE(rows.size(), now.size());
          ASSERT_TRUE(s.close());
        }
        for (const auto& [table, index, def] :
             {std::tuple{"GAMES.DBF", "GAMES.NDX", movedb::kMovesTable},
              std::tuple{"GAMES.TXT", "GAMES.NTX", movedb::kNotesTable}}) {
          const std::vector<std::string> problems =
              movedb::index_problems(table, index, def, files_);
          EXPECT_TRUE(problems.empty()) << index << ": " << problems.front();
        }
        {
          Session again(files_);
          ASSERT_TRUE(again.open()) << again.error;
          EXPECT_TRUE(again.messages.notices.empty()) << again.messages.notices.front();
        }
        if (HasFailure()) return;
      }
    }
  }
}

}  // namespace
}  // namespace kly::faults
