/*
 * Carries positioned reads and writes to host files through POSIX descriptors, and can make chosen
 * ones fail on purpose. The open and create functions turn a name or host path into a descriptor
 * and hand it to a PosixFile, which owns it from then on. The fault-injecting layer opens files
 * through an inner layer and wraps them; the wrappers ask that layer before a read or write goes
 * ahead, so its counters run across all its files.
 */
#include "store/file_layer.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_path.h"

namespace talvex::store {
namespace {

class PosixFile : public StoreFile {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  // pread may return fewer bytes than asked, so the loop moves pointer, position and count
  // together until n reaches 0. With n = 0 it succeeds without a system call.
  bool readAt(std::int64_t pos, void* buf, std::size_t n) override {
    auto* out = static_cast<unsigned char*>(buf);
    while (n > 0) {
      const ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(pos));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;  // error, or end of file before n bytes
      out += got;
      pos += got;
      n -= static_cast<std::size_t>(got);
    }
    return true;
  }

  bool writeAt(std::int64_t pos, const void* buf, std::size_t n) override {
    const auto* in = static_cast<const unsigned char*>(buf);
    while (n > 0) {
      const ssize_t put = ::pwrite(fd_, in, n, static_cast<off_t>(pos));
      if (put < 0 && errno == EINTR) continue;
      // A result of 0 counts as failure too; retrying it could loop forever without progress.
      if (put <= 0) return false;
      in += put;
      pos += put;
      n -= static_cast<std::size_t>(put);
    }
    return true;
  }

  bool size(std::int64_t& bytes) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return false;
    bytes = st.st_size;
    return true;
  }

  bool truncate(std::int64_t bytes) override {
    while (::ftruncate(fd_, static_cast<off_t>(bytes)) != 0) {
      if (errno != EINTR) return false;
    }
    return true;
  }

  bool sync() override {
    while (::fsync(fd_) != 0) {
      if (errno != EINTR) return false;
    }
    return true;
  }

 private:
  int fd_;
};

// Keeps a reference to the layer whose counters it uses, so that layer must outlive the file.
class FaultyFile : public StoreFile {
 public:
  FaultyFile(FaultyFileLayer& layer, std::unique_ptr<StoreFile> inner)
      : layer_(layer), inner_(std::move(inner)) {}

  bool readAt(std::int64_t pos, void* buf, std::size_t n) override {
    if (layer_.nextFails(false)) return false;
    return inner_->readAt(pos, buf, n);
  }
  bool writeAt(std::int64_t pos, const void* buf, std::size_t n) override {
    if (layer_.nextFails(true)) {
      // Must come after nextFails, which has counted this write: after crashAt(1) the first write
      // already finds crashed() true and leaves the file untouched.
      if (layer_.crashed()) return false;
      if (n / 2 > 0) (void)inner_->writeAt(pos, buf, n / 2);  // a short write
      return false;
    }
    return inner_->writeAt(pos, buf, n);
  }
  bool size(std::int64_t& bytes) override { return inner_->size(bytes); }
  bool truncate(std::int64_t bytes) override {
    if (layer_.crashed()) return false;
    return inner_->truncate(bytes);
  }
  bool sync() override { return inner_->sync(); }

 private:
  FaultyFileLayer& layer_;
  std::unique_ptr<StoreFile> inner_;
};

}  // namespace

bool PosixFileLayer::exists(const std::string& dosName) {
  std::string host;
  return platform::resolveExisting(dosName, host);
}

std::unique_ptr<StoreFile> PosixFileLayer::open(const std::string& dosName, bool writable) {
  std::string host;
  if (!platform::resolveExisting(dosName, host)) return nullptr;
  return openHostFile(host, writable);
}

bool SingleHostFileLayer::exists(const std::string&) {
  struct stat st;
  return ::lstat(path_.c_str(), &st) == 0;
}

std::unique_ptr<StoreFile> createHostFile(const std::string& host) {
  int fd;
  do {
    fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixFile>(fd);
}

std::unique_ptr<StoreFile> openHostFile(const std::string& host, bool writable) {
  int fd;
  do {
    fd = ::open(host.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  struct stat st;
  // Checks the open descriptor, not the path, so the answer is about the very file that will be
  // used. A directory can be opened read-only, hence the type test. No PosixFile owns fd yet, so a
  // refusal has to close it by hand.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixFile>(fd);
}

std::unique_ptr<StoreFile> PosixFileLayer::create(const std::string& dosName) {
  std::string host;
  if (!platform::resolveForCreate(dosName, host)) return nullptr;
  int fd;
  do {
    // O_EXCL makes the call fail if the name has come into being since it was resolved.
    fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixFile>(fd);
}

std::unique_ptr<StoreFile> FaultyFileLayer::open(const std::string& dosName, bool writable) {
  auto inner = inner_.open(dosName, writable);
  if (!inner) return nullptr;
  return std::make_unique<FaultyFile>(*this, std::move(inner));
}

std::unique_ptr<StoreFile> FaultyFileLayer::create(const std::string& dosName) {
  auto inner = inner_.create(dosName);
  if (!inner) return nullptr;
  return std::make_unique<FaultyFile>(*this, std::move(inner));
}

// Counts before testing, which makes both limits 1-based. After failAt(3) only the third operation
// fails, as count_ then moves past 3. After crashAt(2) the first write passes and every later one
// fails, because writes_ stays at 2 or more; reads still go through.
bool FaultyFileLayer::nextFails(bool write) {
  ++count_;
  if (write) ++writes_;
  if (failAt_ > 0 && count_ == failAt_) {
    injected_ = true;
    return true;
  }
  if (write && crashed()) {
    injected_ = true;
    return true;
  }
  return false;
}

}  // namespace talvex::store
