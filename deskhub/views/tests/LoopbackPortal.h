// A portal for the page-request tests: a loopback HTTP server on its own thread that
// answers every GET with a small HTML page. Test programs only.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace kel_test {

class LoopbackPortal {
 public:
  // Listens on 127.0.0.1 at a port the system picks; Port() is 0 when that failed.
  LoopbackPortal();
  // Stops the thread and closes the socket.
  ~LoopbackPortal();
  LoopbackPortal(const LoopbackPortal&) = delete;
  LoopbackPortal& operator=(const LoopbackPortal&) = delete;

  int Port() const { return m_port; }
  // "http://127.0.0.1:PORT" + path (path starts with '/').
  std::string Url(const std::string& path) const;

 private:
  void Serve();

  int m_socket = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace kel_test
