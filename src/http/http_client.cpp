#include "http/http_client.h"

#include <curl/curl.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <charconv>
#include <mutex>
#include <utility>

#include "brevora/build_config.h"

namespace brevora::http {

namespace {

struct EasyDeleter {
  void operator()(CURL* p) const noexcept { curl_easy_cleanup(p); }
};
struct MultiDeleter {
  void operator()(CURLM* p) const noexcept { curl_multi_cleanup(p); }
};
struct ShareDeleter {
  void operator()(CURLSH* p) const noexcept { curl_share_cleanup(p); }
};
struct SlistDeleter {
  void operator()(curl_slist* p) const noexcept { curl_slist_free_all(p); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using MultiPtr = std::unique_ptr<CURLM, MultiDeleter>;
using SharePtr = std::unique_ptr<CURLSH, ShareDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
    s.remove_prefix(1);
  }
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

std::string user_agent() { return std::string("brevora-tasks/") + config::kVersion; }

Result<void> global_init() {
  static std::once_flag once;
  static CURLcode code = CURLE_OK;
  std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (code != CURLE_OK) {
    return fail(curl_easy_strerror(code));
  }
  return {};
}

}  // namespace

bool is_safe_method(std::string_view method) {
  return method == "GET" || method == "HEAD" || method == "OPTIONS" || method == "TRACE";
}

std::optional<std::string> find_header(const Headers& headers, std::string_view name) {
  for (const auto& h : headers) {
    if (iequals(h.name, name)) {
      return h.value;
    }
  }
  return std::nullopt;
}

void reserve_body(std::string& out, std::optional<std::uint64_t> more) {
  constexpr std::uint64_t kMaxReserve = 512ULL << 20;
  constexpr std::uintptr_t kHuge = 2U << 20;
  if (!more) {
    return;
  }
  out.reserve(out.size() + static_cast<std::size_t>(std::min(*more, kMaxReserve)));
  if (out.capacity() < 4 * kHuge) {
    return;
  }
  const auto begin = reinterpret_cast<std::uintptr_t>(out.data());
  const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t last = (begin + out.capacity()) & ~(kHuge - 1);
  if (last > first) {
    // Advice only: failure changes nothing but speed.
    (void)madvise(out.data() + (first - begin), last - first, MADV_HUGEPAGE);
  }
}

// ---- Cancellation ----

struct CancelToken::State {
  std::atomic<bool> cancelled{false};
  std::mutex mutex;
  std::vector<CURLM*> active;  // multi handles of requests now running with this token
};

CancelToken::CancelToken() : state_(std::make_shared<State>()) {}

void CancelToken::cancel() const {
  state_->cancelled.store(true);
  const std::lock_guard lock(state_->mutex);
  for (CURLM* multi : state_->active) {
    curl_multi_wakeup(multi);  // thread-safe by design: ends the request's poll at once
  }
}

bool CancelToken::cancelled() const { return state_->cancelled.load(); }

// ---- The pool: one curl share object (connections, DNS, TLS sessions) ----

struct Client::Pool {
  SharePtr share;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  static void lock(CURL* /*handle*/, curl_lock_data data, curl_lock_access /*access*/, void* user) {
    static_cast<Pool*>(user)->locks.at(static_cast<std::size_t>(data)).lock();
  }
  static void unlock(CURL* /*handle*/, curl_lock_data data, void* user) {
    static_cast<Pool*>(user)->locks.at(static_cast<std::size_t>(data)).unlock();
  }
};

Client::Client(std::unique_ptr<Pool> pool) : pool_(std::move(pool)) {}

Client::~Client() = default;

Result<std::shared_ptr<Client>> Client::create() {
  if (auto ok = global_init(); !ok) {
    return fail(ok.error());
  }
  auto pool = std::make_unique<Pool>();
  pool->share.reset(curl_share_init());
  if (!pool->share) {
    return fail("could not create the connection pool");
  }
  CURLSH* sh = pool->share.get();
  bool ok = curl_share_setopt(sh, CURLSHOPT_LOCKFUNC, &Pool::lock) == CURLSHE_OK &&
            curl_share_setopt(sh, CURLSHOPT_UNLOCKFUNC, &Pool::unlock) == CURLSHE_OK &&
            curl_share_setopt(sh, CURLSHOPT_USERDATA, pool.get()) == CURLSHE_OK &&
            curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) == CURLSHE_OK &&
            curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK &&
            curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
  if (!ok) {
    return fail("could not configure the connection pool");
  }
  return std::shared_ptr<Client>(new Client(std::move(pool)));
}

Result<std::shared_ptr<Client>> Client::shared() {
  static std::mutex mutex;
  static std::shared_ptr<Client>* instance = nullptr;  // kept until exit
  const std::lock_guard lock(mutex);
  if (instance == nullptr) {
    auto made = create();
    if (!made) {
      return fail(made.error());
    }
    instance = new std::shared_ptr<Client>(std::move(*made));
  }
  return *instance;
}

// ---- One transfer ----

namespace {

struct Transfer {
  const Request* request = nullptr;
  const Sink* sink = nullptr;
  const CancelToken::State* cancel = nullptr;

