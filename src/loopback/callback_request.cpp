/*
 * Reads the first line of an HTTP request on the loopback port and builds complete replies to it.
 * RequestLineReader gathers bytes up to the first line feed, classify_request_line() splits a line
 * into method and target, and query_param() finds and decodes one value in a target. Decoding can
 * yield any bytes, so a check with is_valid_utf8() is a separate step for the caller.
 */
#include "loopback/callback_request.h"

#include <algorithm>
#include <string>

#include "brevora/build_config.h"

namespace brevora::loopback {
namespace {

constexpr std::string_view kLoopbackOrigin = "http://127.0.0.1:";

// The page around the product's name.
constexpr std::string_view kSuccessPageHead =
    R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Signed in to Brevora</title>
<style>
html,body{height:100%;margin:0}
body{display:flex;align-items:center;justify-content:center;background:#F8FAFC;color:#0F172A;font-family:'Plus Jakarta Sans',-apple-system,BlinkMacSystemFont,'Segoe UI',Roboto,Ubuntu,Cantarell,'Helvetica Neue',Arial,sans-serif}
.card{box-sizing:border-box;max-width:calc(100% - 32px);padding:40px 48px;background:#FFFFFF;border:1px solid #E2E8F0;border-radius:16px;box-shadow:0 1px 3px rgba(15,23,42,0.06),0 8px 24px rgba(15,23,42,0.04);text-align:center}
.mark{display:flex;align-items:center;justify-content:center;width:44px;height:44px;margin:0 auto 20px;background:#2563EB;border-radius:12px}
h1{margin:0 0 8px;font-size:18px;font-weight:600;line-height:1.4}
p{margin:0;font-size:14px;line-height:1.5;color:#64748B}
</style>
</head>
<body>
<main class="card">
<div class="mark" aria-hidden="true"><svg width="22" height="22" viewBox="0 0 24 24" fill="none" stroke="#FFFFFF" stroke-width="3" stroke-linecap="round" stroke-linejoin="round"><path d="M5 12.5l4.5 4.5L19 7.5"/></svg></div>
<h1>You're signed in</h1>
<p>You can close this tab and go back to )";
constexpr std::string_view kSuccessPageTail = R"(.</p>
</main>
</body>
</html>
)";

// A fixed ASCII set: std::isspace depends on the locale and is undefined for negative char values.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Next white-space separated token at or after `pos`; empty at the end.
std::string_view next_token(std::string_view line, std::size_t& pos) {
  while (pos < line.size() && is_space(line[pos])) {
    ++pos;
  }
  // When only white space was left, this equals the line's size and substr() below gives an empty
  // view instead of throwing.
  const std::size_t start = pos;
  while (pos < line.size() && !is_space(line[pos])) {
    ++pos;
  }
  return line.substr(start, pos - start);
}

// The four-iterator std::equal also answers false when the lengths differ.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

std::string form_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      // For "%2F" this is 2 * 16 + 15 = 47, the code of '/'.
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      // With the loop's own step this passes all three characters. Output is not scanned again, so
      // "%2541" becomes "%41" and not "A".
      i += 2;
    } else {
      out += c;  // a stray '%' stays as written
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> query_param(std::string_view target, std::string_view name) {
  // The fragment goes first, so a '?' behind the '#' does not start a query.
  target = target.substr(0, target.find('#'));
  const auto question = target.find('?');
  if (question == std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view query = target.substr(question + 1);
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    const auto eq = pair.find('=');
    // The pair is split before it is decoded, so an encoded "%26" or "%3D" stays part of the
    // value: for `b`, "?a=1&b=x%26y" gives "x&y". The first match wins, and the empty pair in
    // "a=1&&b=2" is skipped.
    if (!pair.empty() && form_decode(pair.substr(0, eq)) == name) {
      // A name without '=' gives an empty string, which differs from the nullopt of an absent
      // name.
      return eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
    }
  }
  return std::nullopt;
}

std::string redirect_uri(std::uint16_t port) { return redirect_url(port, kCallbackPath); }

std::string redirect_url(std::uint16_t port, std::string_view target) {
  std::string url(kLoopbackOrigin);
  url += std::to_string(port);
  // Nothing is put between port and target, so the target must bring its own leading '/'.
  url += target;
  return url;
}

Request classify_request_line(std::string_view line) {
  std::size_t pos = 0;
  const std::string_view method = next_token(line, pos);
  const std::string_view target = next_token(line, pos);
  // The emptiness test must precede front(), which is undefined on an empty view. What follows the
  // target, such as the protocol version, is not examined.
  if (method.size() != 3 || !equals_ignoring_ascii_case(method, "GET") || target.empty() ||
      target.front() != '/') {
    return {RequestKind::Malformed, {}};
  }
  // Compares the prefix only, because the query string follows the path in the same target.
  if (target.starts_with(kCallbackPath)) {
    return {RequestKind::Callback, target};
  }
  return {RequestKind::OtherPath, target};
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    // Where char is signed, bytes from 0x80 up would otherwise compare as negative.
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    unsigned lo = 0x80;
    unsigned hi = 0xBF;  // bounds of the second byte; tighter ones rule out overlongs,
                         // surrogates and code points above U+10FFFF
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      if (b0 == 0xE0) {
        // E0 A0 80 is U+0800, the first code point that needs three bytes.
        lo = 0xA0;
      } else if (b0 == 0xED) {
        // ED 9F BF is U+D7FF, the last code point before the surrogates.
        hi = 0x9F;
      }
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      if (b0 == 0xF0) {
        // F0 90 80 80 is U+10000, the first that needs four bytes.
        lo = 0x90;
      } else if (b0 == 0xF4) {
        hi = 0x8F;
      }
    } else {
      return false;
    }
    // A sequence cut off by the end is invalid; this also keeps the reads below in bounds.
    if (n - i < len) {
      return false;
    }
    const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    if (b1 < lo || b1 > hi) {
      return false;
    }
    for (std::size_t k = 2; k < len; ++k) {
      const auto b = static_cast<unsigned char>(bytes[i + k]);
      if (b < 0x80 || b > 0xBF) {
        return false;
      }
    }
    i += len;
  }
  return true;
}

RequestLineReader::State RequestLineReader::feed(std::string_view bytes) {
  if (state_ != State::NeedMore) {
    return state_;
  }
  // At least 1 here: filling the buffer without a line feed ends in TooLong, so NeedMore implies a
  // shorter line.
  const std::size_t room = kReadBufferSize - line_.size();
  // Only the part that fits is searched. With room for 10 bytes, a line feed at index 9 completes
  // the line, while one at index 10 makes it TooLong.
  const std::size_t lf = bytes.substr(0, room).find('\n');
  if (lf != std::string_view::npos) {
    // Keeps the line feed and drops what follows it, such as the headers.
    line_.append(bytes.substr(0, lf + 1));
    state_ = State::Complete;
  } else if (bytes.size() >= room) {
    // A request line longer than the read buffer is no browser redirect.
    line_.append(bytes.substr(0, room));
    state_ = State::TooLong;
  } else {
    line_.append(bytes);
  }
  return state_;
}

// For input that ends without a line feed: what has arrived counts as the line, even when empty,
// which classify_request_line() then calls Malformed. TooLong stays.
RequestLineReader::State RequestLineReader::finish() {
  if (state_ == State::NeedMore) {
    state_ = State::Complete;
  }
  return state_;
}

std::string_view success_page() {
  // Built once, on the first call; being static, it keeps the returned view valid after the
  // return.
  static const std::string page =
      std::string(kSuccessPageHead) + config::kProductName + std::string(kSuccessPageTail);
  return page;
}

std::string build_response(int code, std::string_view reason, std::string_view body) {
  std::string out = "HTTP/1.1 ";
  out += std::to_string(code);
  out += ' ';
  out += reason;
  out += "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: ";
  // Counts bytes, not characters, as Content-Length requires.
  out += std::to_string(body.size());
  // The empty line at the end separates the headers from the body.
  out += "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
  out += body;
  return out;
}

std::string signed_in_response() { return build_response(200, "OK", success_page()); }
std::string not_found_response() { return build_response(404, "Not Found", "Not found."); }
std::string bad_request_response() { return build_response(400, "Bad Request", "Bad request."); }

}  // namespace brevora::loopback
