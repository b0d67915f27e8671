#pragma once
// Whether WebKit's local storage has a write still to reach the disk.
//
// WebKit keeps each origin's local storage in an SQLite database in write-ahead-log mode and
// commits the page's writes in batches, about half a second after the first one; a process that
// ends before the commit loses them. While a batch is open, SQLite holds the database's write
// lock: a POSIX lock on byte 120 of the "-shm" file beside it (SQLite's documented WAL-index
// layout). Another process can see that lock without taking it.
//
// Any thread; reads the folder each call. A folder that does not exist has nothing pending.

#include <filesystem>

namespace brevora::platform {

// True while any "*.localstorage" database in `dir` has a write transaction open in another
// process.
bool local_storage_writing(const std::filesystem::path& dir);

}  // namespace brevora::platform
