// Killing the program during a training session loses no answer it completed. A child process
// answers cards of a notebook's training table (each answer scheduled and saved as the drill
// saves it, now and then a card dropped as the drill drops a card whose move went away) and logs
// each answer after the save returned; the parent kills it with SIGKILL after a random delay,
// many times over. After every kill the training table must open, its index must walk clean and
// agree with the table, and every logged answer must be there with the schedule it was given;
// only the answer under way when the kill came (logged as begun) may be found either way.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "movedb/index_mend.h"
#include "movedb/training_cards.h"
#include "movedb_fixture.h"

namespace kly::movedb::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 80;
constexpr int kCards = 12;

std::string card_key(int n) { return std::string(64, static_cast<char>('a' + n)) + (n % 2 ? "B" : "W"); }

struct Session {
  Session() : db(table_engine, messages) { db.paths = database_paths("TRAIN"); }
  engine::Engine table_engine;
  RecordedMessages messages;
  Database db;
};

[[noreturn]] void run_child(unsigned seed) {
  Session s;
  std::mt19937 rng(seed);
  std::ofstream log("answers.log", std::ios::app);
  TrainingCards cards(s.db);
  engine::ErrorFrame frame(s.db.engine, 0);
  frame.run([&] {
    cards.open();
    int32_t today = 20261214;
    for (long n = 0; n < 100000; ++n) {
      const int c = static_cast<int>(rng() % kCards);
      const std::string key = card_key(c);
      log << "B " << c << std::endl;
      if (rng() % 10 == 0) {
        cards.drop(key);
        log << "D " << c << std::endl;
        continue;
      }
      Card card = cards.find(key).value_or(Card{key, 0x55, 0x41, {}});
      card.schedule = review(card.schedule, static_cast<int>(rng() % 6), today);
      cards.save(card);
      log << "A " << c << " " << card.schedule.due << " " << card.schedule.interval << " "
          << card.schedule.reps << " " << card.schedule.lapses << " " << card.schedule.ease
          << std::endl;
      if (rng() % 4 == 0) ++today;
    }
  });
  _exit(2);
}

long log_lines() {
  std::ifstream in("answers.log", std::ios::binary);
  return static_cast<long>(std::count(std::istreambuf_iterator<char>(in), {}, '\n'));
}

struct Expected {
  bool present = false;
  CardSchedule schedule;
};

TEST(TrainingKill, EveryCompletedAnswerSurvivesAKill) {
  kly::test::TempCwd dir;
  {
    // The notebook the training table stands beside.
    Session s;
    chess::MoveRecord list[chess::kMoveListSize], alts[chess::kAlternatesSize];
    chess::GameState game;
    game.moves = list;
    game.alternates = alts;
    engine::ErrorFrame frame(s.db.engine, 0);
    ASSERT_EQ(frame.run([&] {
      ASSERT_EQ(MAKEDB(s.db, game), 0);
      CLOSEDB(s.db);
    }), 0);
  }
  std::mt19937 rng(20261215);
  long answers = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("kill " + std::to_string(round));
    const unsigned seed = static_cast<unsigned>(rng());
    // The kill comes a few logged lines into the child's run and then a short random delay, so
    // that it lands all through the saves however fast the disk is.
    const long lines = log_lines() + static_cast<long>(rng() % 8);
    const auto delay = std::chrono::microseconds(rng() % 3000);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) run_child(seed);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (log_lines() < lines && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::this_thread::sleep_for(delay);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child ended by itself";

    // The log as the answers completed. A card whose answer was begun and not logged done (in
    // this round or any earlier one) may be found either way until a later answer of it is done.
    std::map<int, Expected> expected;
    std::set<int> unsure;
    std::ifstream in("answers.log");
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      char what = 0;
      int c = 0;
      words >> what >> c;
      if (!words) continue;  // a line the kill cut short, or an empty one
      if (what == 'B') {
        unsure.insert(c);
      } else if (what == 'D') {
        expected[c] = Expected{};
        unsure.erase(c);
      } else if (what == 'A') {
        Expected& e = expected[c];
        e.present = true;
        words >> e.schedule.due >> e.schedule.interval >> e.schedule.reps >> e.schedule.lapses >>
            e.schedule.ease;
        if (!words) continue;  // cut short: not completed for sure
        unsure.erase(c);
        ++answers;
      }
    }
    in.close();
    // Whatever line the kill cut short is not a line: start the next child on a line of its own.
    std::ofstream("answers.log", std::ios::app) << "\n";

    Session s;
    TrainingCards cards(s.db);
    engine::ErrorFrame frame(s.db.engine, 0);
    ASSERT_EQ(frame.run([&] {
      cards.open();
      for (const auto& [c, e] : expected) {
        if (unsure.count(c) != 0) continue;
        const std::optional<Card> found = cards.find(card_key(c));
        ASSERT_EQ(found.has_value(), e.present) << "card " << c;
        if (!found) continue;
        EXPECT_EQ(found->schedule.due, e.schedule.due) << "card " << c;
        EXPECT_EQ(found->schedule.interval, e.schedule.interval) << "card " << c;
        EXPECT_EQ(found->schedule.reps, e.schedule.reps) << "card " << c;
        EXPECT_EQ(found->schedule.lapses, e.schedule.lapses) << "card " << c;
        EXPECT_EQ(found->schedule.ease, e.schedule.ease) << "card " << c;
      }
      cards.close();
    }), 0) << (frame.message() ? frame.message() : "");
    EXPECT_EQ(index_problems("TRAIN.TRN", "TRAIN.TRX", kTrainingTable), std::vector<std::string>{});
    if (HasFailure()) return;
  }
  EXPECT_GT(answers, kRounds) << "the kills must come after answers were completed";
}

}  // namespace
}  // namespace kly::movedb::testing
