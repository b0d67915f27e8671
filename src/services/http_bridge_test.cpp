/*
 * Runs the `http.fetch` and `http.cancel` commands against live HTTP servers started by the tests,
 * and checks both the answer the caller gets and the requests that reached the server. A test
 * builds JSON arguments, sends them through a CommandRouter to the bridge, and takes the answer
 * apart into a JSON head and raw body bytes. The path in the URL picks how the server behaves:
 * echo, stall, drop, redirect or compress. Refusal tests rest on the server's request count
 * staying at zero, so an error text alone is not enough to pass.
 */
#include "services/http_bridge.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "http/testing/test_http_server.h"
#include "lib/testing/dispatch.h"

namespace brevora::services {
namespace {

using http::testing::ServerRequest;
using http::testing::ServerResponse;
using http::testing::TestHttpServer;
using testing::call;

void routes(const ServerRequest& req, ServerResponse& res) {
  if (req.target.starts_with("/api/echo")) {
    // A JSON object holds one value per name, so a request header sent twice would show only its
    // last value in the echo.
    Json headers = Json::object();
    for (const auto& [n, v] : req.headers) {
      headers[n] = v;
    }
    // 201 sets this answer apart from the plain 200 of other routes, and the repeated Set-Cookie
    // shows whether headers of the same name survive as separate entries.
    res.respond(201,
                Json{{"method", req.method},
                     {"target", req.target},
                     {"body", req.body},
                     {"headers", headers}}
                    .dump(),
                "application/json", {{"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}});
  } else if (req.target == "/api/bytes") {
    // One of each byte value, so the body holds NUL, a newline (10) and bytes that are not valid
    // UTF-8. Treating it as text anywhere on the way would damage it.
    std::string all;
    for (int i = 0; i < 256; ++i) {
      all.push_back(static_cast<char>(i));
    }
    res.respond(200, all, "application/octet-stream");
  } else if (req.target == "/api/slow") {
    // The head promises 100 bytes and none are written, so a fetch of this path stays in flight
    // after the server has seen the request.
    res.head(200, 100, {});
    res.wait(30000);
  } else if (req.target.starts_with("/api/drop")) {
    res.drop();
  } else if (req.target.starts_with("/api/hop?to=")) {
    // The prefix is 12 characters long; the rest becomes Location as it stands, without
    // unescaping. A target that is itself a hop URL therefore gives a chain of two redirects.
    res.respond(302, "", "text/plain", {{"Location", req.target.substr(12)}});
  } else if (req.target.starts_with("/api/gzip/")) {
    // /api/gzip/<n>: n zero bytes, gzip-encoded, with no length (the end closes the connection).
    const std::string body =
        http::testing::gzip(std::string(std::stoul(req.target.substr(10)), '\0'));
    res.head(200, -1, {{"Content-Encoding", "gzip"}, {"Content-Type", "application/json"}});
    res.write(body);
  } else if (req.target == "/api/missing") {
    res.respond(404, R"({"error":"Task not found"})", "application/json");
  } else {
    res.respond(404, "");
  }
}

struct Answer {
  Json head;
  std::string body;
};

// An answer is one line of JSON, a newline, then the body untouched. Only the first newline
// separates the two, so the body may contain more of them. Check that the result holds a value
// before calling this, since it is dereferenced here without a test.
Answer split(const CommandResult& r) {
  const auto& bytes = std::get<Bytes>(*r).data;
  const auto nl = bytes.find('\n');
  return {Json::parse(bytes.substr(0, nl)), bytes.substr(nl + 1)};
}

// GLib allocates the encoded text, so it is copied into a string and then released with g_free.
std::string base64(std::string_view s) {
  gchar* enc = g_base64_encode(reinterpret_cast<const guchar*>(s.data()), s.size());
  std::string out(enc);
  g_free(enc);
  return out;
}

// Gives each test its own server, client, bridge and router, so request counts and remembered
// cancels do not carry over from one test to the next.
class HttpBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = http::Client::create();
    ASSERT_TRUE(made);
    client = *made;
    // The allowlist holds one origin, the test server's own. The client is handed over through a
    // function, which lets other tests swap in one that blocks.
    bridge = std::make_shared<HttpBridge>(
        std::vector<Origin>{*parse_origin(server.url("/"))},
        [this] { return Result<std::shared_ptr<http::Client>>(client); });
    register_http_bridge_commands(router, bridge);
  }
  // Headers are an array of [name, value] pairs, which allows a name to repeat. The body is Base64
  // text, or null for a request without one.
  Json fetch_args(std::int64_t rid, std::string_view method, const std::string& url,
                  Json headers = Json::array(), Json body = nullptr) {
    return {{"rid", rid},
            {"method", method},
            {"url", url},
            {"headers", std::move(headers)},
            {"body", std::move(body)}};
  }

  // Members are destroyed in reverse order, so the server declared first outlives the client,
  // bridge and router that may still have connections to it.
  TestHttpServer server{routes};
  std::shared_ptr<http::Client> client;
  std::shared_ptr<HttpBridge> bridge;
  CommandRouter router;
};

TEST_F(HttpBridgeTest, JsonRoundTripWithStatusHeadersAndBody) {
  // The check mark takes several bytes in UTF-8, so the echo comparison also covers text beyond
  // ASCII going through Base64 and back.
  const std::string json = R"({"title":"Call the supplier ✓","priority":"HIGH"})";
  auto r = call(router, "http.fetch",
                fetch_args(1, "POST", server.url("/api/echo?x=1"),
                           Json::array({Json::array({"Content-Type", "application/json"}),
                                        Json::array({"Authorization", "Bearer tok"}),
                                        Json::array({"Host", "evil.com"})}),
                           base64(json)));
  ASSERT_TRUE(r && *r) << (r ? r->error() : "no answer");
  const auto [head, body] = split(*r);
  EXPECT_EQ(head["status"], 201);
  EXPECT_EQ(head["statusText"], "Created");
  EXPECT_EQ(head["url"], server.url("/api/echo?x=1"));
  // Both cookies must arrive as entries of their own; folding headers into a map by name would
  // leave one.
  int cookies = 0;
  for (const auto& h : head["headers"]) {
    cookies += h[0] == "Set-Cookie" ? 1 : 0;
  }
  EXPECT_EQ(cookies, 2);
  const auto echo = Json::parse(body);
  EXPECT_EQ(echo["method"], "POST");
  EXPECT_EQ(echo["target"], "/api/echo?x=1");
  EXPECT_EQ(echo["body"], json);
  EXPECT_EQ(echo["headers"]["Authorization"], "Bearer tok");
  // The caller's Host is not passed on. Otherwise a request to an allowed origin could name a
  // different site to the server behind it.
  EXPECT_NE(echo["headers"]["Host"], "evil.com");
  EXPECT_EQ(bridge->in_flight(), 0U);
}

TEST_F(HttpBridgeTest, BinaryBodyArrivesByteForByte) {
  auto r = call(router, "http.fetch", fetch_args(1, "GET", server.url("/api/bytes")));
  ASSERT_TRUE(r && *r);
  const auto [head, body] = split(*r);
  ASSERT_EQ(body.size(), 256U);
  for (int i = 0; i < 256; ++i) {
    // Plain char may be signed, in which case byte 200 would read as -56 and never equal the
    // counter; the cast keeps the range at 0 to 255.
    EXPECT_EQ(static_cast<unsigned char>(body[static_cast<std::size_t>(i)]), i);
  }
}

// An HTTP error status comes back as a value with its status and body, so the caller can read the
// server's message. The error side of the result is for requests that got no usable answer.
TEST_F(HttpBridgeTest, ErrorStatusesAreAnswersNotFailures) {
  auto r = call(router, "http.fetch", fetch_args(1, "DELETE", server.url("/api/missing")));
  ASSERT_TRUE(r && *r);
  const auto [head, body] = split(*r);
  EXPECT_EQ(head["status"], 404);
  EXPECT_EQ(body, R"({"error":"Task not found"})");
}

TEST_F(HttpBridgeTest, AnAnswerThePageHoldsComesAsNotModifiedWithoutItsBody) {
  // Asks for a path with `sameAs` set, the digest of the answer the caller already holds.
  const auto ask = [&](const std::string& path, const Json& same_as) {
    auto args = fetch_args(1, "GET", server.url(path));
    args["sameAs"] = same_as;
    auto r = call(router, "http.fetch", args);
    EXPECT_TRUE(r && *r) << (r ? r->error() : "no answer");
    return split(*r);
  };
  const auto first = ask("/api/bytes", "");
  ASSERT_EQ(first.head["status"], 200);
  ASSERT_EQ(first.body.size(), 256U);
  const std::string digest = first.head["digest"];
  EXPECT_TRUE(digest.starts_with("256-")) << digest;

  // Sending the digest back for unchanged bytes gives 304 and no body. The test server has no
  // route that answers 304, so the bridge makes this status itself after comparing.
  const auto same = ask("/api/bytes", digest);
  EXPECT_EQ(same.head["status"], 304);
  EXPECT_EQ(same.head["statusText"], "Not Modified");
  EXPECT_EQ(same.head["digest"], digest);
  EXPECT_EQ(same.body, "");

  // A digest that does not match brings the full body again with the server's own status.
  const auto other = ask("/api/bytes", "256-0");
  EXPECT_EQ(other.head["status"], 200);
  EXPECT_EQ(other.body, first.body);

  // Only a success is left out: an error answer always brings its text.
  const auto missing = ask("/api/missing", "");
  const auto missing_again = ask("/api/missing", missing.head["digest"]);
  EXPECT_EQ(missing_again.head["status"], 404);
  EXPECT_EQ(missing_again.body, R"({"error":"Task not found"})");

  // Without `sameAs`, no digest is computed.
  auto plain = call(router, "http.fetch", fetch_args(1, "GET", server.url("/api/bytes")));
  ASSERT_TRUE(plain && *plain);
  EXPECT_FALSE(split(*plain).head.contains("digest"));

  auto mistyped = fetch_args(1, "GET", server.url("/api/bytes"));
  // A `sameAs` of the wrong type refuses the whole command; it is not treated as if it were
  // absent.
  mistyped["sameAs"] = 7;
  auto refused = call(router, "http.fetch", mistyped);
  ASSERT_TRUE(refused);
  EXPECT_FALSE(*refused);
}

TEST_F(HttpBridgeTest, RefusedDestinationsSendNothing) {
  // The same port under the name localhost, and further down the same port with a user name in the
  // URL. Both could reach this very server, so the zero count at the end shows that they were
  // refused before sending.
  const std::string other = "http://localhost:" + std::to_string(server.port()) + "/api/echo";
  for (const std::string& url : {other, std::string("https://evil.com/"),
                                 "http://user@127.0.0.1:" + std::to_string(server.port()) + "/"}) {
    auto r = call(router, "http.fetch", fetch_args(1, "GET", url));
    ASSERT_TRUE(r && !*r);
    EXPECT_EQ(r->error(), "http.fetch: url not in the allowlist: " + url);
  }
  EXPECT_EQ(server.requests_seen(), 0);
}

TEST_F(HttpBridgeTest, MalformedArgumentsAreRefusedBeforeSending) {
  const std::string url = server.url("/api/echo");
  // In order: no headers, rid as text, a space in the method, a header that is not a pair, a line
  // break in a header value, a space in a header name, a body that is not Base64, and a body that
  // is a number. The line break matters most: passed through, it would add a second header, X-B.
  const Json bad[] = {
      Json{{"rid", 1}, {"method", "GET"}, {"url", url}},
      Json{{"rid", "1"}, {"method", "GET"}, {"url", url}, {"headers", Json::array()}},
      fetch_args(1, "GE T", url),
      fetch_args(1, "GET", url, Json::array({"Accept"})),
      fetch_args(1, "GET", url, Json::array({Json::array({"X-A", "1\r\nX-B: 2"})})),
      fetch_args(1, "GET", url, Json::array({Json::array({"Bad Name", "1"})})),
      fetch_args(1, "POST", url, Json::array(), "not base64!"),
      fetch_args(1, "POST", url, Json::array(), 42),
  };
  for (const auto& args : bad) {
    auto r = call(router, "http.fetch", args);
    ASSERT_TRUE(r && !*r) << args.dump();
    // Refusals may come from the argument check or from the command itself, so either wording is
    // accepted.
    EXPECT_TRUE(r->error().starts_with("invalid args") ||
                r->error().find("http.fetch") != std::string::npos)
        << r->error();
  }
  EXPECT_EQ(server.requests_seen(), 0);
}

TEST_F(HttpBridgeTest, CancelFreesASlowRequestAtOnce) {
  std::optional<CommandResult> answer;
  // Dispatched directly with a callback, so the test can go on to cancel while the fetch is still
  // pending.
  router.dispatch("http.fetch", fetch_args(7, "GET", server.url("/api/slow")), CallContext{"main"},
                  [&answer](CommandResult r) { answer = std::move(r); });
  // Let the request reach the server, then cancel it.
  for (int i = 0; i < 500 && server.requests_seen() == 0; ++i) {
    // Up to 500 sleeps of 10 ms, about 5 seconds. The main context is not run meanwhile, so the
    // request has to leave without its help.
    g_usleep(10000);
  }
  ASSERT_EQ(server.requests_seen(), 1);
  // Another window's request with the same id is untouched.
  auto other = call(router, "http.cancel", {{"rid", 7}}, "quickadd");
  ASSERT_TRUE(other && *other);
  // Leaves 200 ms for a wrongly matched cancel to take effect before the count is read; checking
  // at once could pass too early.
  g_usleep(200000);
  EXPECT_EQ(bridge->in_flight(), 1U);

  const gint64 start = g_get_monotonic_time();
  auto cancelled = call(router, "http.cancel", {{"rid", 7}});
  ASSERT_TRUE(cancelled && *cancelled);
  // The answer is delivered through the main context, so it is turned by hand here, without
  // blocking, for at most 10 seconds.
  while (!answer && g_get_monotonic_time() - start < gint64{10} * G_USEC_PER_SEC) {
    g_main_context_iteration(nullptr, FALSE);
  }
  ASSERT_TRUE(answer && !*answer);
  EXPECT_EQ(answer->error(), "http.fetch: cancelled");
  EXPECT_EQ(bridge->in_flight(), 0U);
  // Answering the caller is not enough: the server must also see its connection end, or cancelled
  // requests would go on holding sockets.
  EXPECT_TRUE(server.wait_until_idle(5000)) << "the connection stayed open";
}

// A cancel may overtake the fetch it belongs to. It is then remembered by id, stops the fetch
// before anything is sent, and is used up, so a later fetch with id 9 goes through.
TEST_F(HttpBridgeTest, CancelArrivingFirstCancelsOnArrival) {
  auto c = call(router, "http.cancel", {{"rid", 9}});
  ASSERT_TRUE(c && *c);
  auto r = call(router, "http.fetch", fetch_args(9, "GET", server.url("/api/echo")));
  ASSERT_TRUE(r && !*r);
  EXPECT_EQ(r->error(), "http.fetch: cancelled");
  EXPECT_EQ(server.requests_seen(), 0);
  // Used once only.
  auto again = call(router, "http.fetch", fetch_args(9, "GET", server.url("/api/echo")));
  ASSERT_TRUE(again && *again);
}

TEST_F(HttpBridgeTest, DeadPeerFailsAndLeavesNothingInFlight) {
  // The URL is taken while the server still runs; after stop() nothing answers at that address.
  const std::string url = server.url("/api/echo");
  server.stop();
  auto r = call(router, "http.fetch", fetch_args(1, "GET", url));
  ASSERT_TRUE(r && !*r);
  // Only the prefix is checked, as the rest of the text depends on how the connection failed.
  EXPECT_TRUE(r->error().starts_with("http.fetch: ")) << r->error();
  EXPECT_EQ(bridge->in_flight(), 0U);
}

TEST_F(HttpBridgeTest, RedirectsAreHeldToTheAllowlistAtEveryHop) {
  std::atomic<int> elsewhere_hits{0};
  TestHttpServer elsewhere([&elsewhere_hits](const ServerRequest&, ServerResponse& res) {
    ++elsewhere_hits;
    res.respond(200, "the other origin's body");
  });
  struct Case {
    std::string to;
    bool followed;
  };
  // A relative target, an absolute one on the same origin, a direct jump to the other origin, and
  // a jump there after one allowed hop. The last case fails if only the first redirect is checked.
  const Case cases[] = {
      {"/api/echo", true},
      {server.url("/api/bytes"), true},
      {elsewhere.url("/secret"), false},
      {server.url("/api/hop?to=") + elsewhere.url("/secret"), false},
  };
  for (const auto& c : cases) {
    auto r = call(router, "http.fetch", fetch_args(1, "GET", server.url("/api/hop?to=" + c.to)));
    ASSERT_TRUE(r) << c.to;
    if (c.followed) {
      ASSERT_TRUE(*r) << c.to << ": " << r->error();
      // 200 comes from the bytes route and 201 from echo, which shows that the final answer is
      // returned and not the 302.
      EXPECT_EQ(split(*r).head["status"], c.to.ends_with("bytes") ? 200 : 201) << c.to;
    } else {
      ASSERT_FALSE(*r) << c.to;
      EXPECT_EQ(r->error(),
                "http.fetch: redirected to a destination not allowed: " + elsewhere.url("/secret"));
    }
  }
  // Refusal has to come before the next request goes out; hiding the answer afterwards would still
  // have let the other server see it.
  EXPECT_EQ(elsewhere_hits.load(), 0);
}

TEST_F(HttpBridgeTest, DecodedBodiesAreCappedWithAClearError) {
  constexpr std::uint64_t kLimit = std::uint64_t{256} * 1024;
  // A bridge and router of its own, because the limit is set when the bridge is built. It is
  // 262144 bytes: a body of exactly that size passes, and 262145 is refused.
  auto capped = std::make_shared<HttpBridge>(
      std::vector<Origin>{*parse_origin(server.url("/"))},
      [this] { return Result<std::shared_ptr<http::Client>>(client); }, kLimit);
  CommandRouter capped_router;
  register_http_bridge_commands(capped_router, capped);
  struct Case {
    std::uint64_t decoded;
    bool fits;
  };
  // The last one expands a thousandfold: 64 MiB from a body of about 64 KiB.
  for (const Case& c : {Case{kLimit, true}, Case{kLimit + 1, false}, Case{64ULL << 20, false}}) {
    auto r = call(capped_router, "http.fetch",
                  fetch_args(1, "GET", server.url("/api/gzip/" + std::to_string(c.decoded))));
    ASSERT_TRUE(r) << c.decoded;
    if (c.fits) {
      ASSERT_TRUE(*r) << r->error();
      EXPECT_EQ(split(*r).body, std::string(c.decoded, '\0'));
    } else {
      ASSERT_FALSE(*r) << c.decoded;
      // The third case is under the limit while compressed, so it is refused only if decoded bytes
      // are counted.
      EXPECT_EQ(r->error(), "http.fetch: the response body is larger than 256 KiB");
    }
  }
  EXPECT_EQ(capped->in_flight(), 0U);
}

TEST_F(HttpBridgeTest, DroppedConnectionNeverSendsAPostTwice) {
  // A first request leaves a pooled connection for the next one to reuse.
  auto warm = call(router, "http.fetch", fetch_args(1, "GET", server.url("/api/echo")));
  ASSERT_TRUE(warm && *warm);
  // Counted after the warm-up request, so the difference below belongs to the POST alone.
  const int before = server.requests_seen();
  auto r = call(router, "http.fetch",
                fetch_args(2, "POST", server.url("/api/drop"),
                           Json::array({Json::array({"Content-Type", "application/json"})}),
                           base64(R"({"title":"Once"})")));
  ASSERT_TRUE(r && !*r);
  EXPECT_TRUE(r->error().starts_with("http.fetch: ")) << r->error();
  // HTTP clients may repeat a request when a reused connection dies. For a POST that could create
  // the same item twice, so the failure is reported and the server sees it exactly once.
  EXPECT_EQ(server.requests_seen() - before, 1);
  EXPECT_EQ(bridge->in_flight(), 0U);
}

TEST_F(HttpBridgeTest, ArgumentsAreDecodedInTheTaskNotInDispatch) {
  // The task is held at its first step, so whatever dispatch did itself has answered by now.
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  // The client provider doubles as the gate: it blocks until `open` is set. It must run off the
  // main thread, or the pumping below could never go on. It refers to locals of this test, so the
  // gate has to be opened before they go away.
  auto gated = std::make_shared<HttpBridge>(std::vector<Origin>{*parse_origin(server.url("/"))},
                                            [&]() -> Result<std::shared_ptr<http::Client>> {
                                              std::unique_lock lock(m);
                                              cv.wait(lock, [&] { return open; });
                                              return client;
                                            });
  CommandRouter gated_router;
  register_http_bridge_commands(gated_router, gated);
  std::optional<CommandResult> answer;
  gated_router.dispatch(
      "http.fetch", fetch_args(3, "POST", server.url("/api/echo"), Json::array(), "not base64!"),
      CallContext{"main"}, [&answer](CommandResult r) { answer = std::move(r); });
  // The body is invalid on purpose: decoding it during dispatch would give a refusal within these
  // 100 ms, while the task is still held.
  EXPECT_FALSE(brevora::testing::pump_until([&answer] { return answer.has_value(); }, 100))
      << "refused during dispatch";
  EXPECT_EQ(gated->in_flight(), 1U);
  {
    // The flag changes under the mutex and is tested by the wait, so the wake-up is not lost even
    // if the task has not started waiting yet.
    const std::lock_guard lock(m);
    open = true;
  }
  cv.notify_all();
  brevora::testing::pump_until([&answer] { return answer.has_value(); }, 10000);
  ASSERT_TRUE(answer && !*answer);
  EXPECT_EQ(answer->error(), "invalid args `body` for command `http.fetch`: expected Base64 text");
  EXPECT_EQ(server.requests_seen(), 0);
}

}  // namespace
}  // namespace brevora::services
