// A write-behind file: a decorator over any StoreFile that keeps writes in memory and applies
// them in one go, for bulk work where one write call per changed entry costs most of the time.
//
// Contract:
// - Reads and size() see every write made, applied or not.
// - Writes are applied at sync() and apply() only. full() turns true once the pending bytes reach
//   `limits.bytes` or the pending changes `limits.rewrites`; the owner then applies at a point
//   where the file is whole (the record store does after the operation that filled it), so that
//   a failed apply never leaves half an operation. An apply writes, in this order:
//   the bytes appended beyond the file's applied end, in one write, as each byte was first
//   written; then every later change of bytes already in the file or already appended, in the
//   order the changes were made (a change that follows the previous one and touches or adjoins
//   it is merged into it); then it fsyncs. So the writes reach the file in the order an
//   operation-at-a-time writer would make them, and a crash at any point leaves what such a
//   writer could leave plus appended bytes nothing refers to yet.
// - A failed apply puts the file back as it was at the end of the last apply: when writing the
//   appended bytes fails the file is cut back to its applied length; when a change fails, the
//   changes made are written back with their old bytes (given by writeChange, else read before
//   the first change), newest first, and the file is cut back. Everything pending is dropped.
// - After any failed apply (or a failed sync, or no memory for a pending write) the file is
//   failed(): every later writeAt, truncate, sync and apply returns false without touching the
//   file; reads go on reading the file as it stands.
// - The destructor applies nothing: what was not applied is lost, as in a crash.
// - truncate() to a length at or beyond the applied end only changes the pending bytes; below it,
//   everything pending is applied first (without fsync).
//
// REQUIRES: nothing else writes the file while it is wrapped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "store/file_layer.h"

namespace talvex::store {

struct WriteBehindLimits {
  std::size_t bytes = 1 << 20;     // appended plus changed bytes held before an apply
  std::size_t rewrites = 4096;     // changes held (after merging) before an apply
};

class WriteBehindFile : public StoreFile {
 public:
  // Wraps `inner`, whose current size is the applied end. nullptr when that size cannot be read.
  static std::unique_ptr<WriteBehindFile> wrap(std::unique_ptr<StoreFile> inner,
                                               WriteBehindLimits limits = {});
  // Wraps `inner`, whose size is `appliedEnd`.
  WriteBehindFile(std::unique_ptr<StoreFile> inner, std::int64_t appliedEnd, WriteBehindLimits limits)
      : inner_(std::move(inner)), appliedEnd_(appliedEnd), limits_(limits) {}
  ~WriteBehindFile() override = default;

  bool readAt(std::int64_t pos, void* buf, std::size_t n) override;
  bool writeAt(std::int64_t pos, const void* buf, std::size_t n) override;
  // writeAt of a change whose caller knows the bytes it replaces (`old`, n bytes, as reads of
  // this file give them now): an apply then need not read them back before changing the file.
  bool writeChange(std::int64_t pos, const void* buf, const void* old, std::size_t n);
  bool size(std::int64_t& bytes) override;
  bool truncate(std::int64_t bytes) override;
  bool sync() override;  // apply, then fsync

  // Applies everything pending (then fsyncs when `durable`). False when failed.
  bool apply(bool durable);
  bool failed() const { return failed_; }
  // True when the pending writes have reached the limits.
  bool full() const;
  bool pending() const { return !tail_.empty() || !changes_.empty(); }
  // Gives back the wrapped file. REQUIRES: nothing pending.
  std::unique_ptr<StoreFile> release() { return std::move(inner_); }

 private:
  struct Change {
    std::int64_t pos = 0;
    std::vector<std::uint8_t> bytes;
    bool knowsOld = false;
    std::vector<std::uint8_t> old;  // the bytes replaced, when knowsOld
  };
  std::int64_t logicalEnd() const { return appliedEnd_ + static_cast<std::int64_t>(tail_.size()); }
  void record(std::int64_t pos, const std::uint8_t* bytes, const std::uint8_t* old, std::size_t n);
  void overlay(std::int64_t pos, const std::uint8_t* bytes, std::size_t n);
  bool writeOut();
  void dropPending();
  bool markFailed();

  std::unique_ptr<StoreFile> inner_;
  std::int64_t appliedEnd_;
  WriteBehindLimits limits_;
  bool failed_ = false;
  // Bytes beyond appliedEnd_ as first written.
  std::vector<std::uint8_t> tail_;
  // Changes of bytes below logicalEnd(), in the order made; none straddles appliedEnd_.
  std::vector<Change> changes_;
  std::size_t changedBytes_ = 0;
  // The newest bytes of every changed range, disjoint extents keyed by start, for reads.
  std::map<std::int64_t, std::vector<std::uint8_t>> newest_;
};

}  // namespace talvex::store
