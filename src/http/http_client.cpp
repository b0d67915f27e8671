/*
 * Runs HTTP requests on libcurl, one redirect hop at a time, and streams the response to a sink.
 * Client::stream checks the request and loops over run_hop, which drives one transfer whose
 * callbacks fill a Transfer. A hop ends in an error, a final head, or a target that redirect_hop
 * turns into the next hop. Client::fetch is the same path with a sink that collects the body in
 * memory. Requests of one client share connections, DNS entries and TLS sessions under per-kind
 * mutexes, and a cancel token can stop a running hop from another thread.
 */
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

// Header names are matched without regard to case. The casts are needed because tolower is
// undefined for negative values, which bytes above 0x7F become where char is signed.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Line endings are stripped at the back as well, so the bare CR LF that closes a response head
// becomes empty, which is how on_header recognises it.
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

// The result is kept with the once flag, so a failed initialisation is reported to every later
// caller and not tried again.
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

// Methods are compared case-sensitively, so "get" does not count as safe. run_hop opens a new
// connection for whatever is not listed here.
bool is_safe_method(std::string_view method) {
  return method == "GET" || method == "HEAD" || method == "OPTIONS" || method == "TRACE";
}

// The first match wins when a header is repeated.
std::optional<std::string> find_header(const Headers& headers, std::string_view name) {
  for (const auto& h : headers) {
    if (iequals(h.name, name)) {
      return h.value;
    }
  }
  return std::nullopt;
}

// Makes room for a body whose size is announced, so appending need not keep reallocating. The
// announced size is only a claim by the server, so at most 512 MiB is reserved ahead; a longer
// body still grows by appending.
void reserve_body(std::string& out, std::optional<std::uint64_t> more) {
  constexpr std::uint64_t kMaxReserve = 512ULL << 20;
  constexpr std::uintptr_t kHuge = 2U << 20;
  if (!more) {
    return;
  }
  out.reserve(out.size() + static_cast<std::size_t>(std::min(*more, kMaxReserve)));
  // Buffers under 8 MiB (4 times 2 MiB) are not worth the advice below.
  if (out.capacity() < 4 * kHuge) {
    return;
  }
  const auto begin = reinterpret_cast<std::uintptr_t>(out.data());
  // Only whole 2 MiB blocks inside the buffer are advised, so the start is rounded up and the end
  // down. A buffer from 3 MiB to 19 MiB gives the range 4 MiB to 18 MiB.
  const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t last = (begin + out.capacity()) & ~(kHuge - 1);
  if (last > first) {
    // Advice only: failure changes nothing but speed.
    (void)madvise(out.data() + (first - begin), last - first, MADV_HUGEPAGE);
  }
}

// ---- Cancellation ----

struct CancelToken::State {
  // Atomic because curl callbacks read it without taking the mutex, which guards only the list of
  // handles.
  std::atomic<bool> cancelled{false};
  std::mutex mutex;
  std::vector<CURLM*> active;  // multi handles of requests now running with this token
};

CancelToken::CancelToken() : state_(std::make_shared<State>()) {}

void CancelToken::cancel() const {
  // The flag is set before the handles are woken. A request that registers after the loop below
  // finds the flag in its own loop, and one that is woken finds it already set.
  state_->cancelled.store(true);
  // Holding the mutex keeps the handles alive during the loop: a request must take the same mutex
  // to unregister before it frees its handle.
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

  // There is one mutex per kind of data, indexed by curl's enum value, so a DNS lookup does not
  // wait for work on connections. The requested access is ignored, so readers exclude each other
  // too.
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
  // Must come before any other curl call.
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
  // The share keeps the pool's raw address for its lock callbacks. Moving the unique_ptr leaves
  // the Pool itself in place, so that address stays right.
  return std::shared_ptr<Client>(new Client(std::move(pool)));
}

// The mutex is held while the client is created, so concurrent first callers get the same one. A
// failed creation leaves the pointer null, and the next call tries again.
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

struct UrlDeleter {
  void operator()(CURLU* p) const noexcept { curl_url_cleanup(p); }
};
using UrlPtr = std::unique_ptr<CURLU, UrlDeleter>;

// Locations as servers send them: spaces and raw non-ASCII bytes are encoded, as curl's own
// redirect handling would.
constexpr unsigned int kLenientUrl = CURLU_ALLOW_SPACE | CURLU_URLENCODE;

// Copies the part into a string because curl's buffer has to be given back with curl_free. A part
// the URL does not have gives nothing, just as an error does.
std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned int flags = 0) {
  char* out = nullptr;
  if (curl_url_get(url, part, &out, flags) != CURLUE_OK || out == nullptr) {
    return std::nullopt;
  }
  std::string text(out);
  curl_free(out);
  return text;
}

