/*
 * Checks the request-line rules and the answer bytes by calling the functions directly, with no
 * socket and no second thread. A table of request lines drives the parameterised suite, while the
 * reader, UTF-8, URL and response cases are plain tests that build their inputs in place. The 404
 * and 400 answers are written out as literals, so a changed header, header order or length fails
 * here. The success page is taken from the code under test, and its content is examined in a test
 * of its own.
 */
#include "loopback/callback_request.h"

#include <gtest/gtest.h>

#include <string>

namespace brevora::loopback {
namespace {

struct LineCase {
  const char* line;
  RequestKind kind;
  const char* target;
};
// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// LineCase. Without it a failing parameter would be shown as the raw bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.line); }

class ClassifyRequestLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ClassifyRequestLine, DecidesByMethodAndTargetPrefix) {
  const auto& c = GetParam();
  const Request got = classify_request_line(c.line);
  EXPECT_EQ(got.kind, c.kind) << c.line;
  // Compares by content, so the empty target of a malformed request matches "" wherever its view
  // points.
  EXPECT_EQ(got.target, c.target) << c.line;
}

// The near misses pin each rule down. "/oauth/callbac" is one character short of the prefix, and
// "/oauth/Callback" shows that the path is case-sensitive although the method is not. A target in
// absolute form begins with "h" instead of "/", so it is malformed and not another path. "GET\r\n"
// has no second token.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClassifyRequestLine,
    ::testing::Values(
        LineCase{"GET /oauth/callback?code=abc&state=xyz HTTP/1.1\r\n", RequestKind::Callback,
                 "/oauth/callback?code=abc&state=xyz"},
        LineCase{"get /oauth/callback?error=access_denied HTTP/1.1\r\n", RequestKind::Callback,
                 "/oauth/callback?error=access_denied"},
        LineCase{"gEt /oauth/callback\n", RequestKind::Callback, "/oauth/callback"},
        LineCase{"GET /oauth/callback", RequestKind::Callback, "/oauth/callback"},  // no line end
        LineCase{"  GET\t/oauth/callbacks HTTP/1.1\r\n", RequestKind::Callback,
                 "/oauth/callbacks"},  // only the prefix counts
        LineCase{"GET /oauth/callback/../x HTTP/1.1\r\n", RequestKind::Callback,
                 "/oauth/callback/../x"},
        LineCase{"GET /favicon.ico HTTP/1.1\r\n", RequestKind::OtherPath, "/favicon.ico"},
        LineCase{"GET /oauth/Callback HTTP/1.1\r\n", RequestKind::OtherPath, "/oauth/Callback"},
        LineCase{"GET /oauth/callbac HTTP/1.1\r\n", RequestKind::OtherPath, "/oauth/callbac"},
        LineCase{"GET / HTTP/1.1\r\n", RequestKind::OtherPath, "/"},
        LineCase{"POST /oauth/callback HTTP/1.1\r\n", RequestKind::Malformed, ""},
        LineCase{"GETS /oauth/callback HTTP/1.1\r\n", RequestKind::Malformed, ""},
        LineCase{"GE /oauth/callback HTTP/1.1\r\n", RequestKind::Malformed, ""},
        LineCase{"GET oauth/callback HTTP/1.1\r\n", RequestKind::Malformed, ""},
        LineCase{"GET http://127.0.0.1/oauth/callback HTTP/1.1\r\n", RequestKind::Malformed, ""},
        LineCase{"GET\r\n", RequestKind::Malformed, ""},
        LineCase{"\r\n", RequestKind::Malformed, ""}, LineCase{"", RequestKind::Malformed, ""},
        LineCase{"G\xC3\x89T /oauth/callback\r\n", RequestKind::Malformed, ""}));

// The target is appended as it came: "a%20b" keeps its escape, since decoding is left to
// query_param.
TEST(RedirectUrl, JoinsLoopbackOriginPortAndTarget) {
  EXPECT_EQ(redirect_uri(49152), "http://127.0.0.1:49152/oauth/callback");
  EXPECT_EQ(redirect_url(1, "/oauth/callback?code=a%20b&state=x"),
            "http://127.0.0.1:1/oauth/callback?code=a%20b&state=x");
}

