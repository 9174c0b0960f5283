#pragma once
// A POSIX record lock on a whole file, held by the test process itself as
// another request would hold it: requests started meanwhile queue behind it.

#include <fcntl.h>
#include <unistd.h>

#include <string>

class HeldLock {
 public:
  HeldLock(const std::string& path, short type) {
    // Not passed on to the requests the test starts: their descriptors are
    // their own.
    fd_ = open(path.c_str(), (type == F_RDLCK ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    struct flock fl{};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    ok_ = fd_ >= 0 && fcntl(fd_, F_SETLK, &fl) == 0;
  }
  ~HeldLock() { release(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  bool ok() const { return ok_; }
  void release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool ok_ = false;
};
