// Sorting fixed-size items in bounded memory: items are held in chunks of a fixed count; a full
// chunk is sorted and written to an unnamed temporary file as one run, and reading merges the
// runs (or, when everything fit in one chunk, reads the chunk itself).
//
// Items are byte strings of `itemSize` bytes ordered by their first `keySize` bytes (unsigned
// byte order); items with equal keys come out in the order they were added. Memory is one chunk
// plus one item per run. A failed temporary-file write or read makes add/next return false and
// failed() true.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace talvex::tools {

class ExternalSort {
 public:
  ExternalSort(std::size_t itemSize, std::size_t keySize, std::size_t chunkItems);
  ~ExternalSort();
  ExternalSort(const ExternalSort&) = delete;
  ExternalSort& operator=(const ExternalSort&) = delete;

  // REQUIRES: before the first next().
  bool add(const std::uint8_t* item);
  // Copies the next item in order into `item`; false at the end (or on a failure).
  bool next(std::uint8_t* item);
  bool failed() const { return failed_; }
  std::size_t runs() const { return runs_.size(); }

 private:
  struct Run {
    long offset = 0;       // where the run's next unread item starts in the temporary file
    std::size_t left = 0;  // items not yet read
  };
  bool spill();
  void startReading();
  bool readRunItem(std::size_t run, std::uint8_t* into);

  std::size_t itemSize_, keySize_, chunkItems_;
  std::vector<std::uint8_t> chunk_;
  std::size_t inChunk_ = 0;
  std::vector<std::size_t> order_;  // positions in the chunk, sorted
  std::FILE* file_ = nullptr;
  std::vector<Run> runs_;
  bool reading_ = false, failed_ = false;
  std::size_t nextInChunk_ = 0;
  std::vector<std::uint8_t> heads_;  // one item per run: its smallest unread
  std::vector<std::size_t> heap_;    // runs with a head, as a min-heap on the heads
};

}  // namespace talvex::tools
