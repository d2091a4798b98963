// The schedule against the SM-2 rule worked out here on its own: the ease as a decimal number,
// the interval as the previous one times the ease rounded to the nearest day, the due date
// counted on a calendar of its own. Each case is a sequence of grades answered on the day each
// card falls due; the intervals, eases, repetitions and lapses after every answer must agree.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "movedb/review_schedule.h"

namespace kly::movedb::testing {
namespace {

// The rule, written from its published description with floating-point ease.
struct Reference {
  double ease = 2.5;
  int reps = 0, interval = 0, lapses = 0;
  void answer(int q) {
    if (q >= 3) {
      if (reps == 0) {
        interval = 1;
      } else if (reps == 1) {
        interval = 6;
      } else {
        interval = static_cast<int>(std::floor(interval * ease + 0.5 + 1e-9));
      }
      ++reps;
    } else {
      reps = 0;
      interval = 1;
      ++lapses;
    }
    ease = ease + (0.1 - (5 - q) * (0.08 + (5 - q) * 0.02));
    if (ease < 1.3) ease = 1.3;
  }
};

// Days in a month of the Gregorian calendar.
int month_days(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

// A date moved on by n days, one day at a time.
int32_t later(int32_t date, int n) {
  int y = date / 10000, m = date / 100 % 100, d = date % 100;
  for (int i = 0; i < n; ++i) {
    if (++d > month_days(y, m)) {
      d = 1;
      if (++m > 12) {
        m = 1;
        ++y;
      }
    }
  }
  return y * 10000 + m * 100 + d;
}

struct Case {
  const char* name;
  std::vector<Answer> answers;
};

TEST(ReviewSchedule, AnswerSequencesFollowTheRule) {
  using A = Answer;
  const Case cases[] = {
      {"always right", {A::kRight, A::kRight, A::kRight, A::kRight, A::kRight, A::kRight}},
      {"side lines only", {A::kSideLine, A::kSideLine, A::kSideLine, A::kSideLine, A::kSideLine,
                           A::kSideLine, A::kSideLine, A::kSideLine}},
      {"wrong at first", {A::kWrong, A::kRight, A::kRight, A::kRight}},
      {"a lapse after a good row", {A::kRight, A::kRight, A::kRight, A::kWrong, A::kRight,
                                    A::kRight, A::kRight}},
      {"ease down to its floor", {A::kWrong, A::kWrong, A::kWrong, A::kWrong, A::kWrong,
                                  A::kRight, A::kRight, A::kRight, A::kRight}},
      {"mixed", {A::kRight, A::kSideLine, A::kRight, A::kSideLine, A::kWrong, A::kSideLine,
                 A::kRight, A::kRight, A::kRight}},
  };
  const auto grade_of = [](Answer a) { return a == Answer::kRight ? 5 : a == Answer::kSideLine ? 3 : 1; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reference ref;
    CardSchedule card;
    int32_t today = 20261230;  // the year turns during most sequences
    for (size_t i = 0; i < c.answers.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(answer_grade(c.answers[i]), grade_of(c.answers[i]));
      ref.answer(grade_of(c.answers[i]));
      card = review(card, answer_grade(c.answers[i]), today);
      EXPECT_EQ(card.interval, ref.interval);
      EXPECT_EQ(card.reps, ref.reps);
      EXPECT_EQ(card.lapses, ref.lapses);
      EXPECT_EQ(card.ease, static_cast<int>(std::lround(ref.ease * 100)));
      EXPECT_EQ(card.due, later(today, ref.interval));
      today = card.due;
    }
  }
}

TEST(ReviewSchedule, KnownIntervalsOfAlwaysRight) {
  // 1, 6, then 6 * 2.7 = 16.2 -> 16, 16 * 2.8 = 44.8 -> 45, 45 * 2.9 = 130.5 -> 131.
  CardSchedule card;
  std::vector<int> intervals;
  for (int i = 0; i < 5; ++i) {
    card = review(card, 5, 20260101);
    intervals.push_back(card.interval);
  }
  EXPECT_EQ(intervals, (std::vector<int>{1, 6, 16, 45, 131}));
  EXPECT_EQ(card.ease, 300);
}

TEST(ReviewSchedule, DatesMoveAcrossMonthsAndLeapDays) {
  EXPECT_EQ(add_days(20280228, 1), 20280229);
  EXPECT_EQ(add_days(20270228, 1), 20270301);
  EXPECT_EQ(add_days(20261231, 6), 20270106);
  EXPECT_EQ(add_days(20260310, -10), 20260228);
}

}  // namespace
}  // namespace kly::movedb::testing