UrlPtr parse_url(const std::string& text) {
  UrlPtr url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), kLenientUrl) != CURLUE_OK) {
    return nullptr;
  }
  return url;
}

// The absolute http(s) URL that `location` names, read against `base`; nothing when it names
// none.
std::optional<std::string> resolve_location(const std::string& base, const std::string& location) {
  UrlPtr url = parse_url(base);
  // Setting a URL on a handle that already holds one resolves the new text against it: with a base
  // path of /x/y, the location "z" becomes /x/z. An absolute location replaces the base.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, location.c_str(), kLenientUrl) != CURLUE_OK) {
    return std::nullopt;
  }
  const auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  if (!scheme || (*scheme != "http" && *scheme != "https")) {
    return std::nullopt;
  }
  return url_part(url.get(), CURLUPART_URL);
}

// Scheme, host and port: what must stay the same for credentials to go along.
std::optional<std::string> origin_key(const std::string& text) {
  UrlPtr url = parse_url(text);
  if (!url) {
    return std::nullopt;
  }
  auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  auto host = url_part(url.get(), CURLUPART_HOST);
  // Asking for the default port makes an https URL without a port and one with :443 give the same
  // key.
  auto port = url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) {
    return std::nullopt;
  }
  // Host names ignore case, so differing capitals must not look like another origin.
  std::transform(host->begin(), host->end(), host->begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return *scheme + "://" + *host + ":" + *port;
}

// Other 3xx codes, such as 300 and 304, are not followed, though a Location they carry is still
// vetted.
bool is_followed_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Uses a larger unit only when it divides evenly, so nothing is rounded: 2048 gives "2 KiB", 1536
// gives "1536 bytes".
std::string size_text(std::uint64_t bytes) {
  constexpr std::uint64_t kKiB = 1024;
  constexpr std::uint64_t kMiB = kKiB * kKiB;
  if (bytes >= kMiB && bytes % kMiB == 0) {
    return std::to_string(bytes / kMiB) + " MiB";
  }
  if (bytes >= kKiB && bytes % kKiB == 0) {
    return std::to_string(bytes / kKiB) + " KiB";
  }
  return std::to_string(bytes) + " bytes";
}

// What one hop puts on the wire.
struct Hop {
  // stream starts a hop as a copy of the request and redirect_hop rewrites it in place, so the
  // caller's request stays untouched.
  std::string method;
  std::string url;
  Headers headers;
  std::string body;
};

// The way a browser's fetch goes on after a redirect it follows.
void redirect_hop(Hop& hop, long status, std::string next,
                  const std::optional<std::string>& first_origin) {
  // A POST answered with 302 goes on as a GET, while a PUT stays a PUT on 302 and becomes a GET on
  // 303. On 307 and 308 the method and body are kept.
  const bool to_get = (status == 303 && hop.method != "GET" && hop.method != "HEAD") ||
                      ((status == 301 || status == 302) && hop.method == "POST");
  if (to_get) {
    hop.method = "GET";
    hop.body.clear();
    // These headers describe the body that was just dropped.
    std::erase_if(hop.headers, [](const Header& h) {
      return iequals(h.name, "content-type") || iequals(h.name, "content-encoding") ||
             iequals(h.name, "content-language") || iequals(h.name, "content-location");
    });
  }
  // The comparison is with the first request's origin, not the previous hop's. Headers erased here
  // are gone from the hop, so a chain that leaves the origin and comes back does not get them
  // again. An origin that cannot be read counts as different.
  if (!first_origin || origin_key(next) != first_origin) {
    std::erase_if(hop.headers, [](const Header& h) {
      return iequals(h.name, "authorization") || iequals(h.name, "cookie");
    });
  }
  hop.url = std::move(next);
}

// State of one hop, handed to the curl callbacks as their user pointer, so it must stay in place
// while the transfer runs. A callback can only tell curl to stop; the flags and URLs here record
// why, and run_hop turns them into a result.
struct Transfer {
  const Request* request = nullptr;
  const Sink* sink = nullptr;
  const CancelToken::State* cancel = nullptr;
  CURL* easy = nullptr;

  // Head of the response now being received (reset on each status line).
  Head current;
  bool head_delivered = false;
  bool stopped_by_head = false;
  bool aborted_by_sink = false;
  bool too_large = false;
  std::uint64_t received = 0;
  std::string sink_error;
  // The hop ended at a redirect's head: the target to follow next, or the one refused.
  std::optional<std::string> next_url;
  std::optional<std::string> refused_redirect;

