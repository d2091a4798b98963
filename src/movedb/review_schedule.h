// When a training card is asked again: the SM-2 rule of spaced repetition, on whole days. A card
// starts with ease 2.50 and no reviews; each answer is graded 0-5, the ease moves by
// 0.1 - (5 - q) * (0.08 + (5 - q) * 0.02) (never below 1.30), and the interval is 1 day after the
// first good answer in a row, 6 after the second and the last interval times the ease (rounded,
// halves up) after that; a grade below 3 starts the row again (1 day) and counts a lapse. The ease
// is kept in hundredths, which the rule's steps never leave, so no rounding creeps in.
// The drill's answers are graded as docs/training.md says: right 5, a side line 3, wrong 1.
#pragma once

#include <cstdint>

namespace kly::engine {
class Engine;
}

namespace kly::movedb {

inline constexpr int kStartEase = 250;   // hundredths
inline constexpr int kLowestEase = 130;  // hundredths

enum class Answer {
  kRight,     // the expected move, at the first try
  kSideLine,  // another stored move of the position
  kWrong,     // anything else
};

// The grade an answer is given.
int answer_grade(Answer a);

struct CardSchedule {
  int32_t due = 0;      // YYYYMMDD; 0 for a card never answered (due at once)
  int interval = 0;     // days
  int reps = 0;         // good answers in a row
  int lapses = 0;       // answers graded below 3
  int ease = kStartEase;  // hundredths
};

// The card after an answer of grade q (0-5) given on today (YYYYMMDD).
CardSchedule review(const CardSchedule& card, int grade, int32_t today);

// A date moved by a number of days (YYYYMMDD both ways).
int32_t add_days(int32_t date, int days);

// Today's date as the engine's clock gives it (its file system's clock, local time), YYYYMMDD.
int32_t today_date(engine::Engine& engine);

}  // namespace kly::movedb
