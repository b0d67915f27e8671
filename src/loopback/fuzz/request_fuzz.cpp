// Feeds arbitrary bytes to the listener's request handling, over a real connected socket, and
// checks that every connection ends in exactly one of the allowed outcomes with byte-exact
// answers, and that no descriptor is left open.
#include <dirent.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "loopback/callback_request.h"
#include "loopback/loopback_server.h"
#include "loopback/unique_fd.h"

namespace {

using brevora::loopback::UniqueFd;
namespace lb = brevora::loopback;

// A socket pair has no port, so this number only goes into the redirect URL. The handler and the
// check of its answer must use the same one.
constexpr std::uint16_t kPort = 49152;

// Skips "." and "..", then takes off one for the descriptor that opendir itself holds while the
// directory is read. With 0, 1 and 2 open, four entries are seen and 3 is returned.
int count_open_fds() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (const dirent* entry = ::readdir(dir)) {
      count += entry->d_name[0] != '.' ? 1 : 0;
    }
    ::closedir(dir);
  }
  return count - 1;
}

// The abort is what makes the fuzzer record the input as a crash.
[[noreturn]] void violated(const char* what) {
  std::fprintf(stderr, "invariant violated: %s\n", what);
  std::abort();
}

// Reads what is already queued and never blocks: end of stream, an error and "nothing there yet"
// all end the loop. It is therefore called only after the server end is closed, when the answer
// can no longer grow.
std::string drain(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n <= 0) {
      return out;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
}

void check_pure_rules(std::string_view input) {
  lb::RequestLineReader reader;
  // Split where the first byte says, so lines arriving in pieces are covered too.
  const std::size_t cut =
      input.empty() ? 0 : static_cast<unsigned char>(input[0]) % (input.size() + 1);
  // The modulus is size + 1, so the cut runs from 0 to size and either piece may be empty. With
  // four bytes starting with "G" (71), 71 % 5 is 1: one byte comes first, then three.
  reader.feed(input.substr(0, cut));
  reader.feed(input.substr(cut));
  reader.finish();
  if (reader.line().size() > lb::kReadBufferSize) {
    violated("request line beyond the read buffer");
  }
  // line() is a view into the reader's string, so the reader must stay alive and unchanged while
  // the request is used.
  const auto request = lb::classify_request_line(reader.line());
  if (request.kind != lb::RequestKind::Malformed &&
      (request.target.empty() || request.target.front() != '/')) {
    violated("accepted a target that does not start with /");
  }
  if (request.kind == lb::RequestKind::Callback && !request.target.starts_with(lb::kCallbackPath)) {
    violated("callback without the callback path");
  }
  (void)lb::is_valid_utf8(input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static lb::CancelFlag cancel;  // made once, before descriptors are counted
  static unsigned long runs = 0;
  // Counting is slow; every 64th input checks that it left no descriptor behind.
  const bool count_fds = ++runs % 64 == 0;
  // Must come before the socket pair is made, so that the count at the end is compared with a
  // state without it.
  const int fds_before = count_fds ? count_open_fds() : 0;

  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_pure_rules(input);

  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    violated("socketpair failed (descriptors exhausted?)");
  }
  // From here both ends are owned, so the early return below closes them too.
  UniqueFd server(pair[0]);
  UniqueFd client(pair[1]);
  // One thread plays both sides, and nothing reads until the send has returned. Large buffers let
  // the whole input wait in the socket.
  int buffer = 1 << 20;
  ::setsockopt(client.get(), SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  ::setsockopt(server.get(), SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  // An input that did not fit whole is skipped, as the checks below assume that the handler could
  // read all of it.
  if (::send(client.get(), input.data(), input.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(input.size())) {
    return 0;
  }
  ::shutdown(client.get(), SHUT_WR);

  const lb::WaitLimits limits{std::chrono::seconds(5), std::chrono::milliseconds(200),
                              std::chrono::seconds(2)};
  const auto handled = lb::handle_connection(server.get(), kPort, limits, cancel);
  server.reset();
  const std::string answer = drain(client.get());

  if (!handled) {
    violated("only a cancel or a socket set-up failure may end the wait");
  } else if (handled->kind == lb::Handled::Kind::Unread) {
    if (!handled->text.starts_with("Could not read the sign-in response: ") || !answer.empty()) {
      violated("an unreadable request must be closed unanswered");
    }
  } else if (handled->kind == lb::Handled::Kind::Redirect) {
    // Only the start of the URL is compared, because the rest is whatever the input put after the
    // callback path.
    if (!handled->text.starts_with(lb::redirect_uri(kPort)) || answer != lb::signed_in_response()) {
      violated("callback answered wrongly");
    }
  } else if (answer != lb::not_found_response() && answer != lb::bad_request_response()) {
    violated("other request answered wrongly");
  }

  // The server end is already closed, so with this one gone the count should be back where it
  // began.
  client.reset();
  if (count_fds && count_open_fds() != fds_before) {
    violated("descriptor leaked");
  }
  return 0;
}
