#pragma once

#include <functional>

// A forked child that runs a function and reports to the parent over two pipes, so a test
// can hold a file in another process while the parent probes it.
class TChildProcess {
 public:
  // The child's side: Signal() tells the parent it is ready, WaitForParent() blocks until
  // the parent calls Release().
  struct TChannel {
    int FToParent;
    int FFromParent;
    void Signal(char value = 'r') const;
    void WaitForParent() const;
  };

  // Forks; the child runs body and exits with its result (0 = success).
  explicit TChildProcess(const std::function<int(const TChannel&)>& body);
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // Waits for the child's signal; the value it sent, or 0 when it ended without one.
  char WaitForSignal();
  // Lets the child go on past WaitForParent().
  void Release();
  // Releases the child and waits for it to end; its exit code (-1 when it crashed).
  int Finish();

 private:
  int FPid = -1;
  int FFromChild = -1;
  int FToChild = -1;
};