  // Head of the response now being received (reset on each status line).
  Head current;
  bool head_delivered = false;
  bool stopped_by_head = false;
  bool aborted_by_sink = false;
  std::uint64_t received = 0;
  int redirects_seen = 0;

  bool is_followed_redirect() const {
    if (request->redirects != Redirects::Follow || redirects_seen >= request->max_redirects) {
      return false;
    }
    const long s = current.status;
    return (s == 301 || s == 302 || s == 303 || s == 307 || s == 308) &&
           find_header(current.headers, "location").has_value();
  }

  // Status line: "HTTP/1.1 404 Not Found" or "HTTP/2 200".
  void start_response(std::string_view line) {
    current = Head{};
    const auto sp = line.find(' ');
    if (sp == std::string_view::npos) {
      return;
    }
    std::string_view rest = line.substr(sp + 1);
    long status = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), status);
    if (ec == std::errc()) {
      current.status = status;
      current.status_text = std::string(
          trim(std::string_view(end, static_cast<std::size_t>(rest.data() + rest.size() - end))));
    }
  }

  // Returns false to stop the transfer (the receiver wants no body).
  bool end_of_headers(CURL* handle) {
    if (current.status < 200) {
      return true;  // 1xx: the real response follows
    }
    if (is_followed_redirect()) {
      ++redirects_seen;
      return true;
    }
    char* url = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url != nullptr) {
      current.url = url;
    }
    const std::optional<std::string> len = find_header(current.headers, "content-length");
    if (len.has_value() && request->method != "HEAD") {
      const std::string_view text = *len;
      std::uint64_t n = 0;
      const auto [p, ec] = std::from_chars(text.begin(), text.end(), n);
      if (ec == std::errc() && p == text.end()) {
        current.content_length = n;
      }
    }
    head_delivered = true;
    if (sink->on_head && !call_sink([&] { return sink->on_head(current); })) {
      stopped_by_head = !aborted_by_sink;
      return false;
    }
    return true;
  }

  // No exception may cross back into curl: a throwing receiver aborts the transfer.
  template <class F>
  bool call_sink(F&& f) noexcept {
    try {
      return f();
    } catch (const std::exception& e) {
      sink_error = e.what();
    } catch (...) {
      sink_error = "unknown error";
    }
    aborted_by_sink = true;
    return false;
  }
  std::string sink_error;

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    const std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
      self->start_response(trim(line));
      return n;
    }
    if (trim(line).empty()) {
      return self->end_of_headers(self->easy) ? n : 0;
    }
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
      self->current.headers.push_back(Header{std::string(trim(line.substr(0, colon))),
                                             std::string(trim(line.substr(colon + 1)))});
    }
    return n;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (self->cancel->cancelled.load()) {
      return 0;
    }
    self->received += n;
    const bool go = self->call_sink([&] {
      if (self->sink->on_data && !self->sink->on_data(std::string_view(data, n))) {
        return false;
      }
      if (self->sink->on_progress) {
        self->sink->on_progress(self->received, self->current.content_length);
      }
      return true;
    });
    if (!go) {
      self->aborted_by_sink = true;
      return 0;
    }
    return n;
  }

  static int on_xfer(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* self = static_cast<Transfer*>(user);
    if (self->cancel->cancelled.load()) {
      return 1;
    }
    if (self->sink != nullptr && self->sink->on_tick) {
      self->call_sink([&] {
        self->sink->on_tick();
        return true;
      });
    }
    return 0;
  }

  // Runs before each request goes out on its connection, the first one's repeats included; the
  // URL it is for is the one being sent, so this vets exactly what the library follows.
  static int on_prereq(void* user, char* /*ip*/, char* /*local_ip*/, int /*port*/,
                       int /*local_port*/) {
    auto* self = static_cast<Transfer*>(user);
    if (self->redirects_seen == 0 || !self->request->allow_redirect) {
      return CURL_PREREQFUNC_OK;
    }
    char* url = nullptr;
    if (curl_easy_getinfo(self->easy, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || url == nullptr) {
      self->refused_redirect = "(unknown)";
      return CURL_PREREQFUNC_ABORT;
    }
    bool allowed = false;
    try {
      allowed = self->request->allow_redirect(url);
    } catch (...) {
      allowed = false;
    }
    if (!allowed) {
      self->refused_redirect = url;
      return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
  }
  std::optional<std::string> refused_redirect;

  CURL* easy = nullptr;
};

Error make_error(Error::Kind kind, bool head, std::string message) {
  return Error{kind, head, std::move(message)};
}

// Registers a running multi handle with the token for the duration of a request.
class ActiveRegistration {
 public:
  ActiveRegistration(CancelToken::State& state, CURLM* multi) : state_(state), multi_(multi) {
    const std::lock_guard lock(state_.mutex);
    state_.active.push_back(multi_);
  }
  ~ActiveRegistration() {
    const std::lock_guard lock(state_.mutex);
    std::erase(state_.active, multi_);
  }
  ActiveRegistration(const ActiveRegistration&) = delete;
  ActiveRegistration& operator=(const ActiveRegistration&) = delete;

 private:
  CancelToken::State& state_;
  CURLM* multi_;
};

}  // namespace

