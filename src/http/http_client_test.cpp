/*
 * Runs the HTTP client against servers inside the test process and checks both what the caller
 * gets back and what the server saw. routes() picks the answer from the request path, so a test
 * chooses a redirect, a stall or a JSON echo just by its URL. The fixture pairs a client holding
 * its own pool with a new server, which lets tests compare request and connection counters with
 * exact numbers. The process's own thread and descriptor counts, polled through settled(), show
 * whether ended requests left something behind.
 */
#include "http/http_client.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "http/testing/test_http_server.h"

namespace brevora::http {
namespace {

using testing::ServerRequest;
using testing::ServerResponse;
using testing::TestHttpServer;

// Counts the entries of /proc/self/task, one per live thread, skipping "." and "..". Gives 0 when
// the directory cannot be opened.
int thread_count() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) {
      n += e->d_name[0] != '.' ? 1 : 0;
    }
    closedir(d);
  }
  return n;
}

// Works like thread_count(). The descriptor that opendir() holds is listed too, so the result is
// one higher on each call; comparing two results is still sound.
int fd_count() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d)) {
      n += e->d_name[0] != '.' ? 1 : 0;
    }
    closedir(d);
  }
  return n;
}

// The test server serves each connection on a thread of this process, which ends a moment after
// the client has closed that connection: a count is read once it is back at `want`, or after 2 s.
int settled(int (*count)(), int want) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int n = count();
  // Running out of time is not an error here: the last count is returned, so the caller's
  // EXPECT_EQ reports the real number.
  while (n != want && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    n = count();
  }
  return n;
}

// /echo answers the request as JSON; /redirect?to=URL redirects; /status/<code>?to=URL answers
// <code> with that Location; /loop redirects to itself; /slow sends its head and then nothing
// for 30 s; /stall sends nothing at all for 30 s.
void routes(const ServerRequest& req, ServerResponse& res) {
  // A prefix match, so /echo with a query string is echoed as well.
  if (req.target.starts_with("/echo")) {
    nlohmann::json headers = nlohmann::json::object();
    for (const auto& [n, v] : req.headers) {
      std::string lower = n;
      for (auto& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
      // Names are stored in lower case so tests can look them up in one spelling. When a header
      // name repeats, the last value wins.
      headers[lower] = v;
    }
    res.respond(
        200,
        nlohmann::json{{"method", req.method}, {"body", req.body}, {"headers", headers}}.dump(),
        "application/json", {{"X-Echo", "yes"}});
  } else if (req.target.starts_with("/redirect?to=")) {
    // 13 is the length of "/redirect?to=". The rest is used as it stands, with no
    // percent-decoding.
    res.respond(302, "", "text/plain", {{"Location", req.target.substr(13)}});
  } else if (req.target.starts_with("/status/")) {
    const auto to = req.target.find("?to=");
    // For "/status/302?to=/echo", `to` is 11: substr(8, 3) gives the code 302 and substr(15) gives
    // "/echo". The path must contain "?to=".
    res.respond(std::stoi(req.target.substr(8, to - 8)), "", "text/plain",
                {{"Location", req.target.substr(to + 4)}});
  } else if (req.target == "/loop") {
    res.respond(302, "", "text/plain", {{"Location", "/loop"}});
  } else if (req.target == "/slow") {
    // Announces 10 body bytes and sends none, so the client has the head but keeps waiting for the
    // body.
    res.head(200, 10, {});
    res.wait(30000);
  } else if (req.target == "/stall") {
    res.wait(30000);
  } else if (req.target == "/unauthorized") {
    res.respond(401, std::string(1 << 20, 'x'));
  } else if (req.target == "/empty") {
    res.respond(200, "");
  } else {
    res.respond(404, "not found");
  }
}

// Each test gets a new server and a new client, so no pooled connection or counter carries over
// from another test. A failed assertion in SetUp() keeps the test body from running.
class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = Client::create();
    ASSERT_TRUE(made) << made.error();
    client = *made;
  }
  // Declared before the client so that it is destroyed after it: the fixture drops its client, and
  // the pool with it, while the server still exists.
  TestHttpServer server{routes};
  std::shared_ptr<Client> client;
};

