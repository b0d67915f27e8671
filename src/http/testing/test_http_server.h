#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for integration tests and benchmarks: keep-alive,
// Content-Length request bodies, one thread per connection. stop() (or the destructor) closes
// every socket and joins every thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace brevora::http::testing {

struct ServerRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  const std::string* header(std::string_view name) const;  // case-insensitive
};

// Writes a response. Either respond() once, or head() then write() any number of times.
class ServerResponse {
 public:
  virtual ~ServerResponse() = default;
  void respond(int status, std::string_view body, std::string_view content_type = "text/plain",
               const std::vector<std::pair<std::string, std::string>>& extra = {});
  // Sends the status line and headers; a negative length sends no Content-Length and closes
  // the connection at the end.
  virtual bool head(int status, std::int64_t length,
                    const std::vector<std::pair<std::string, std::string>>& headers) = 0;
  virtual bool write(std::string_view bytes) = 0;
  // Closes the connection without answering (a peer that vanished mid-request).
  virtual void drop() = 0;
  // Waits up to `ms`; false when the server stops or the peer has gone away.
  virtual bool wait(int ms) = 0;
};

using ServerHandler = std::function<void(const ServerRequest&, ServerResponse&)>;

// `bytes` compressed in the gzip format (for Content-Encoding: gzip answers).
std::string gzip(std::string_view bytes);

class TestHttpServer {
 public:
  explicit TestHttpServer(ServerHandler handler);
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string url(std::string_view path) const;  // "http://127.0.0.1:<port>" + path
  void stop();

  int connections_accepted() const { return accepted_.load(); }
  int connections_open() const { return open_.load(); }
  int requests_seen() const { return requests_.load(); }
  // Blocks until no connection is open or `ms` passed; returns whether none is open.
  bool wait_until_idle(int ms);

 private:
  void accept_loop();
  void serve(int fd);

  ServerHandler handler_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::atomic<int> open_{0};
  std::atomic<int> requests_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> fds_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace brevora::http::testing
