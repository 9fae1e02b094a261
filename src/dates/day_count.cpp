// Day counts, year bases, month stepping and the business-day roll.
#include "dates/day_count.h"

#include <cstdint>
#include <limits>

#include "status/status.h"

int day_count_detail::ZeroDaysPerAnnum() {
  SetStatus("C;3");
  return 1;
}

bool IsHoliday(const CalDate &date) {
  return (date.iMonth == 12 && date.iDay == 25) || (date.iMonth == 1 && date.iDay == 1) ||
         (date.iMonth == 12 && date.iDay == 26);
}

void RollToBusinessDay(const CalDate &src, CalDate &dst) {
  dst = src;
  // Each pass moves at least one day or stops; a weekend and the three
  // holidays can hold the date for at most a handful of passes.
  bool changed = true;
  while (changed) {
    changed = false;
    const int w = CalDateWeekday(dst);
    dst.iWeekday = w;
    if (w == 0 || w == 1) {  // Saturday or Sunday: on to Monday
      CalDateAddDays(dst, 2 - w, dst);
      dst.iWeekday = 2;
      changed = true;
    }
    if (IsHoliday(dst)) {
      CalDateAddDays(dst, 1, dst);
      changed = true;
    }
  }
  dst.iWeekday = CalDateWeekday(dst);
}
