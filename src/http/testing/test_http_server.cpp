/*
 * Serves HTTP/1.1 on the loopback address, with one thread accepting connections and a further
 * thread for each connection. serve() reads a head and then its body, hands both to the handler
 * together with a ConnectionResponse, and takes another request only while that response left the
 * connection reusable. mutex_ guards the lists of sockets and threads, which stop() uses to wake
 * and join the connection threads once the accepting thread has ended. gzip() stands apart from
 * the server and builds compressed bodies.
 */
#include "http/testing/test_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace brevora::http::testing {

namespace {

// The sizes are compared first because this form of std::equal reads as many characters from b as
// a holds.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values other than EOF, which a plain char above 127
           // can become, hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 302:
      return "Found";
    case 307:
      return "Temporary Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // send may take only part of the data, so the loop drops what went out and tries the rest.
    // MSG_NOSIGNAL turns a vanished peer into an error return; without it SIGPIPE would by default
    // end the whole process.
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) {
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

class ConnectionResponse : public ServerResponse {
 public:
  ConnectionResponse(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}

  bool head(int status, std::int64_t length,
            const std::vector<std::pair<std::string, std::string>>& headers) override {
    std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
    for (const auto& [name, value] : headers) {
      text.append(name).append(": ").append(value).append("\r\n");
    }
    declared_ = length;
    if (length >= 0) {
      text += "Content-Length: " + std::to_string(length) + "\r\n";
    } else {
      text += "Connection: close\r\n";
      // With no length given, the client can tell the end of the body only by the connection
      // closing, so it cannot be reused.
      close_after = true;
    }
    text += "\r\n";
    headed = true;
    return ok_ = send_all(fd_, text);
  }

  bool write(std::string_view bytes) override {
    written_ += static_cast<std::int64_t>(bytes.size());
    // Once a send has failed ok_ stays false, and later writes return false without touching the
    // socket.
    return ok_ = ok_ && send_all(fd_, bytes);
  }

  // Shuts the socket down but leaves closing the descriptor to serve(). Setting headed keeps
  // serve() from adding its 404, and close_after ends its loop.
  void drop() override {
    ::shutdown(fd_, SHUT_RDWR);
    headed = true;
    close_after = true;
  }

  // A body cut short (or a failed write) leaves the connection unusable.
  bool must_close() const {
    // If head() declared 10 bytes and only 4 were written, the client still expects 6 and would
    // take the start of the next response for them. A negative declared length skips that
    // comparison.
    return close_after || !ok_ || (declared_ >= 0 && written_ != declared_);
  }

  bool wait(int ms) override {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      if (stopping_.load()) {
        return false;
      }
      pollfd p{fd_, POLLIN, 0};
      // Polling in slices of 20 ms lets a long wait notice stopping_ soon after stop() sets it.
      if (::poll(&p, 1, 20) > 0) {
        char c = 0;
        // MSG_PEEK leaves the byte in the socket, so the start of a following request is still
        // there for serve() to read.
        if (::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) {
          return false;  // peer closed
        }
      }
    }
    return !stopping_.load();
  }

  bool headed = false;
  bool close_after = false;

 private:
  int fd_;
  const std::atomic<bool>& stopping_;
  bool ok_ = true;
  std::int64_t declared_ = -1;
  std::int64_t written_ = 0;
};

}  // namespace

// The first match wins when a name is repeated. The pointer leads into headers, so it is valid
// only while the request lives and that list is unchanged.
const std::string* ServerRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (iequals(n, name)) {
      return &v;
    }
  }
  return nullptr;
}

void ServerResponse::respond(int status, std::string_view body, std::string_view content_type,
                             const std::vector<std::pair<std::string, std::string>>& extra) {
  auto headers = extra;
  headers.emplace_back("Content-Type", std::string(content_type));
  if (head(status, static_cast<std::int64_t>(body.size()), headers)) {
    write(body);
  }
}

TestHttpServer::TestHttpServer(ServerHandler handler) : handler_(std::move(handler)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) {
    throw std::runtime_error("socket failed");
  }
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname reads back below.
  addr.sin_port = 0;
  // The destructor does not run for a constructor that throws, so the socket is closed here on
  // failure.
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 64) != 0) {
    ::close(listen_fd_);
    throw std::runtime_error("bind/listen failed");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last, when the socket is listening and port_ is set, because the loop uses this object
  // at once.
  acceptor_ = std::thread([this] { accept_loop(); });
}

TestHttpServer::~TestHttpServer() { stop(); }