Outcome<Head> Client::stream(const Request& request, const Sink& sink, const CancelToken& cancel) {
  CancelToken::State& state = *cancel.state_;
  if (state.cancelled.load()) {
    return tl::unexpected(make_error(Error::Kind::Cancelled, false, "cancelled"));
  }
  EasyPtr easy(curl_easy_init());
  MultiPtr multi(curl_multi_init());
  if (!easy || !multi) {
    return tl::unexpected(make_error(Error::Kind::Failed, false, "could not create a request"));
  }
  CURL* e = easy.get();

  Transfer t;
  t.request = &request;
  t.sink = &sink;
  t.cancel = &state;
  t.easy = e;

  SlistPtr headers;
  auto append = [&headers](const std::string& line) {
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (next != nullptr) {
      (void)headers.release();
      headers.reset(next);
    }
    return next != nullptr;
  };
  for (const auto& h : request.headers) {
    if (h.name.find_first_of(":\r\n") != std::string::npos ||
        h.value.find_first_of("\r\n") != std::string::npos) {
      return tl::unexpected(make_error(Error::Kind::Failed, false, "invalid header: " + h.name));
    }
    // "Name;" is curl's way of sending a header with an empty value.
    const std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
    if (!append(line)) {
      return tl::unexpected(make_error(Error::Kind::Failed, false, "out of memory"));
    }
  }
  // No "Expect: 100-continue" pause before large bodies.
  append("Expect:");

  std::array<char, CURL_ERROR_SIZE> errbuf{};
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf.data());
  curl_easy_setopt(e, CURLOPT_SHARE, pool_->share.get());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_USERAGENT, user_agent().c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, request.redirects == Redirects::Follow ? 1L : 0L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, request.max_redirects);
  // Credentials stay with the host they were meant for.
  curl_easy_setopt(e, CURLOPT_UNRESTRICTED_AUTH, 0L);
  if (request.timeout.count() > 0) {
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  }
  if (request.connect_timeout.count() > 0) {
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(request.connect_timeout.count()));
  }
  if (request.decompress) {
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  }
  const bool has_body = !request.body.empty() || request.method == "POST" ||
                        request.method == "PUT" || request.method == "PATCH";
  if (request.method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (has_body) {
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    if (request.method != "POST") {
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
  } else if (request.method != "GET") {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::on_xfer);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Transfer::on_prereq);
  curl_easy_setopt(e, CURLOPT_PREREQDATA, &t);
  if (!is_safe_method(request.method)) {
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
  }

  if (curl_multi_add_handle(multi.get(), e) != CURLM_OK) {
    return tl::unexpected(make_error(Error::Kind::Failed, false, "could not start the request"));
  }
  CURLcode result = CURLE_OK;
  {
    const ActiveRegistration registration(state, multi.get());
    int running = 1;
    while (running > 0) {
      if (state.cancelled.load()) {
        break;
      }
      if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
        break;
      }
      if (running > 0) {
        curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
      }
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
      if (msg->msg == CURLMSG_DONE) {
        result = msg->data.result;
      }
    }
    if (running > 0 && !state.cancelled.load()) {
      result = CURLE_FAILED_INIT;
    }
  }
  curl_multi_remove_handle(multi.get(), e);

  if (state.cancelled.load()) {
    return tl::unexpected(make_error(Error::Kind::Cancelled, t.head_delivered, "cancelled"));
  }
  if (t.refused_redirect) {
    return tl::unexpected(make_error(Error::Kind::Failed, false,
                                     std::string(kRedirectRefused) + *t.refused_redirect));
  }
  if (t.stopped_by_head) {
    return t.current;
  }
  if (t.aborted_by_sink) {
    return tl::unexpected(make_error(Error::Kind::Failed, t.head_delivered,
                                     t.sink_error.empty()
                                         ? "aborted by the receiver"
                                         : "aborted by the receiver: " + t.sink_error));
  }
  if (result != CURLE_OK) {
    std::string message = curl_easy_strerror(result);
    if (errbuf[0] != '\0') {
      message = errbuf.data();
    }
    const auto kind =
        result == CURLE_OPERATION_TIMEDOUT ? Error::Kind::TimedOut : Error::Kind::Failed;
    return tl::unexpected(make_error(kind, t.head_delivered, std::move(message)));
  }
  if (!t.head_delivered) {
    return tl::unexpected(make_error(Error::Kind::Failed, false, "no response"));
  }
  return t.current;
}

Outcome<Response> Client::fetch(const Request& request, const CancelToken& cancel) {
  Response response;
  Sink sink;
  sink.on_head = [&response](const Head& head) {
    reserve_body(response.body, head.content_length);
    return true;
  };
  sink.on_data = [&response](std::string_view chunk) {
    response.body.append(chunk);
    return true;
  };
  auto head = stream(request, sink, cancel);
  if (!head) {
    return tl::unexpected(head.error());
  }
  response.head = std::move(*head);
  return response;
}

}  // namespace brevora::http
