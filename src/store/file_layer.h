// The record store's file layer: every byte the store reads or writes goes through it.
//
// `PosixFileLayer` resolves DOS names through src/platform and uses pread/pwrite/fsync on the
// host file. `FaultyFileLayer` wraps another layer and fails the k-th read or write (counted
// over every file it opened), so tests can prove that each failure leaves a sound file. A file
// of any layer can be wrapped in a `WriteBehindFile` ("store/write_behind.h") for bulk writes.
//
// Contract of `StoreFile`:
// - readAt reads exactly n bytes at pos, or returns false (a short read is a failure; the
//   bytes of buf past what was read are unspecified).
// - writeAt writes exactly n bytes at pos, or returns false (a prefix may have been written).
// - size, truncate, sync return false when the system call fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace talvex::store {

class StoreFile {
 public:
  virtual ~StoreFile() = default;
  virtual bool readAt(std::int64_t pos, void* buf, std::size_t n) = 0;
  virtual bool writeAt(std::int64_t pos, const void* buf, std::size_t n) = 0;
  virtual bool size(std::int64_t& bytes) = 0;
  virtual bool truncate(std::int64_t bytes) = 0;
  virtual bool sync() = 0;
};

class FileLayer {
 public:
  virtual ~FileLayer() = default;
  // True when a file of that DOS name exists.
  virtual bool exists(const std::string& dosName) = 0;
  // Opens an existing file; nullptr when it cannot be opened.
  virtual std::unique_ptr<StoreFile> open(const std::string& dosName, bool writable) = 0;
  // Creates a new file (refusing to replace one); nullptr on failure.
  virtual std::unique_ptr<StoreFile> create(const std::string& dosName) = 0;
};

class PosixFileLayer : public FileLayer {
 public:
  bool exists(const std::string& dosName) override;
  std::unique_ptr<StoreFile> open(const std::string& dosName, bool writable) override;
  std::unique_ptr<StoreFile> create(const std::string& dosName) override;
};

// Opens a host path directly (no DOS name rules): for tools given a host file. nullptr when it
// cannot be opened or is not a regular file.
std::unique_ptr<StoreFile> openHostFile(const std::string& hostPath, bool writable);
// Creates a new host file (never one that exists, nor through a symbolic link); nullptr when
// that fails.
std::unique_ptr<StoreFile> createHostFile(const std::string& hostPath);

// A layer whose every name means one host file: lets tools run the store on a file they were
// given by host path. exists() is true when that file exists (or is a symbolic link); create()
// makes it with createHostFile when the layer was built with mayCreate, and fails otherwise.
class SingleHostFileLayer : public FileLayer {
 public:
  explicit SingleHostFileLayer(std::string hostPath, bool mayCreate = false)
      : path_(std::move(hostPath)), mayCreate_(mayCreate) {}
  bool exists(const std::string&) override;
  std::unique_ptr<StoreFile> open(const std::string&, bool writable) override {
    return openHostFile(path_, writable);
  }
  std::unique_ptr<StoreFile> create(const std::string&) override {
    return mayCreate_ ? createHostFile(path_) : nullptr;
  }

 private:
  std::string path_;
  bool mayCreate_;
};

// Fails the failAt-th read or write (1-based, reads and writes counted together) of any file
// it opened; 0 = never. A failing write writes the first half of its bytes, then fails, so
// short writes are exercised too. Truncate and sync never fail.
//
// crashAt(k) instead plays a crash before the k-th write (1-based, writes only): that write and
// every later write and truncate fail without touching the file, so the file stays as the
// first k - 1 writes left it.
class FaultyFileLayer : public FileLayer {
 public:
  explicit FaultyFileLayer(FileLayer& inner) : inner_(inner) {}
  void failAt(long k) { failAt_ = k; crashAt_ = 0; count_ = 0; writes_ = 0; injected_ = false; }
  void crashAt(long k) { failAt_ = 0; crashAt_ = k; count_ = 0; writes_ = 0; injected_ = false; }
  long operations() const { return count_; }
  bool injected() const { return injected_; }

  bool exists(const std::string& dosName) override { return inner_.exists(dosName); }
  std::unique_ptr<StoreFile> open(const std::string& dosName, bool writable) override;
  std::unique_ptr<StoreFile> create(const std::string& dosName) override;

  // Called by the files it made: true when this operation must fail.
  bool nextFails(bool write);
  // True once the played crash has happened (writes and truncates are dropped).
  bool crashed() const { return crashAt_ > 0 && writes_ >= crashAt_; }

 private:
  FileLayer& inner_;
  long failAt_ = 0;
  long crashAt_ = 0;
  long count_ = 0;
  long writes_ = 0;
  bool injected_ = false;
};

}  // namespace talvex::store
