/*
 * Turns drill answers into training-card schedules. answer_grade maps an answer to a grade, and
 * review applies that grade to a card's reps, interval, lapses and ease, then sets the due date
 * with add_days. Dates are YYYYMMDD integers, and today_date builds one from the engine's clock.
 */
#include "movedb/review_schedule.h"

#include <algorithm>
#include <ctime>

#include "engine/engine.h"
#include "engine/expr_dates.h"

namespace kly::movedb {

int answer_grade(Answer a) {
  switch (a) {
    case Answer::kRight: return 5;
    case Answer::kSideLine: return 3;
    case Answer::kWrong: return 1;
  }
  // A value outside the three enumerators gets grade 0.
  return 0;
}

CardSchedule review(const CardSchedule& card, int grade, int32_t today) {
  grade = std::clamp(grade, 0, 5);
  CardSchedule next = card;
  if (grade >= 3) {
    if (card.reps == 0) {
      next.interval = 1;
    } else if (card.reps == 1) {
      next.interval = 6;
    } else {
      // interval * ease / 100, halves rounded up, in whole numbers.
      next.interval = static_cast<int>((static_cast<int64_t>(card.interval) * card.ease + 50) / 100);
    }
    ++next.reps;
  } else {
    next.reps = 0;
    next.interval = 1;
    ++next.lapses;
  }
  const int miss = 5 - grade;
  // The ease changes by 10 - miss * (8 + miss * 2): grade 5 adds 10, grade 3 subtracts 14 (250
  // becomes 236), and grade 1 subtracts 54.
  next.ease = std::max(kLowestEase, card.ease + 10 - miss * (8 + miss * 2));
  next.due = add_days(today, next.interval);
  return next;
}

int32_t add_days(int32_t date, int days) {
  int32_t out = date;
  // If the day count cannot be turned back into a date, the date is returned unmoved.
  if (!engine::days_to_date(engine::date_to_days(date) + days, &out)) return date;
  return out;
}

int32_t today_date(engine::Engine& engine) {
  const std::time_t now = engine.files().now();
  std::tm local = {};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
  return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

}  // namespace kly::movedb