  // Status line: "HTTP/1.1 404 Not Found" or "HTTP/2 200".
  void start_response(std::string_view line) {
    // One transfer can carry several heads, such as a 1xx before the real response; starting
    // afresh keeps their headers apart.
    current = Head{};
    const auto sp = line.find(' ');
    if (sp == std::string_view::npos) {
      return;
    }
    std::string_view rest = line.substr(sp + 1);
    long status = 0;
    // From "404 Not Found" this reads 404 and leaves " Not Found", which is trimmed into the
    // status text. A line with no text after the number gives an empty one.
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), status);
    if (ec == std::errc()) {
      current.status = status;
      current.status_text = std::string(
          trim(std::string_view(end, static_cast<std::size_t>(rest.data() + rest.size() - end))));
    }
  }

  // Without a callback every target is allowed. A callback that throws counts as a refusal, since
  // the exception could not pass through curl.
  bool allowed(const std::string& target) noexcept {
    if (!request->allow_redirect) {
      return true;
    }
    try {
      return request->allow_redirect(target);
    } catch (...) {
      return false;
    }
  }

  // Any Location of a 3xx is a destination the client might be taken to: vetted before anything
  // goes there, whichever the code. Returns false to stop the transfer at this head.
  bool vet_redirect() {
    // In the other redirect modes a 3xx goes on to the sink like any other response.
    if (request->redirects != Redirects::Follow || current.status < 300 || current.status > 399) {
      return true;
    }
    const std::optional<std::string> location = find_header(current.headers, "location");
    if (!location) {
      return true;
    }
    // A relative Location is read against the URL of this hop, which end_of_headers stores before
    // calling here.
    const std::optional<std::string> target = resolve_location(current.url, *location);
    if (!target || !allowed(*target)) {
      // Falls back to the raw header text when it could not be resolved, so the error message
      // still names something.
      refused_redirect = target.value_or(*location);
      return false;
    }
    if (is_followed_status(current.status)) {
      next_url = *target;
      return false;  // its body is of no use
    }
    // An allowed target under a code that is not followed: the response is delivered as it is,
    // body included.
    return true;
  }

  // Returns false to stop the transfer.
  bool end_of_headers() {
    if (current.status < 200) {
      return true;  // 1xx: the real response follows
    }
    char* url = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url != nullptr) {
      current.url = url;
    }
    // Vetting comes before the sink is called, so the receiver never sees the head of a redirect
    // that is followed or refused.
    if (!vet_redirect()) {
      return false;
    }
    const std::optional<std::string> len = find_header(current.headers, "content-length");
    // For HEAD the header gives the size of a body that will not come, so the length is left
    // unset.
    if (len.has_value() && request->method != "HEAD") {
      const std::string_view text = *len;
      std::uint64_t n = 0;
      const auto [p, ec] = std::from_chars(text.begin(), text.end(), n);
      // The whole value has to be a number: "12abc" parses 12 but stops early, and the length
      // stays unknown.
      if (ec == std::errc() && p == text.end()) {
        current.content_length = n;
      }
    }
    // Set before the sink is called, so an exception from on_head is reported as a failure after
    // the head.
    head_delivered = true;
    if (sink->on_head && !call_sink([&] { return sink->on_head(current); })) {
      // A receiver that returns false here has simply seen enough, which run_hop treats as
      // success. Only a throw sets aborted_by_sink, and that is an error.
      stopped_by_head = !aborted_by_sink;
      return false;
    }
    return true;
  }

  // No exception may cross back into curl: a throwing receiver aborts the transfer.
  template <class F>
  bool call_sink(F&& f) noexcept {
    try {
      // A plain false is passed on without setting aborted_by_sink, which lets callers tell a
      // refusal from an exception.
      return f();
    } catch (const std::exception& e) {
      sink_error = e.what();
    } catch (...) {
      sink_error = "unknown error";
    }
    aborted_by_sink = true;
    return false;
  }

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    const std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
      self->start_response(trim(line));
      return n;
    }
    if (trim(line).empty()) {
      // Returning fewer bytes than were given makes curl abort the transfer; run_hop then looks at
      // the recorded reason.
      return self->end_of_headers() ? n : 0;
    }
    // Only the first colon separates name and value, so a value may contain more of them. Lines
    // without a colon are skipped.
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
      self->current.headers.push_back(Header{std::string(trim(line.substr(0, colon))),
                                             std::string(trim(line.substr(colon + 1)))});
    }
    return n;
  }

  // With decoding on, curl hands over decoded pieces of at most 16 KiB, so the limit stops a
  // compressed bomb within one piece of it.
  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (self->cancel->cancelled.load()) {
      return 0;
    }
    const std::uint64_t limit = self->request->max_body;
    // Written as a subtraction so that the sum of both counts cannot overflow. With a limit of 100
    // and 90 received, 10 bytes still fit and a piece of 20 is refused whole, before the sink sees
    // any of it. A limit of 0 means none.
    if (limit > 0 && n > limit - std::min(limit, self->received)) {
      self->too_large = true;
      return 0;
    }
    // Counts bytes as curl hands them over. With decoding on these are decoded bytes, while
    // content_length is the encoded size, so progress can go past it.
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
      // Also covers a plain false from on_data, which is an error here, unlike one from on_head.
      // The error text then stays empty.
      self->aborted_by_sink = true;
      return 0;
    }
    return n;
  }

  // curl calls this regularly even when no data moves, so cancellation and ticks do not depend on
  // traffic. A nonzero return aborts the transfer.
  static int on_xfer(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* self = static_cast<Transfer*>(user);
    if (self->cancel->cancelled.load()) {
      return 1;
    }
    if (self->sink->on_tick) {
      self->call_sink([&] {
        self->sink->on_tick();
        return true;
      });
    }
    return 0;
  }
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
  // Waits for a cancel() that is going through the list, so the handle cannot be freed while it is
  // being woken.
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