std::string TestHttpServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void TestHttpServer::stop() {
  // Only the first call does the work, so the destructor has nothing left to do after an explicit
  // stop().
  if (stopping_.exchange(true)) {
    return;
  }
  ::shutdown(listen_fd_, SHUT_RDWR);
  // Once the acceptor has been joined, no socket or thread can be added to the lists read below.
  if (acceptor_.joinable()) {
    acceptor_.join();
  }
  ::close(listen_fd_);
  std::vector<std::thread> threads;
  {
    const std::lock_guard lock(mutex_);
    for (int fd : fds_) {
      ::shutdown(fd, SHUT_RDWR);
    }
    threads.swap(threads_);
  }
  // Joined without the lock, since serve() needs mutex_ to finish and would otherwise deadlock
  // with this thread.
  for (auto& t : threads) {
    t.join();
  }
}

// Also true at once when no connection has been accepted yet. serve() lowers open_ under mutex_
// before it notifies, so the wakeup cannot be missed.
bool TestHttpServer::wait_until_idle(int ms) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(ms),
                           [this] { return open_.load() == 0; });
}

void TestHttpServer::accept_loop() {
  for (;;) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_.load()) {
        return;
      }
      continue;
    }
    // Both counters rise before the thread starts, so serve() cannot lower open_ before it was
    // raised.
    ++accepted_;
    ++open_;
    const std::lock_guard lock(mutex_);
    fds_.push_back(fd);
    threads_.emplace_back([this, fd] { serve(fd); });
  }
}

void TestHttpServer::serve(int fd) {
  // Kept across requests: bytes that arrived beyond the current request are the start of the next
  // one.
  std::string buffer;
  char chunk[65536];
  for (;;) {
    // Read one request head.
    std::size_t end = std::string::npos;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) {
        goto done;
      }
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
    ServerRequest req;
    {
      const std::string head = buffer.substr(0, end);
      buffer.erase(0, end + 4);
      std::size_t line_end = head.find("\r\n");
      const std::string first = head.substr(0, line_end);
      const auto sp1 = first.find(' ');
      // For "GET /a?b HTTP/1.1" the spaces are at 3 and 8, so the target is the 4 characters from
      // index 4, "/a?b".
      const auto sp2 = first.find(' ', sp1 + 1);
      req.method = first.substr(0, sp1);
      req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
      // The head was cut before its final blank line, so the last header has no line break after
      // it; npos then takes the rest and ends the loop.
      while (line_end != std::string::npos && line_end < head.size()) {
        const std::size_t start = line_end + 2;
        line_end = head.find("\r\n", start);
        const std::string line = head.substr(
            start, line_end == std::string::npos ? std::string::npos : line_end - start);
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
          std::string value = line.substr(colon + 1);
          while (!value.empty() && value.front() == ' ') {
            value.erase(0, 1);
          }
          req.headers.emplace_back(line.substr(0, colon), value);
        }
      }
      std::size_t length = 0;
      if (const auto* cl = req.header("content-length")) {
        length = std::stoul(*cl);
      }
      while (buffer.size() < length) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
          goto done;
        }
        buffer.append(chunk, static_cast<std::size_t>(n));
      }
      req.body = buffer.substr(0, length);
      buffer.erase(0, length);
    }
    ++requests_;
    {
      ConnectionResponse response(fd, stopping_);
      handler_(req, response);
      // A handler that neither answered nor dropped the connection would leave the client waiting,
      // so it gets a 404.
      if (!response.headed) {
        response.respond(404, "no handler answered");
      }
      if (response.must_close()) {
        break;
      }
    }
    if (stopping_.load()) {
      break;
    }
  }
done:
  ::shutdown(fd, SHUT_RDWR);
  {
    const std::lock_guard lock(mutex_);
    // Erasing and closing happen under one lock, because the kernel may reuse the number at once
    // and stop() would then shut down another connection's socket.
    std::erase(fds_, fd);
    ::close(fd);
    --open_;
  }
  changed_.notify_all();
}

std::string gzip(std::string_view bytes) {
  z_stream z{};
  // 15 is zlib's largest window; adding 16 selects the gzip header and trailer instead of the zlib
  // ones.
  constexpr int kGzipWindow = 15 + 16;
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindow, 9, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH has room to
  // complete; the string is cut to the real length afterwards.
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int done = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (done != Z_STREAM_END) {
    throw std::runtime_error("deflate did not finish");
  }
  return out;
}

}  // namespace brevora::http::testing