struct MethodCase {
  const char* method;
  const char* body;
};

class MethodTest : public HttpClientTest, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(MethodTest, SendsMethodHeadersAndBodyAsGiven) {
  const auto& c = GetParam();
  Request req;
  req.method = c.method;
  req.url = server.url("/echo");
  req.headers = {{"Content-Type", "application/json"}, {"X-Brevora-Client", "desktop"}};
  req.body = c.body;
  auto res = client->fetch(req);
  ASSERT_TRUE(res) << res.error().message;
  EXPECT_EQ(res->head.status, 200);
  EXPECT_EQ(res->head.status_text, "OK");
  EXPECT_EQ(find_header(res->head.headers, "x-echo"), "yes");
  const auto echo = nlohmann::json::parse(res->body);
  EXPECT_EQ(echo["method"], c.method);
  EXPECT_EQ(echo["body"], c.body);
  EXPECT_EQ(echo["headers"]["x-brevora-client"], "desktop");
  // libcurl may add an "Expect: 100-continue" header to uploads by itself; none may reach the
  // server.
  EXPECT_FALSE(echo["headers"].contains("expect"));
}

// The empty POST and the DELETE with a body are the edge cases: a method that normally has a body
// without one, and the reverse.
INSTANTIATE_TEST_SUITE_P(Methods, MethodTest,
                         ::testing::Values(MethodCase{"GET", ""}, MethodCase{"POST", "{\"a\":1}"},
                                           MethodCase{"POST", ""}, MethodCase{"PUT", "x"},
                                           MethodCase{"PATCH", "{}"}, MethodCase{"DELETE", ""},
                                           MethodCase{"DELETE", "{\"ids\":[1]}"}));

TEST_F(HttpClientTest, BinaryBodiesCrossIntact) {
  std::string bytes;
  // 1024 bytes, each byte value four times, so NUL, CR, LF and bytes that are not valid UTF-8 are
  // all covered. The JSON of /echo could not carry them, hence the separate server.
  for (int i = 0; i < 256 * 4; ++i) {
    bytes.push_back(static_cast<char>(i & 0xff));
  }
  TestHttpServer raw([](const ServerRequest& req, ServerResponse& res) {
    res.respond(200, req.body, "application/octet-stream");
  });
  Request req{.method = "POST", .url = raw.url("/"), .body = bytes};
  auto res = client->fetch(req);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, bytes);
  EXPECT_EQ(res->head.content_length, bytes.size());
}

TEST_F(HttpClientTest, AuthorizationNeverFollowsARedirectToAnotherHost) {
  // Same port, but under the name localhost, so the host part alone decides whether the
  // Authorization header is kept.
  const std::string other = "http://localhost:" + std::to_string(server.port()) + "/echo";
  for (const auto& [target, kept] :
       {std::pair{server.url("/echo"), true}, std::pair{other, false}}) {
    Request req{.url = server.url("/redirect?to=" + target),
                .headers = {{"Authorization", "Bearer secret"}}};
    auto res = client->fetch(req);
    ASSERT_TRUE(res) << res.error().message;
    EXPECT_EQ(res->head.status, 200);
    EXPECT_EQ(res->head.url, target);
    const auto echo = nlohmann::json::parse(res->body);
    EXPECT_EQ(echo["headers"].contains("authorization"), kept) << target;
  }
}

TEST_F(HttpClientTest, EveryRedirectTargetIsVettedBeforeAnythingGoesThere) {
  // The library itself would follow any 3xx with a Location, whatever the code.
  TestHttpServer elsewhere([](const ServerRequest&, ServerResponse& res) {
    res.respond(200, "the other host's answer");
  });
  // The closing slash matters: without it, an allowed port 4000 would also match a target on port
  // 40001.
  const std::string allowed = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
  const std::string target = elsewhere.url("/steal");
  // Codes the client does not follow, such as 300 or 304, are included because a refused Location
  // must end those requests too.
  for (const int code : {300, 301, 302, 303, 304, 305, 306, 307, 308, 399}) {
    for (const char* method : {"GET", "POST"}) {
      const std::string body = method == std::string_view("POST") ? "code=abc&code_verifier=x" : "";
      Request req{
          .method = method,
          .url = server.url("/status/" + std::to_string(code) + "?to=" + target),
          .body = body,
          .allow_redirect = [&allowed](std::string_view url) { return url.starts_with(allowed); }};
      auto res = client->fetch(req);
      ASSERT_FALSE(res) << code << " " << method << " answered " << res->head.status;
      EXPECT_EQ(res.error().kind, Error::Kind::Failed);
      EXPECT_EQ(res.error().message, std::string(kRedirectRefused) + target) << code;
    }
  }
  // Not a request, not even a connection.
  EXPECT_EQ(elsewhere.connections_accepted(), 0);
}