// How one hop ended: the final head, or a redirect's head with the target to follow.
struct HopEnd {
  // Empty next_url means the response is final and its head belongs to the caller.
  Head head;
  std::optional<std::string> next_url;
};

Outcome<HopEnd> run_hop(CURLSH* share, const Hop& hop, std::chrono::milliseconds timeout,
                        const Request& request, const Sink& sink, CancelToken::State& state) {
  // New handles for each hop do not cost connection reuse, since the connections live in the
  // share.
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
    // Returns the head of the list, or null with the old list intact. Ownership is therefore
    // swapped only on success, and by release: a plain reset would free the nodes that the new
    // head still refers to.
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (next != nullptr) {
      (void)headers.release();
      headers.reset(next);
    }
    return next != nullptr;
  };
  for (const auto& h : hop.headers) {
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
  curl_easy_setopt(e, CURLOPT_SHARE, share);
  // Keeps curl from using signals for timeouts, which do not mix with several threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_URL, hop.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // The temporary may die after this statement because curl copies string options.
  curl_easy_setopt(e, CURLOPT_USERAGENT, user_agent().c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  // Redirects are followed by the caller, hop by hop, after vetting the target.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  // Zero sets no limit.
  if (timeout.count() > 0) {
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  }
  if (request.connect_timeout.count() > 0) {
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(request.connect_timeout.count()));
  }
  if (request.decompress) {
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  }
  // POST, PUT and PATCH go this way even when empty, so that they announce a length of 0.
  const bool has_body =
      !hop.body.empty() || hop.method == "POST" || hop.method == "PUT" || hop.method == "PATCH";
  if (hop.method == "HEAD") {
    // A HEAD set through CUSTOMREQUEST would leave curl waiting for a body that never comes.
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (has_body) {
    // curl does not copy this data, so the hop must outlive the transfer. The option also turns
    // the request into a POST, which is why other methods put their own name back below.
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, hop.body.data());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body.size()));
    if (hop.method != "POST") {
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
    }
  } else if (hop.method != "GET") {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
  }
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::on_xfer);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
  // curl leaves the progress callback off by default; without this on_xfer would not run.
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  // A reused connection may turn out to have been closed by the server, leaving it unclear whether
  // the request took effect. That matters for methods that change something, so they start on a
  // new connection.
  if (!is_safe_method(hop.method)) {
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
  }

  if (curl_multi_add_handle(multi.get(), e) != CURLM_OK) {
    return tl::unexpected(make_error(Error::Kind::Failed, false, "could not start the request"));
  }
  CURLcode result = CURLE_OK;
  {
    // Its scope ends before the multi handle is freed, and cancel() relies on that order.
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
        // Waits up to a second for traffic. A wakeup sent between the check above and this call is
        // not lost: it makes this poll return at once.
        curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
      }
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
      if (msg->msg == CURLMSG_DONE) {
        result = msg->data.result;
      }
    }
    // Still running without a cancellation means that curl_multi_perform failed. No message exists
    // for the transfer then, and result would otherwise still say OK.
    if (running > 0 && !state.cancelled.load()) {
      result = CURLE_FAILED_INIT;
    }
  }
  curl_multi_remove_handle(multi.get(), e);

  // The recorded reasons are checked before curl's result, because a callback that stops the
  // transfer makes curl report an error of its own. Cancellation comes first and wins even over a
  // transfer that has just finished.
  if (state.cancelled.load()) {
    return tl::unexpected(make_error(Error::Kind::Cancelled, t.head_delivered, "cancelled"));
  }
  if (t.refused_redirect) {
    return tl::unexpected(make_error(Error::Kind::Failed, false,
                                     std::string(kRedirectRefused) + *t.refused_redirect));
  }
  if (t.next_url) {
    return HopEnd{std::move(t.current), std::move(t.next_url)};
  }
  // The receiver wanted only the head, so this is a success although curl saw an aborted transfer.
  if (t.stopped_by_head) {
    return HopEnd{std::move(t.current), std::nullopt};
  }
  if (t.too_large) {
    return tl::unexpected(make_error(Error::Kind::Failed, true,
                                     std::string(kBodyTooLarge) + size_text(request.max_body)));
  }
  if (t.aborted_by_sink) {
    return tl::unexpected(make_error(Error::Kind::Failed, t.head_delivered,
                                     t.sink_error.empty()
                                         ? "aborted by the receiver"
                                         : "aborted by the receiver: " + t.sink_error));
  }
  if (result != CURLE_OK) {
    std::string message = curl_easy_strerror(result);
    // The buffer starts out zeroed, so a first byte of zero means curl left no detail and the
    // general text for the code is used.
    if (errbuf[0] != '\0') {
      message = errbuf.data();
    }
    const auto kind =
        result == CURLE_OPERATION_TIMEDOUT ? Error::Kind::TimedOut : Error::Kind::Failed;
    return tl::unexpected(make_error(kind, t.head_delivered, std::move(message)));
  }
  // Keeps a transfer that ended without a complete head from being returned as a success with an
  // empty one.
  if (!t.head_delivered) {
    return tl::unexpected(make_error(Error::Kind::Failed, false, "no response"));
  }
  return HopEnd{std::move(t.current), std::nullopt};
}

}  // namespace

