#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "tests/platform/os/child_process.h"

// Another program that opens a file and holds a lock on it (Lock takes it on the descriptor,
// answering whether it got it) until Finish.
class TLockHolder {
 public:
  TLockHolder(const std::string& FileName, const std::function<bool(int Fd)>& Lock)
      : FChild([&](const TChildProcess::TChannel& Channel) {
          const int fd = ::open(FileName.c_str(), O_RDWR);
          if (fd < 0 || !Lock(fd)) return 1;
          Channel.Signal();
          Channel.WaitForParent();
          return 0;
        }) {
    FLocked = FChild.WaitForSignal() == 'r';
  }
  bool Locked() const { return FLocked; }
  int Finish() { return FChild.Finish(); }

 private:
  TChildProcess FChild;
  bool FLocked = false;
};