// One redirect code and method with the expected result. When status is not 200 the redirect was
// not followed, and the two sent_on fields are not read.
struct FollowCase {
  int code;
  const char* method;
  int status;  // of the answer the caller gets
  const char* method_sent_on;
  bool body_sent_on;
};

class FollowTest : public HttpClientTest, public ::testing::WithParamInterface<FollowCase> {};

TEST_P(FollowTest, AllowedTargetsAreFollowedAsAFetchWould) {
  const auto& c = GetParam();
  Request req{.method = c.method,
              .url = server.url("/status/" + std::to_string(c.code) + "?to=/echo"),
              .headers = {{"Content-Type", "application/json"}},
              .body = "{\"a\":1}",
              .allow_redirect = [](std::string_view) { return true; }};
  auto res = client->fetch(req);
  ASSERT_TRUE(res) << res.error().message;
  EXPECT_EQ(res->head.status, c.status);
  if (c.status != 200) {
    // The redirect answer itself comes back, with its Location header intact.
    EXPECT_EQ(find_header(res->head.headers, "location"), "/echo");
    return;
  }
  // The server sent the relative "/echo", so this also checks that it was resolved against the
  // first URL.
  EXPECT_EQ(res->head.url, server.url("/echo"));
  const auto echo = nlohmann::json::parse(res->body);
  EXPECT_EQ(echo["method"], c.method_sent_on);
  EXPECT_EQ(echo["body"], c.body_sent_on ? "{\"a\":1}" : "");
  // Content-Type describes the body, so it must go when the body is dropped.
  EXPECT_EQ(echo["headers"].contains("content-type"), c.body_sent_on);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, FollowTest,
    ::testing::Values(
        FollowCase{301, "POST", 200, "GET", false}, FollowCase{302, "POST", 200, "GET", false},
        FollowCase{303, "PUT", 200, "GET", false}, FollowCase{301, "PUT", 200, "PUT", true},
        FollowCase{307, "POST", 200, "POST", true}, FollowCase{308, "PATCH", 200, "PATCH", true},
        // Not redirects to a browser's fetch: answers like any other.
        FollowCase{300, "GET", 300, "", false}, FollowCase{304, "GET", 304, "", false},
        FollowCase{305, "POST", 305, "", false}, FollowCase{306, "GET", 306, "", false},
        FollowCase{399, "GET", 399, "", false}),
    [](const auto& case_info) {
      // Gives names such as POST301. googletest needs them unique, so a second row with the same
      // method and code would clash.
      return std::string(case_info.param.method) + std::to_string(case_info.param.code);
    });

TEST_F(HttpClientTest, RedirectLoopsEndAtTheLimit) {
  auto res = client->fetch(Request{.url = server.url("/loop"), .max_redirects = 3});
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().message, "Maximum (3) redirects followed");
  // The first request plus three followed redirects make four; the fourth 302 exceeds the limit
  // and is not followed.
  EXPECT_EQ(server.requests_seen(), 4);
}

TEST_F(HttpClientTest, RedirectsCanBeLeftUnfollowed) {
  Request req{.url = server.url("/redirect?to=/echo"), .redirects = Redirects::None};
  auto res = client->fetch(req);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->head.status, 302);
  EXPECT_EQ(find_header(res->head.headers, "location"), "/echo");
}