std::optional<std::string> origin_of(std::string_view url) { return origin_key(std::string(url)); }

Outcome<Head> Client::stream(const Request& request, const Sink& sink, const CancelToken& cancel) {
  CancelToken::State& state = *cancel.state_;
  if (state.cancelled.load()) {
    return tl::unexpected(make_error(Error::Kind::Cancelled, false, "cancelled"));
  }
  // A line break in a value would begin a new header line, and a colon in a name would move the
  // split. One check covers all hops, since redirects only remove headers.
  for (const auto& h : request.headers) {
    if (h.name.find_first_of(":\r\n") != std::string::npos ||
        h.value.find_first_of("\r\n") != std::string::npos) {
      return tl::unexpected(make_error(Error::Kind::Failed, false, "invalid header: " + h.name));
    }
  }
  using Clock = std::chrono::steady_clock;
  // The steady clock does not jump when the system time is changed. With a timeout of zero the
  // deadline is never looked at.
  const auto deadline = Clock::now() + request.timeout;
  const std::optional<std::string> first_origin = origin_key(request.url);
  Hop hop{request.method, request.url, request.headers, request.body};
  for (long followed = 0;; ++followed) {
    std::chrono::milliseconds timeout{0};
    if (request.timeout.count() > 0) {
      // One overall limit across every hop.
      timeout = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      // The remainder is rounded up, so 0.4 ms left becomes 1 ms and not 0, which run_hop would
      // take as no limit.
      if (timeout.count() <= 0) {
        return tl::unexpected(make_error(Error::Kind::TimedOut, false, "timed out"));
      }
    }
    auto end = run_hop(pool_->share.get(), hop, timeout, request, sink, state);
    if (!end) {
      return tl::unexpected(std::move(end.error()));
    }
    if (!end->next_url) {
      return std::move(end->head);
    }
    // With max_redirects at 2, the hops numbered 0 and 1 may redirect and the third redirect
    // fails. A limit of 0 refuses the first one.
    if (followed >= request.max_redirects) {
      return tl::unexpected(
          make_error(Error::Kind::Failed, false,
                     "Maximum (" + std::to_string(request.max_redirects) + ") redirects followed"));
    }
    redirect_hop(hop, end->head.status, std::move(*end->next_url), first_origin);
  }
}

Outcome<Response> Client::fetch(const Request& request, const CancelToken& cancel) {
  Response response;
  Sink sink;
  // The sink sees no head of a followed redirect, so space is reserved once, for the final
  // response. Capturing by reference works because stream returns only after its last callback.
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
    // Whatever part of the body had arrived is dropped with the local response.
    return tl::unexpected(head.error());
  }
  response.head = std::move(*head);
  return response;
}

}  // namespace brevora::http
