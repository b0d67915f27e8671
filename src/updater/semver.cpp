/*
 * Reads version numbers in the Semantic Versioning format and puts them in order. parse_semver
 * cuts the text from the back, first the build metadata at '+', then the pre-release at '-', and
 * expects three numbers in what is left. operator<=> compares those numbers and then the
 * pre-release identifiers, relying on the parser having refused leading zeros. The build metadata
 * is kept but plays no part in the order.
 */
#include "updater/semver.h"

#include <algorithm>
#include <charconv>

namespace brevora::updater {
namespace {

bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

Result<std::uint64_t> parse_number(std::string_view s, const char* what) {
  if (!is_digits(s)) {
    return fail(std::string("the ") + what + " number is missing or not a number");
  }
  if (s.size() > 1 && s.front() == '0') {
    return fail(std::string("the ") + what + " number has a leading zero");
  }
  std::uint64_t value = 0;
  // The text is known to be digits by now, so the error left is a value that does not fit 64 bits.
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) {
    return fail(std::string("the ") + what + " number is too large");
  }
  return value;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto pos = s.find(sep, start);
    // Empty parts are kept, so "1..2" gives three and an empty text gives one; the callers' checks
    // then refuse the empty part.
    parts.push_back(s.substr(start, pos == std::string_view::npos ? s.npos : pos - start));
    if (pos == std::string_view::npos) {
      return parts;
    }
    start = pos + 1;
  }
}

std::strong_ordering from_compare(int c) {
  if (c < 0) {
    return std::strong_ordering::less;
  }
  return c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool a_num = is_digits(a);
  const bool b_num = is_digits(b);
  if (a_num && b_num) {
    // No leading zeros, so the longer one is the larger number.
    if (a.size() != b.size()) {
      return a.size() <=> b.size();
    }
    // Numbers of equal length sort the same as text: 9 < 10 was settled by length, 12 < 15 is
    // settled here.
    return from_compare(a.compare(b));
  }
  if (a_num != b_num) {
    // Numeric identifiers rank below those with a letter or hyphen, so 1.0.0-1 comes before
    // 1.0.0-alpha.
    return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  return from_compare(a.compare(b));
}

}  // namespace

std::strong_ordering SemVer::operator<=>(const SemVer& other) const {
  if (auto c = major <=> other.major; std::is_neq(c)) {
    return c;
  }
  if (auto c = minor <=> other.minor; std::is_neq(c)) {
    return c;
  }
  if (auto c = patch <=> other.patch; std::is_neq(c)) {
    return c;
  }
  // A release outranks any of its pre-releases.
  if (pre.empty() || other.pre.empty()) {
    if (pre.empty() && other.pre.empty()) {
      return std::strong_ordering::equal;
    }
    return pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  const auto n = std::min(pre.size(), other.pre.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (auto c = compare_identifier(pre[i], other.pre[i]); std::is_neq(c)) {
      return c;
    }
  }
  // With a shared beginning the longer list wins: 1.0.0-alpha is below 1.0.0-alpha.1.
  return pre.size() <=> other.pre.size();
}

Result<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  std::string_view core = text;
  // The build goes first because it may contain hyphens: in 1.0.0+a-b the hyphen starts no
  // pre-release.
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    const auto build = core.substr(plus + 1);
    for (auto id : split(build, '.')) {
      if (!is_identifier(id)) {
        return fail("the build metadata is malformed");
      }
    }
    v.build = std::string(build);
    core = core.substr(0, plus);
  }
  // The first hyphen splits, so later ones belong to the identifiers: 1.0.0-a-b has the single
  // identifier a-b.
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    for (auto id : split(core.substr(dash + 1), '.')) {
      if (!is_identifier(id)) {
        return fail("the pre-release part is malformed");
      }
      // An identifier such as 01 would break the comparison by length in compare_identifier; 0
      // itself and 0a are accepted.
      if (is_digits(id) && id.size() > 1 && id.front() == '0') {
        return fail("a numeric pre-release identifier has a leading zero");
      }
      v.pre.emplace_back(id);
    }
    core = core.substr(0, dash);
  }
  const auto parts = split(core, '.');
  if (parts.size() != 3) {
    return fail("expected MAJOR.MINOR.PATCH, got \"" + std::string(text) + "\"");
  }
  auto major = parse_number(parts[0], "major");
  if (!major) {
    return fail(major.error());
  }
  auto minor = parse_number(parts[1], "minor");
  if (!minor) {
    return fail(minor.error());
  }
  auto patch = parse_number(parts[2], "patch");
  if (!patch) {
    return fail(patch.error());
  }
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

}  // namespace brevora::updater
