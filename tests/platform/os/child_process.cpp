/*
 * Forks a child that shares two one-way pipes with its parent: a byte from the child says it is
 * ready, and end of file on the other pipe lets it go on. Each side closes the ends it does not
 * use, because a pipe reports end of file only once its last write end is closed. A test
 * constructs the object, calls WaitForSignal, probes, then calls Finish, which releases the child
 * before waiting for it.
 */
#include "tests/platform/os/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

void TChildProcess::TChannel::Signal(char value) const {
  [[maybe_unused]] const auto n = ::write(FToParent, &value, 1);
}

void TChildProcess::TChannel::WaitForParent() const {
  char value = 0;
  [[maybe_unused]] const auto n = ::read(FFromParent, &value, 1);
}

TChildProcess::TChildProcess(const std::function<int(const TChannel&)>& body) {
  int toParent[2], fromParent[2];
  if (::pipe(toParent) != 0) throw std::runtime_error("pipe failed");
  if (::pipe(fromParent) != 0) throw std::runtime_error("pipe failed");
  FPid = ::fork();
  if (FPid < 0) throw std::runtime_error("fork failed");
  if (FPid == 0) {
    ::close(toParent[0]);
    ::close(fromParent[1]);
    int result = 99;
    try {
      result = body(TChannel{toParent[1], fromParent[0]});
    } catch (...) {
      // The exception stops here as exit code 98; unwinding further would run the parent's test
      // code a second time in the child.
      result = 98;
    }
    ::_exit(result);
  }
  ::close(toParent[1]);
  ::close(fromParent[0]);
  FFromChild = toParent[0];
  FToChild = fromParent[1];
}

TChildProcess::~TChildProcess() {
  if (FPid > 0) Finish();
}

char TChildProcess::WaitForSignal() {
  char value = 0;
  if (::read(FFromChild, &value, 1) != 1) return 0;
  return value;
}

void TChildProcess::Release() {
  if (FToChild >= 0) {
    ::close(FToChild);  // end of file wakes the child as well as a byte would
    FToChild = -1;
  }
}

int TChildProcess::Finish() {
  Release();
  int status = 0;
  const pid_t pid = FPid;
  // Cleared before the wait, so the destructor does not finish the same child again.
  FPid = -1;
  if (FFromChild >= 0) ::close(FFromChild);
  FFromChild = -1;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
