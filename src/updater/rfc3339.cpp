/*
 * Checks a date-time strictly from left to right and stops at the first part that is wrong. Reader
 * keeps the position in the text; check_rfc3339 asks it for fixed-width numbers and separators in
 * order, and a failure names the part. The values serve the range checks and are not returned.
 */
#include "updater/rfc3339.h"

#include <string>

namespace brevora::updater {
namespace {

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Exactly `n` digits as a number, or -1.
  int digits(std::size_t n) {
    // Too short a text or a non-digit gives -1 and leaves the position where it was; the callers'
    // range checks then reject the -1.
    if (pos_ + n > text_.size()) {
      return -1;
    }
    int value = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const char c = text_[pos_ + i];
      if (c < '0' || c > '9') {
        return -1;
      }
      value = value * 10 + (c - '0');
    }
    pos_ += n;
    return value;
  }
  bool take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool take_any(std::string_view set) {
    if (pos_ < text_.size() && set.find(text_[pos_]) != std::string_view::npos) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool at_digit() const { return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9'; }
  bool done() const { return pos_ == text_.size(); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// 2000 and 2024 are leap years, 1900 is not.
bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must already be 1 to 12, as it indexes the table.
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

}  // namespace

Result<void> check_rfc3339(std::string_view text) {
  Reader r(text);
  const int year = r.digits(4);
  if (year < 0 || !r.take('-')) {
    return fail("expected a date-time like 2026-01-31T09:30:00Z");
  }
  const int month = r.digits(2);
  if (month < 1 || month > 12 || !r.take('-')) {
    return fail("the month is missing or out of range");
  }
  const int day = r.digits(2);
  // The month passed its check above, so the table lookup is in range: 2026-02-29 fails here and
  // 2024-02-29 passes.
  if (day < 1 || day > days_in_month(year, month)) {
    return fail("the day is missing or out of range for the month");
  }
  if (!r.take_any("Tt")) {
    return fail("expected 'T' between the date and the time");
  }
  const int hour = r.digits(2);
  if (hour < 0 || hour > 23 || !r.take(':')) {
    return fail("the hour is missing or out of range");
  }
  const int minute = r.digits(2);
  if (minute < 0 || minute > 59 || !r.take(':')) {
    return fail("the minute is missing or out of range");
  }
  const int second = r.digits(2);
  if (second < 0 || second > 60) {  // 60: a leap second
    return fail("the second is missing or out of range");
  }
  if (r.take('.')) {
    if (!r.at_digit()) {
      return fail("the fraction of a second has no digits");
    }
    // digits(1) is called to move on and its value is dropped, so the length of the fraction has
    // no limit.
    while (r.at_digit()) {
      r.digits(1);
    }
  }
  if (!r.take_any("Zz")) {
    if (!r.take_any("+-")) {
      return fail("the time zone offset is missing");
    }
    const int off_hour = r.digits(2);
    if (off_hour < 0 || off_hour > 23 || !r.take(':')) {
      return fail("the time zone offset's hour is out of range");
    }
    const int off_minute = r.digits(2);
    if (off_minute < 0 || off_minute > 59) {
      return fail("the time zone offset's minute is out of range");
    }
  }
  // Without this, text such as 2026-01-31T09:30:00Zx would pass.
  if (!r.done()) {
    return fail("unexpected text after the date-time");
  }
  return {};
}

}  // namespace brevora::updater