TEST_F(HttpClientTest, HeadReceiverCanDeclineTheBody) {
  std::uint64_t body_bytes = 0;
  // Returns false for the 401, so stream() must answer the head as a value and hand on none of the
  // 1 MiB body.
  Sink sink{.on_head = [](const Head& h) { return h.status >= 200 && h.status < 300; },
            .on_data =
                [&](std::string_view chunk) {
                  body_bytes += chunk.size();
                  return true;
                }};
  auto head = client->stream(Request{.url = server.url("/unauthorized")}, sink);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 401);
  EXPECT_EQ(body_bytes, 0U);
}

TEST_F(HttpClientTest, EmptyBodyIsAnEmptyValue) {
  auto res = client->fetch(Request{.url = server.url("/empty")});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->head.status, 200);
  EXPECT_TRUE(res->body.empty());
}

TEST_F(HttpClientTest, CancelEndsASlowRequestAtOnceAndClosesItsConnection) {
  // /slow is cancelled while waiting for the body, /stall while still waiting for the head.
  for (const char* path : {"/slow", "/stall"}) {
    CancelToken token;
    std::thread canceller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      token.cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    auto res = client->fetch(Request{.url = server.url(path)}, token);
    const auto took = std::chrono::steady_clock::now() - start;
    // Joined before the assertion: ASSERT_FALSE returns on failure, and destroying a joinable
    // std::thread would terminate the process.
    canceller.join();
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().kind, Error::Kind::Cancelled);
    // The server would have held the request for 30 s.
    EXPECT_LT(took, std::chrono::seconds(10)) << path;
    EXPECT_TRUE(server.wait_until_idle(5000)) << "connection left open after cancel: " << path;
  }
}

TEST_F(HttpClientTest, CancelledTokenSendsNothing) {
  CancelToken token;
  token.cancel();
  auto res = client->fetch(Request{.url = server.url("/echo")}, token);
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().kind, Error::Kind::Cancelled);
  EXPECT_EQ(server.requests_seen(), 0);
}

TEST_F(HttpClientTest, OverallTimeoutTellsHeadFromBody) {
  // The same timeout strikes both times; only /slow has delivered its head by then, and
  // head_received must tell them apart.
  for (const auto& [path, head] : {std::pair{"/stall", false}, std::pair{"/slow", true}}) {
    auto res =
        client->fetch(Request{.url = server.url(path), .timeout = std::chrono::milliseconds(300)});
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().kind, Error::Kind::TimedOut) << path;
    EXPECT_EQ(res.error().head_received, head) << path;
  }
}

TEST_F(HttpClientTest, DeadPeerFailsBeforeTheHead) {
  const std::string url = server.url("/echo");
  server.stop();
  auto res = client->fetch(Request{.url = url});
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().kind, Error::Kind::Failed);
  EXPECT_FALSE(res.error().head_received);
  EXPECT_FALSE(res.error().message.empty());
}

TEST_F(HttpClientTest, ConnectionsArePooledAcrossRequestsAndThreads) {
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(client->fetch(Request{.url = server.url("/echo")}));
  }
  std::thread other([&] { EXPECT_TRUE(client->fetch(Request{.url = server.url("/echo")})); });
  // The requests run strictly one after another, so a single connection can serve all four.
  // Overlapping ones would need more.
  other.join();
  EXPECT_EQ(server.requests_seen(), 4);
  EXPECT_EQ(server.connections_accepted(), 1);
}

TEST_F(HttpClientTest, HeaderInjectionIsRefusedBeforeSending) {
  // Sent as it is, the CRLF would end the X-A line and start a second header.
  Request req{.url = server.url("/echo"), .headers = {{"X-A", "1\r\nX-Injected: 1"}}};
  auto res = client->fetch(req);
  ASSERT_FALSE(res);
  EXPECT_EQ(server.requests_seen(), 0);
}

