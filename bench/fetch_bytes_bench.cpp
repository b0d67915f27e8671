// fetch_bytes beside curl: the same 100 MB body from the same loopback server, several rounds.
// Prints throughput and the peak resident memory of the process that downloads. Each download
// runs in a child process so its peak is its own; an idle child gives the floor.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "fetchbytes/fetch_bytes.h"
#include "http/testing/test_http_server.h"

namespace {

using brevora::http::testing::ServerRequest;
using brevora::http::testing::ServerResponse;
using brevora::http::testing::TestHttpServer;

// 100 MiB, 104857600 bytes. It is an exact multiple of the 64 KiB chunk (1600 writes), so the
// server's loop ends precisely at the length its head declared.
constexpr std::int64_t kSize = 100LL << 20;

// The outcome of one child. `peak_kib` holds ru_maxrss, which Linux reports in KiB, and `status`
// is the exit code, or -1 when a signal ended the child.
struct Run {
  double seconds = 0;
  long peak_kib = 0;
  int status = 0;
};

// Runs `body` in a child process; its exit status, wall time and peak RSS.
Run in_child(const std::function<int()>& body) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    // _exit skips atexit handlers and stdio flushing. With a plain exit, text still buffered in
    // the parent at the fork would be printed a second time by the child.
    _exit(body());
  }
  int status = 0;
  rusage usage{};
  // wait4 yields the usage of this one child; RUSAGE_CHILDREN would give the largest peak of all
  // children waited for so far.
  wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss,
          WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Takes the runs by value because it sorts them. With an even count the median is the slower of
// the middle two: 4 runs pick index 2. One failed run replaces the whole line with FAILED.
void report(const char* name, std::vector<Run> runs) {
  std::sort(runs.begin(), runs.end(),
            [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
  const Run& median = runs[runs.size() / 2];
  long peak = 0;
  for (const auto& r : runs) {
    peak = std::max(peak, r.peak_kib);
    if (r.status != 0) {
      std::printf("%-34s FAILED (exit %d)\n", name, r.status);
      return;
    }
  }
  std::printf("%-34s median %6.3f s  %7.1f MB/s  peak RSS %7.1f MB\n", name, median.seconds,
              static_cast<double>(kSize) / (1 << 20) / median.seconds,
              static_cast<double>(peak) / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is no number, and max lifts that to one round, so the median always
  // has a run to pick.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::string chunk(1 << 16, 'x');
  TestHttpServer server([&chunk](const ServerRequest&, ServerResponse& res) {
    res.head(200, kSize, {{"Content-Type", "application/octet-stream"}});
    for (std::int64_t off = 0; off < kSize; off += static_cast<std::int64_t>(chunk.size())) {
      if (!res.write(chunk)) {
        return;
      }
    }
  });
  const std::string url = server.url("/file");
  std::printf("100 MB from %s, %d rounds\n", url.c_str(), rounds);

  std::vector<Run> idle;
  std::vector<Run> ours;
  std::vector<Run> curl_null;
  std::vector<Run> curl_file;
  const std::string file = "/tmp/brevora-bench-" + std::to_string(getpid());
  // Each round runs all four kinds in turn, so a slow change in machine load touches them alike.
  for (int i = 0; i < rounds; ++i) {
    idle.push_back(in_child([] { return 0; }));
    ours.push_back(in_child([&url] {
      // The + 1 keeps the slash, so ".../file" leaves the prefix ".../", which the URL then
      // passes.
      const brevora::fetchbytes::FetchBytes fetcher({url.substr(0, url.find("/file") + 1)});
      auto body = fetcher.fetch(url, "Bearer bench");
      return body && static_cast<std::int64_t>(body->size()) == kSize ? 0 : 1;
    }));
    curl_null.push_back(in_child([&url] {
      execlp("curl", "curl", "-sSf", "-o", "/dev/null", "-H", "Authorization: Bearer bench",
             url.c_str(), static_cast<char*>(nullptr));
      // Reached only when curl could not be started; 127 makes report() print FAILED.
      return 127;
    }));
    curl_file.push_back(in_child([&url, &file] {
      execlp("curl", "curl", "-sSf", "-o", file.c_str(), "-H", "Authorization: Bearer bench",
             url.c_str(), static_cast<char*>(nullptr));
      return 127;
    }));
  }
  std::remove(file.c_str());
  report("idle child (floor)", idle);
  report("fetch_bytes (body held in memory)", ours);
  report("curl -o /dev/null", curl_null);
  report("curl -o file", curl_file);
  return 0;
}
