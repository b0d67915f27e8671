/*
 * Runs the fetcher against a real loopback server whose routes produce big, empty, failing,
 * redirecting and truncated answers. Each test gets a new server and a fetcher that allows only
 * that server's root, so request counts start at zero. The last test goes through the command
 * router instead, to cover argument checks and the type of the answer.
 */
#include "fetchbytes/fetch_bytes.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>

#include "http/testing/test_http_server.h"
#include "lib/testing/dispatch.h"

namespace brevora::fetchbytes {
namespace {

using http::testing::ServerRequest;
using http::testing::ServerResponse;
using http::testing::TestHttpServer;

constexpr std::int64_t kBig = 100LL << 20;

// Byte i of the big body; not periodic at any power of two, so a misplaced chunk shows.
char big_byte(std::int64_t i) { return static_cast<char>((i * 7919 + i / 65521) & 0xff); }

// Picks the answer by request target. Both "/status/" and "/hop?to=" are 8 characters long, hence
// substr(8) for what follows them.
void routes(const ServerRequest& req, ServerResponse& res) {
  if (req.target == "/big") {
    res.head(200, kBig, {{"Content-Type", "application/octet-stream"}});
    std::string chunk(1 << 16, '\0');
    for (std::int64_t off = 0; off < kBig; off += static_cast<std::int64_t>(chunk.size())) {
      for (std::size_t j = 0; j < chunk.size(); ++j) {
        chunk[j] = big_byte(off + static_cast<std::int64_t>(j));
      }
      // A refused write ends the body early instead of producing the remaining chunks.
      if (!res.write(chunk)) {
        return;
      }
    }
  } else if (req.target.starts_with("/status/")) {
    res.respond(std::stoi(req.target.substr(8)), "{\"error\":\"no\"}", "application/json");
  } else if (req.target == "/empty") {
    res.respond(200, "");
  } else if (req.target == "/headers") {
    std::string lines;
    for (const auto& [n, v] : req.headers) {
      lines.append(n).append(": ").append(v).append("\n");
    }
    res.respond(200, lines);
  } else if (req.target.starts_with("/hop?to=")) {
    res.respond(302, "", "text/plain", {{"Location", req.target.substr(8)}});
  } else if (req.target == "/cut") {
    // Declares 1000 bytes but sends 11, so the client gets a valid head and then a body that ends
    // too soon.
    res.head(200, 1000, {});
    res.write("only a part");
  } else {
    res.respond(404, "");
  }
}

class FetchBytesTest : public ::testing::Test {
 protected:
  // Must stay above `fetcher`: members are built in order of declaration, and the fetcher's prefix
  // needs the server's URL.
  TestHttpServer server{routes};
  FetchBytes fetcher{{server.url("/")}};
};

TEST_F(FetchBytesTest, HundredMegabytesArriveIntact) {
  auto body = fetcher.fetch(server.url("/big"), "Bearer t");
  ASSERT_TRUE(body) << body.error();
  ASSERT_EQ(static_cast<std::int64_t>(body->size()), kBig);
  // Compares by hand and stops at the first difference, so a failure prints one index rather than
  // 100 MB of content.
  for (std::int64_t i = 0; i < kBig; ++i) {
    if ((*body)[static_cast<std::size_t>(i)] != big_byte(i)) {
      FAIL() << "byte " << i << " differs";
    }
  }
}

TEST_F(FetchBytesTest, StatusOutsideTwoHundredsIsNamed) {
  // 302 belongs here because this route sends no Location: with nowhere to go, the redirect status
  // itself is the final answer.
  for (int status : {401, 403, 404, 500, 302}) {
    auto body = fetcher.fetch(server.url("/status/" + std::to_string(status)), "Bearer t");
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error(), "fetch_bytes: HTTP " + std::to_string(status));
  }
  // 204 shows that success is the whole 2xx range and not just 200.
  auto ok = fetcher.fetch(server.url("/status/204"), "Bearer t");
  ASSERT_TRUE(ok);
}

TEST_F(FetchBytesTest, EmptyBodyIsEmptyBytes) {
  auto body = fetcher.fetch(server.url("/empty"), "Bearer t");
  ASSERT_TRUE(body) << body.error();
  EXPECT_TRUE(body->empty());
}

TEST_F(FetchBytesTest, SendsTheAuthorizationUnchangedAndNothingElseOfItsOwn) {
  auto body = fetcher.fetch(server.url("/headers"), "Bearer a.b-c_d~");
  ASSERT_TRUE(body);
  EXPECT_NE(body->find("Authorization: Bearer a.b-c_d~\n"), std::string::npos) << *body;
  EXPECT_EQ(body->find("Cookie"), std::string::npos);
  EXPECT_EQ(body->find("Accept-Encoding"), std::string::npos);
}

TEST_F(FetchBytesTest, RefusedUrlSendsNothing) {
  // Reads like the allowed server up to the port, but the text before "@" is user information and
  // the host is "evil". The prefix has "/" where this URL has "@", so the byte comparison refuses
  // it.
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "@evil/";
  auto body = fetcher.fetch(url, "Bearer t");
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error(), "fetch_bytes: url not in the allowlist: " + url);
  EXPECT_EQ(server.requests_seen(), 0);
}