TEST_F(HttpClientTest, CancelledAndFailedRequestsLeaveNoThreadOrHandleBehind) {
  // Warm up lazily created library state and the pooled connection, then compare.
  ASSERT_TRUE(client->fetch(Request{.url = server.url("/echo")}));
  // The baseline includes one idle pooled connection. The server lives in this process, so both
  // ends of a connection count as descriptors.
  const int threads = thread_count();
  const int fds = fd_count();
  for (int i = 0; i < 5; ++i) {
    CancelToken token;
    std::thread canceller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      token.cancel();
    });
    // EXPECT rather than ASSERT, so the join below runs even when the check fails.
    EXPECT_FALSE(client->fetch(Request{.url = server.url("/slow")}, token));
    canceller.join();
    EXPECT_FALSE(client->fetch(
        Request{.url = server.url("/stall"), .timeout = std::chrono::milliseconds(50)}));
    // The cancelled and timed-out requests close their connections. This one leaves a pooled
    // connection again, matching the state at the baseline.
    ASSERT_TRUE(client->fetch(Request{.url = server.url("/echo")}));
  }
  EXPECT_EQ(settled(thread_count, threads), threads);
  EXPECT_EQ(settled(fd_count, fds), fds);
}

// `decoded` is the body size after decompression, which is what the limit applies to; `fits` says
// whether it stays within 1 MiB.
struct BodyLimitCase {
  std::size_t decoded;
  bool gzipped;
  bool fits;
};

class BodyLimitTest : public HttpClientTest, public ::testing::WithParamInterface<BodyLimitCase> {};

TEST_P(BodyLimitTest, DecodedBodyPastTheLimitEndsTheTransferAtOnce) {
  constexpr std::uint64_t kLimit = 1 << 20;
  const auto& c = GetParam();
  // Zeros compress about a thousandfold, so 64 MiB travel as well under 1 MiB. Counting the bytes
  // on the wire would never reach the limit.
  const std::string plain(c.decoded, '\0');
  const std::string sent = c.gzipped ? testing::gzip(plain) : plain;
  // Written on the server's thread and read by the test. It is declared before `bomb`, whose
  // handler refers to it, and so outlives that server.
  std::atomic<bool> peer_left_early{false};
  TestHttpServer bomb([&](const ServerRequest&, ServerResponse& res) {
    std::vector<std::pair<std::string, std::string>> extra;
    if (c.gzipped) {
      extra.emplace_back("Content-Encoding", "gzip");
    }
    res.head(200, -1, extra);  // no length: the body ends when the connection closes
    res.write(sent);
    // A client that reads on past the limit waits here for the end of the body.
    peer_left_early = !res.wait(c.fits ? 0 : 20000);
  });
  std::uint64_t delivered = 0;
  Sink sink{.on_data = [&delivered](std::string_view chunk) {
    delivered += chunk.size();
    return true;
  }};
  auto head =
      client->stream(Request{.url = bomb.url("/"), .decompress = true, .max_body = kLimit}, sink);
  // Holds in the failing cases too: the receiver is never handed a byte beyond the limit.
  EXPECT_LE(delivered, kLimit);
  if (c.fits) {
    ASSERT_TRUE(head) << head.error().message;
    EXPECT_EQ(delivered, c.decoded);
    return;
  }
  ASSERT_FALSE(head) << c.decoded;
  EXPECT_EQ(head.error().message, "the response body is larger than 1 MiB");
  EXPECT_TRUE(head.error().head_received);
  // The flag is set only once the handler's wait ends, so the test lets the server go idle first.
  // The 10 s allowed are shorter than the handler's 20 s, so a client that stayed connected fails
  // here.
  ASSERT_TRUE(bomb.wait_until_idle(10000));
  EXPECT_TRUE(peer_left_early.load());
}

// Exactly 1 MiB passes and one byte more fails. The plain case shows that the limit also holds
// when nothing is decoded.
INSTANTIATE_TEST_SUITE_P(Sizes, BodyLimitTest,
                         ::testing::Values(BodyLimitCase{1 << 20, true, true},
                                           BodyLimitCase{(1 << 20) + 1, true, false},
                                           BodyLimitCase{64 << 20, true, false},
                                           BodyLimitCase{(1 << 20) + 1, false, false}),
                         [](const auto& case_info) {
                           // The prefix keeps the names unique, since the size 1048577 occurs both
                           // gzipped and plain.
                           return std::string(case_info.param.gzipped ? "gzip" : "plain") +
                                  std::to_string(case_info.param.decoded);
                         });

}  // namespace
}  // namespace brevora::http
