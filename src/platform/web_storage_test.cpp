// Against SQLite itself (through python3's sqlite3 module, in another process): a database in
// write-ahead-log mode with a write transaction open reads as pending until it commits.
#include "platform/web_storage.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace brevora::platform {
namespace {

namespace fs = std::filesystem;

constexpr const char* kWriter = R"PY(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("PRAGMA journal_mode=WAL")
db.execute("CREATE TABLE IF NOT EXISTS ItemTable (key TEXT UNIQUE, value BLOB)")
db.execute("BEGIN")
db.execute("INSERT OR REPLACE INTO ItemTable VALUES ('k', 'v')")
print("open", flush=True)
sys.stdin.readline()
db.execute("COMMIT")
print("committed", flush=True)
sys.stdin.readline()
)PY";

// The writer's output and its cue line; the cue closes first so the writer can end.
struct Writer {
  FILE* pipe = nullptr;
  FILE* cue = nullptr;
  ~Writer() {
    if (cue != nullptr) {
      fclose(cue);
    }
    if (pipe != nullptr) {
      pclose(pipe);
    }
  }
};

bool eventually(bool want, const fs::path& dir) {
  for (int i = 0; i < 100; ++i) {
    if (local_storage_writing(dir) == want) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(WebStorage, PendingWhileAWriteTransactionIsOpen) {
  const fs::path dir = fs::temp_directory_path() / ("brevora-ls-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path script = dir / "writer.py";
  {
    FILE* out = fopen(script.c_str(), "w");
    ASSERT_NE(out, nullptr);
    fputs(kWriter, out);
    fclose(out);
  }
  EXPECT_FALSE(local_storage_writing(dir));
  EXPECT_FALSE(local_storage_writing(dir / "missing"));

  // The writer reads its cues from a FIFO so the test can move it along step by step.
  const fs::path cues = dir / "cues";
  ASSERT_EQ(mkfifo(cues.c_str(), 0600), 0);
  const std::string command = "python3 " + script.string() + " " +
                              (dir / "https_example.test_0.localstorage").string() + " < " +
                              cues.string();
  Writer writer;
  writer.pipe = popen(command.c_str(), "r");
  ASSERT_NE(writer.pipe, nullptr);
  writer.cue = fopen(cues.c_str(), "w");
  ASSERT_NE(writer.cue, nullptr);
  char line[64] = {};
  ASSERT_NE(fgets(line, sizeof line, writer.pipe), nullptr);
  EXPECT_STREQ(line, "open\n");
  EXPECT_TRUE(eventually(true, dir));

  fputs("\n", writer.cue);
  fflush(writer.cue);
  ASSERT_NE(fgets(line, sizeof line, writer.pipe), nullptr);
  EXPECT_STREQ(line, "committed\n");
  EXPECT_TRUE(eventually(false, dir));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace brevora::platform
