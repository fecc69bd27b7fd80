/*
 * Sorts fixed-size items that may not fit in memory, in two phases that cannot be mixed. While
 * filling, add copies items into chunk_, and spill writes a full chunk to the temporary file as a
 * sorted run. The first call of next goes through startReading, which ends the filling for good
 * and either sorts the lone chunk by index or turns chunk_ and order_ into per-run buffers and
 * counters. From then on next hands out the smallest head among the runs, and readRunItem replaces
 * it.
 */
#include "external_sort.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace talvex::tools {

namespace {
constexpr std::size_t kRunBufferItems = 256;  // items read from a run at a time
}

ExternalSort::ExternalSort(std::size_t itemSize, std::size_t keySize, std::size_t chunkItems)
    : itemSize_(itemSize), keySize_(keySize), chunkItems_(chunkItems < 1 ? 1 : chunkItems) {
  chunk_.resize(itemSize_ * chunkItems_);
}

ExternalSort::~ExternalSort() {
  if (file_ != nullptr) std::fclose(file_);
}

// A full chunk is spilled only when another item arrives, so exactly chunkItems_ items are still
// sorted in memory without a file.
bool ExternalSort::add(const std::uint8_t* item) {
  if (failed_ || reading_) return false;
  if (inChunk_ == chunkItems_ && !spill()) return false;
  std::memcpy(chunk_.data() + inChunk_ * itemSize_, item, itemSize_);
  ++inChunk_;
  return true;
}

// Sorts the chunk into order_ (stable: equal keys keep the order they were added in).
static void sortChunk(std::vector<std::size_t>& order, std::size_t count,
                      const std::vector<std::uint8_t>& chunk, std::size_t itemSize,
                      std::size_t keySize) {
  order.resize(count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::memcmp(chunk.data() + a * itemSize, chunk.data() + b * itemSize, keySize) < 0;
  });
}

bool ExternalSort::spill() {
  if (file_ == nullptr) {
    file_ = std::tmpfile();
    // setvbuf has to come before any other operation on the stream, hence its place right after
    // tmpfile.
    if (file_ == nullptr || std::setvbuf(file_, nullptr, _IOFBF, 1 << 20) != 0) {
      failed_ = true;
      return false;
    }
  }
  sortChunk(order_, inChunk_, chunk_, itemSize_, keySize_);
  if (std::fseek(file_, 0, SEEK_END) != 0) {
    failed_ = true;
    return false;
  }
  Run run;
  run.offset = std::ftell(file_);
  run.left = inChunk_;
  for (std::size_t i : order_) {
    if (std::fwrite(chunk_.data() + i * itemSize_, 1, itemSize_, file_) != itemSize_) {
      failed_ = true;
      return false;
    }
  }
  runs_.push_back(run);
  inChunk_ = 0;
  return true;
}

void ExternalSort::startReading() {
  reading_ = true;
  // In this case order_ holds sorted positions; with nothing added it is empty and next reports
  // the end at once.
  if (runs_.empty()) {
    sortChunk(order_, inChunk_, chunk_, itemSize_, keySize_);
    return;
  }
  if (inChunk_ > 0 && !spill()) return;
  if (std::fflush(file_) != 0) {
    failed_ = true;
    return;
  }
  // The chunk's memory becomes the runs' read buffers.
  chunk_.assign(runs_.size() * kRunBufferItems * itemSize_, 0);
  order_.assign(runs_.size() * 2, 0);  // per run: items buffered, next buffered item
  heads_.assign(runs_.size() * itemSize_, 0);
  for (std::size_t r = 0; r < runs_.size(); ++r) {
    if (readRunItem(r, heads_.data() + r * itemSize_)) heap_.push_back(r);
  }
  // Equal keys go to the lower run number: runs are written in adding order, so this keeps the
  // sort stable across runs.
  auto greater = [&](std::size_t a, std::size_t b) {
    const int c = std::memcmp(heads_.data() + a * itemSize_, heads_.data() + b * itemSize_, keySize_);
    return c != 0 ? c > 0 : a > b;
  };
  std::make_heap(heap_.begin(), heap_.end(), greater);
}

// Refills only when the run's buffer is used up: a run of 600 items is read as 256, 256 and 88.
// Each refill seeks first, because the runs share one file position.
bool ExternalSort::readRunItem(std::size_t r, std::uint8_t* into) {
  std::size_t& buffered = order_[2 * r];
  std::size_t& nextItem = order_[2 * r + 1];
  std::uint8_t* buffer = chunk_.data() + r * kRunBufferItems * itemSize_;
  if (nextItem == buffered) {
    Run& run = runs_[r];
    if (run.left == 0) return false;
    const std::size_t n = std::min(run.left, kRunBufferItems);
    if (std::fseek(file_, run.offset, SEEK_SET) != 0 ||
        std::fread(buffer, itemSize_, n, file_) != n) {
      failed_ = true;
      return false;
    }
    run.offset += static_cast<long>(n * itemSize_);
    run.left -= n;
    buffered = n;
    nextItem = 0;
  }
  std::memcpy(into, buffer + nextItem * itemSize_, itemSize_);
  ++nextItem;
  return true;
}

bool ExternalSort::next(std::uint8_t* item) {
  if (!reading_) startReading();
  if (failed_) return false;
  if (runs_.empty()) {
    if (nextInChunk_ >= order_.size()) return false;
    std::memcpy(item, chunk_.data() + order_[nextInChunk_++] * itemSize_, itemSize_);
    return true;
  }
  if (heap_.empty()) return false;
  auto greater = [&](std::size_t a, std::size_t b) {
    const int c = std::memcmp(heads_.data() + a * itemSize_, heads_.data() + b * itemSize_, keySize_);
    return c != 0 ? c > 0 : a > b;
  };
  // pop_heap moves the run with the smallest head to the back, outside the heap, so its head can
  // be overwritten before push_heap restores the order.
  std::pop_heap(heap_.begin(), heap_.end(), greater);
  const std::size_t r = heap_.back();
  std::memcpy(item, heads_.data() + r * itemSize_, itemSize_);
  if (readRunItem(r, heads_.data() + r * itemSize_)) {
    std::push_heap(heap_.begin(), heap_.end(), greater);
  } else {
    heap_.pop_back();
    if (failed_) return false;
  }
  return true;
}

}  // namespace talvex::tools
