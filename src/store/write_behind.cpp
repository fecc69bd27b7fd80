#include "store/write_behind.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

namespace talvex::store {
namespace {

// Old bytes of changed ranges are read in pieces: ranges closer than this are read together.
constexpr std::int64_t kReadGap = 512;
constexpr std::int64_t kMaxPiece = 64 * 1024;

struct Piece {
  std::int64_t start = 0;
  std::vector<std::uint8_t> bytes;
};

// The piece holding [pos, pos + n); the pieces are sorted and one of them covers the range.
std::uint8_t* pieceAt(std::vector<Piece>& pieces, std::int64_t pos) {
  auto it = std::upper_bound(pieces.begin(), pieces.end(), pos,
                             [](std::int64_t p, const Piece& piece) { return p < piece.start; });
  --it;
  return it->bytes.data() + (pos - it->start);
}

}  // namespace

std::unique_ptr<WriteBehindFile> WriteBehindFile::wrap(std::unique_ptr<StoreFile> inner,
                                                       WriteBehindLimits limits) {
  if (!inner) return nullptr;
  std::int64_t end = 0;
  if (!inner->size(end)) return nullptr;
  return std::make_unique<WriteBehindFile>(std::move(inner), end, limits);
}

bool WriteBehindFile::readAt(std::int64_t pos, void* buf, std::size_t n) {
  const auto len = static_cast<std::int64_t>(n);
  if (pos < 0 || len > logicalEnd() - pos) return false;
  auto* out = static_cast<std::uint8_t*>(buf);
  const std::int64_t end = pos + len;
  if (pos < appliedEnd_) {
    const std::int64_t upTo = std::min(end, appliedEnd_);
    if (!inner_->readAt(pos, out, static_cast<std::size_t>(upTo - pos))) return false;
  }
  if (end > appliedEnd_) {
    const std::int64_t from = std::max(pos, appliedEnd_);
    std::memcpy(out + (from - pos), tail_.data() + (from - appliedEnd_), static_cast<std::size_t>(end - from));
  }
  auto it = newest_.upper_bound(pos);
  if (it != newest_.begin()) --it;
  for (; it != newest_.end() && it->first < end; ++it) {
    const std::int64_t lo = std::max(pos, it->first);
    const std::int64_t hi = std::min(end, it->first + static_cast<std::int64_t>(it->second.size()));
    if (lo < hi) std::memcpy(out + (lo - pos), it->second.data() + (lo - it->first), static_cast<std::size_t>(hi - lo));
  }
  return true;
}

bool WriteBehindFile::writeAt(std::int64_t pos, const void* buf, std::size_t n) {
  return writeChange(pos, buf, nullptr, n);
}

bool WriteBehindFile::writeChange(std::int64_t pos, const void* buf, const void* old, std::size_t n) {
  if (failed_ || pos < 0) return false;
  try {
    record(pos, static_cast<const std::uint8_t*>(buf), static_cast<const std::uint8_t*>(old), n);
  } catch (const std::bad_alloc&) {
    return markFailed();
  }
  return true;
}

bool WriteBehindFile::full() const {
  return tail_.size() + changedBytes_ >= limits_.bytes || changes_.size() >= limits_.rewrites;
}

bool WriteBehindFile::size(std::int64_t& bytes) {
  bytes = logicalEnd();
  return true;
}

bool WriteBehindFile::truncate(std::int64_t bytes) {
  if (failed_ || bytes < 0) return false;
  if (bytes >= logicalEnd()) {
    try {
      tail_.resize(static_cast<std::size_t>(bytes - appliedEnd_), 0);
    } catch (const std::bad_alloc&) {
      return markFailed();
    }
    return true;
  }
  if (!apply(false)) return false;
  if (!inner_->truncate(bytes)) return markFailed();
  appliedEnd_ = bytes;
  return true;
}

bool WriteBehindFile::sync() { return apply(true); }

bool WriteBehindFile::apply(bool durable) {
  if (failed_) return false;
  if (pending()) {
    bool ok;
    try {
      ok = writeOut();
    } catch (const std::bad_alloc&) {
      // Only the old bytes' buffers are allocated before the first change is written.
      (void)inner_->truncate(appliedEnd_);
      ok = false;
    }
    if (!ok) return markFailed();
    appliedEnd_ = logicalEnd();
    dropPending();
  }
  if (durable && !inner_->sync()) return markFailed();
  return true;
}

// Splits a write into changes of bytes already there (below logicalEnd, cut at appliedEnd_) and
// bytes appended to the tail.
void WriteBehindFile::record(std::int64_t pos, const std::uint8_t* bytes, const std::uint8_t* old,
                             std::size_t n) {
  const std::int64_t end = pos + static_cast<std::int64_t>(n);
  const std::int64_t logical = logicalEnd();
  auto change = [&](std::int64_t lo, std::int64_t hi) {
    if (lo >= hi) return;
    const std::uint8_t* b = bytes + (lo - pos);
    const std::uint8_t* o = old ? old + (lo - pos) : nullptr;
    const auto len = static_cast<std::size_t>(hi - lo);
    overlay(lo, b, len);
    if (!changes_.empty()) {
      Change& last = changes_.back();
      const std::int64_t lastEnd = last.pos + static_cast<std::int64_t>(last.bytes.size());
      const bool sameSide = (last.pos < appliedEnd_) == (lo < appliedEnd_);
      if (sameSide && lo <= lastEnd && hi >= last.pos) {
        const std::size_t before = last.bytes.size();
        const std::int64_t start = std::min(lo, last.pos);
        const std::int64_t end = std::max(hi, lastEnd);
        std::vector<std::uint8_t> merged(static_cast<std::size_t>(end - start));
        std::memcpy(merged.data() + (last.pos - start), last.bytes.data(), before);
        std::memcpy(merged.data() + (lo - start), b, len);
        last.knowsOld = last.knowsOld && o != nullptr;
        if (last.knowsOld) {
          // The bytes replaced: the older change's where it lies, the new one's elsewhere.
          std::vector<std::uint8_t> mergedOld(merged.size());
          std::memcpy(mergedOld.data() + (lo - start), o, len);
          std::memcpy(mergedOld.data() + (last.pos - start), last.old.data(), before);
          last.old = std::move(mergedOld);
        } else {
          last.old.clear();
        }
        last.bytes = std::move(merged);
        last.pos = start;
        changedBytes_ += last.bytes.size() - before;
        return;
      }
    }
    Change c;
    c.pos = lo;
    c.bytes.assign(b, b + len);
    if (o) {
      c.knowsOld = true;
      c.old.assign(o, o + len);
    }
    changes_.push_back(std::move(c));
    changedBytes_ += len;
  };
  const std::int64_t below = std::min(end, logical);
  change(pos, std::min(below, appliedEnd_));
  change(std::max(pos, appliedEnd_), below);
  if (end > logical) {
    const std::int64_t from = std::max(pos, logical);
    tail_.resize(static_cast<std::size_t>(from - appliedEnd_), 0);  // a gap reads as zeros
    tail_.insert(tail_.end(), bytes + (from - pos), bytes + n);
  }
}

// Enters [pos, pos + n) in the disjoint extents read back by readAt, merging it with every extent
// it touches or adjoins.
void WriteBehindFile::overlay(std::int64_t pos, const std::uint8_t* bytes, std::size_t n) {
  std::int64_t start = pos;
  std::int64_t end = pos + static_cast<std::int64_t>(n);
  auto first = newest_.upper_bound(pos);
  if (first != newest_.begin()) {
    auto prev = std::prev(first);
    if (prev->first + static_cast<std::int64_t>(prev->second.size()) >= pos) first = prev;
  }
  auto last = first;
  while (last != newest_.end() && last->first <= end) {
    start = std::min(start, last->first);
    end = std::max(end, last->first + static_cast<std::int64_t>(last->second.size()));
    ++last;
  }
  if (first != last && first->first == start) {
    // Grow the first extent in place and fold the others into it.
    std::vector<std::uint8_t>& into = first->second;
    into.resize(static_cast<std::size_t>(end - start));
    for (auto it = std::next(first); it != last; ++it)
      std::memcpy(into.data() + (it->first - start), it->second.data(), it->second.size());
    std::memcpy(into.data() + (pos - start), bytes, n);
    newest_.erase(std::next(first), last);
    return;
  }
  std::vector<std::uint8_t> merged(static_cast<std::size_t>(end - start));
  for (auto it = first; it != last; ++it)
    std::memcpy(merged.data() + (it->first - start), it->second.data(), it->second.size());
  std::memcpy(merged.data() + (pos - start), bytes, n);
  newest_.erase(first, last);
  newest_.emplace(start, std::move(merged));
}

bool WriteBehindFile::writeOut() {
  if (!tail_.empty() && !inner_->writeAt(appliedEnd_, tail_.data(), tail_.size())) {
    (void)inner_->truncate(appliedEnd_);  // the file as the last apply left it
    return false;
  }
  // The old bytes of every change below appliedEnd_, as each change will find them.
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  for (const Change& c : changes_) {
    if (c.pos < appliedEnd_ && !c.knowsOld) ranges.emplace_back(c.pos, c.pos + static_cast<std::int64_t>(c.bytes.size()));
  }
  std::sort(ranges.begin(), ranges.end());
  std::vector<Piece> pieces;
  for (std::size_t i = 0; i < ranges.size();) {
    std::int64_t lo = ranges[i].first, hi = ranges[i].second;
    for (++i; i < ranges.size() && ranges[i].first <= hi + kReadGap &&
              std::max(hi, ranges[i].second) - lo <= kMaxPiece;
         ++i)
      hi = std::max(hi, ranges[i].second);
    Piece p;
    p.start = lo;
    p.bytes.resize(static_cast<std::size_t>(hi - lo));
    if (!inner_->readAt(lo, p.bytes.data(), p.bytes.size())) {
      if (!tail_.empty()) (void)inner_->truncate(appliedEnd_);
      return false;
    }
    pieces.push_back(std::move(p));
  }
  // Played in order over the pieces read, so each change finds the bytes the ones before it left.
  for (Change& c : changes_) {
    if (c.pos >= appliedEnd_) continue;
    const std::int64_t end = c.pos + static_cast<std::int64_t>(c.bytes.size());
    if (!c.knowsOld) {
      const std::uint8_t* at = pieceAt(pieces, c.pos);
      c.old.assign(at, at + c.bytes.size());
      c.knowsOld = true;
    }
    auto it = std::upper_bound(pieces.begin(), pieces.end(), c.pos,
                               [](std::int64_t p, const Piece& piece) { return p < piece.start; });
    if (it != pieces.begin()) --it;
    for (; it != pieces.end() && it->start < end; ++it) {
      const std::int64_t lo = std::max(c.pos, it->start);
      const std::int64_t hi = std::min(end, it->start + static_cast<std::int64_t>(it->bytes.size()));
      if (lo < hi) std::memcpy(it->bytes.data() + (lo - it->start), c.bytes.data() + (lo - c.pos), static_cast<std::size_t>(hi - lo));
    }
  }
  for (std::size_t i = 0; i < changes_.size(); ++i) {
    const Change& c = changes_[i];
    if (inner_->writeAt(c.pos, c.bytes.data(), c.bytes.size())) continue;
    // Put back what was changed, newest first (the failed change too: it may be half written),
    // then drop the appended bytes. If that fails as well, the order above still holds.
    for (std::size_t j = i + 1; j-- > 0;) {
      if (changes_[j].pos < appliedEnd_) (void)inner_->writeAt(changes_[j].pos, changes_[j].old.data(), changes_[j].old.size());
    }
    if (!tail_.empty()) (void)inner_->truncate(appliedEnd_);
    return false;
  }
  return true;
}

void WriteBehindFile::dropPending() {
  tail_.clear();  // keeps its capacity for the next batch
  changes_.clear();
  changedBytes_ = 0;
  newest_.clear();
}

bool WriteBehindFile::markFailed() {
  failed_ = true;
  dropPending();
  return false;
}

}  // namespace talvex::store