// The pairs sit on the borders of the encoding: F4 8F BF BF is the last code point and F4 90 80 80
// the one after it. C0 AF would decode to 2F, which fits in one byte, so the two-byte form is
// refused. In E2 28 A1 the second byte is no continuation byte.
TEST(Utf8, AcceptsOnlyWellFormedSequences) {
  const std::pair<std::string, bool> cases[] = {
      {"plain ascii", true},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\xC3", false},              // cut short
      {"\xC0\xAF", false},          // overlong "/"
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xFF", false},
      {"\x80", false},
      {"\xE2\x82", false},
      {"\xE2\x28\xA1", false},
  };
  for (const auto& [bytes, ok] : cases) {
    EXPECT_EQ(is_valid_utf8(bytes), ok) << testing::PrintToString(bytes);
  }
}

TEST(RequestLineReader, StopsAtTheFirstLineFeedAcrossChunks) {
  RequestLineReader reader;
  EXPECT_EQ(reader.feed("GET /oauth/cal"), RequestLineReader::State::NeedMore);
  // The first chunk ends inside the path, and this one carries the start of a header too. Only the
  // part up to the first line feed may join the line.
  EXPECT_EQ(reader.feed("lback HTTP/1.1\r\nHost: x\r\n"), RequestLineReader::State::Complete);
  EXPECT_EQ(reader.line(), "GET /oauth/callback HTTP/1.1\r\n");
  // Complete is final: later bytes change neither the state nor the line.
  EXPECT_EQ(reader.feed("more"), RequestLineReader::State::Complete);
  EXPECT_EQ(reader.line(), "GET /oauth/callback HTTP/1.1\r\n");
}

TEST(RequestLineReader, EndOfInputCompletesAPartialLine) {
  RequestLineReader reader;
  reader.feed("GET /x");
  EXPECT_EQ(reader.finish(), RequestLineReader::State::Complete);
  EXPECT_EQ(reader.line(), "GET /x");
}

TEST(RequestLineReader, ALineBeyondTheBufferIsTooLong) {
  RequestLineReader fits;
  // The line feed counts towards the limit: 8191 letters and the feed make 8192 bytes, which just
  // fits.
  EXPECT_EQ(fits.feed(std::string(kReadBufferSize - 1, 'a') + "\n"),
            RequestLineReader::State::Complete);
  EXPECT_EQ(fits.line().size(), kReadBufferSize);

  RequestLineReader too_long;
  EXPECT_EQ(too_long.feed(std::string(kReadBufferSize - 10, 'a')),
            RequestLineReader::State::NeedMore);
  // 8182 bytes are already held, so ten letters and the line feed make 8193, one too many. The
  // stored line must stay within the buffer size even then.
  EXPECT_EQ(too_long.feed(std::string(10, 'a') + "\n"), RequestLineReader::State::TooLong);
  EXPECT_LE(too_long.line().size(), kReadBufferSize);
}

// Content-Length counts the body alone: "Not found." is 10 bytes and "Bad request." is 12. Each
// body follows the blank line with no line end of its own.
TEST(Responses, AreByteExact) {
  EXPECT_EQ(not_found_response(),
            "HTTP/1.1 404 Not Found\r\nContent-Type: text/html; charset=utf-8\r\n"
            "Content-Length: 10\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n"
            "Not found.");
  EXPECT_EQ(bad_request_response(),
            "HTTP/1.1 400 Bad Request\r\nContent-Type: text/html; charset=utf-8\r\n"
            "Content-Length: 12\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n"
            "Bad request.");
  const std::string page(success_page());
  EXPECT_EQ(signed_in_response(),
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                std::to_string(page.size()) +
                "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + page);
}

TEST(SuccessPage, IsACompleteScriptFreeDocumentWithItsTexts) {
  const std::string page(success_page());
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
  EXPECT_TRUE(page.ends_with("</html>\n"));
  EXPECT_TRUE(is_valid_utf8(page));
  for (const char* needle :
       {"<html lang=\"en\">", "<meta charset=\"utf-8\">", "<title>Signed in to Brevora</title>",
        "You're signed in", "You can close this tab and go back to Brevora Tasks.", "#2563EB",
        "width:44px;height:44px", "border-radius:12px", "border-radius:16px", "padding:40px 48px",
        "border:1px solid", "font-size:18px;font-weight:600", "font-size:14px",
        "font-family:'Plus Jakarta Sans'"}) {
    // The needles are matched literally, so even a space added inside a style rule fails the test.
    EXPECT_NE(page.find(needle), std::string::npos) << needle;
  }
  // "<script" has no closing bracket, so a tag with attributes is caught as well.
  for (const char* banned : {"<script", "javascript:", "onload", "onclick"}) {
    EXPECT_EQ(page.find(banned), std::string::npos) << banned;
  }
}

}  // namespace
}  // namespace brevora::loopback