TEST_F(FetchBytesTest, FailuresNameTheirPhase) {
  auto cut = fetcher.fetch(server.url("/cut"), "Bearer t");
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().starts_with("fetch_bytes: body: ")) << cut.error();

  // The URL is taken while the server still runs; the fetch after stop() then finds nobody
  // listening and fails before any head arrives.
  const std::string url = server.url("/empty");
  server.stop();
  auto dead = fetcher.fetch(url, "Bearer t");
  ASSERT_FALSE(dead);
  EXPECT_TRUE(dead.error().starts_with("fetch_bytes: request: ")) << dead.error();
}

TEST_F(FetchBytesTest, ClientIsTakenOnlyAfterTheAllowlistPasses) {
  int made = 0;
  // A source that counts its calls and always fails, so the test sees both when a client is asked
  // for and how its error is wrapped.
  FetchBytes counting({server.url("/")}, [&made]() -> Result<std::shared_ptr<http::Client>> {
    ++made;
    return fail("no pool");
  });
  EXPECT_EQ(counting.fetch("https://elsewhere/", "x").error(),
            "fetch_bytes: url not in the allowlist: https://elsewhere/");
  EXPECT_EQ(made, 0);
  EXPECT_EQ(counting.fetch(server.url("/empty"), "x").error(), "fetch_bytes: client: no pool");
  EXPECT_EQ(made, 1);
}

TEST_F(FetchBytesTest, RedirectsOnlyReachTheAllowedPrefixes) {
  // Atomic because the handler runs on another thread while the test's own thread is blocked in
  // fetch().
  std::atomic<int> elsewhere_hits{0};
  TestHttpServer elsewhere([&elsewhere_hits](const ServerRequest&, ServerResponse& res) {
    ++elsewhere_hits;
    res.respond(200, "the other origin's body");
  });
  // The Location is the relative "/empty". The prefixes are absolute, so this passes only if the
  // redirect check sees the resolved URL.
  auto within = fetcher.fetch(server.url("/hop?to=/empty"), "Bearer t");
  ASSERT_TRUE(within) << within.error();
  EXPECT_TRUE(within->empty());

  // The first target leaves the allowed server at once. The second hops within it first and leaves
  // on the next redirect, which shows that every hop is checked and not just the first.
  for (const std::string& to :
       {elsewhere.url("/file"), server.url("/hop?to=") + elsewhere.url("/file")}) {
    auto body = fetcher.fetch(server.url("/hop?to=" + to), "Bearer t");
    ASSERT_FALSE(body) << to;
    EXPECT_EQ(body.error(), "fetch_bytes: request: redirected to a destination not allowed: " +
                                elsewhere.url("/file"));
  }
  // The error text alone would not prove that the other server was left alone; its counter does.
  EXPECT_EQ(elsewhere_hits.load(), 0);
}

// Through the router: the answer is raw bytes, and bad arguments never reach the fetch.
std::optional<CommandResult> dispatch(const CommandRouter& router, const Json& args) {
  return brevora::testing::call(router, "fetch_bytes", args);
}

TEST_F(FetchBytesTest, CommandAnswersBytesAndRefusesBadArguments) {
  CommandRouter router;
  register_fetch_bytes_commands(
      router, std::make_shared<const FetchBytes>(std::vector<std::string>{server.url("/")}));
  auto ok = dispatch(router, {{"url", server.url("/headers")}, {"authorization", "Bearer z"}});
  // Two layers: the optional says the call was answered, the result inside says it succeeded.
  ASSERT_TRUE(ok && *ok);
  ASSERT_TRUE(std::holds_alternative<Bytes>(**ok));
  EXPECT_NE(std::get<Bytes>(**ok).data.find("Bearer z"), std::string::npos);

  // One call lacks the authorization, the other passes a number as the URL.
  for (const Json& bad :
       {Json{{"url", server.url("/empty")}}, Json{{"url", 5}, {"authorization", "Bearer z"}}}) {
    auto refused = dispatch(router, bad);
    ASSERT_TRUE(refused && !*refused);
    EXPECT_NE(refused->error().find("fetch_bytes"), std::string::npos);
  }
  // Only the good call reached the server; both bad ones were refused before any request went out.
  EXPECT_EQ(server.requests_seen(), 1);
}

}  // namespace
}  // namespace brevora::fetchbytes
