/*
 * Serves one fixed HTML page over loopback TCP, whatever the request asks for. The constructor
 * binds, listens and learns its port before it starts the thread, so Serve starts with a finished
 * socket. The destructor sets the stop flag, joins the thread and only then closes the socket that
 * thread polls. Clients are answered one after another, so a slow one holds up those behind it.
 */
#include "LoopbackPortal.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kel_test {
namespace {

const char kPage[] = "<html><body><p>portal</p></body></html>\n";

void Answer(int client) {
  // The request is read up to its blank line; its content does not matter.
  std::string request;
  char buffer[1024];
  // The blank line can be split across two reads, so the whole text is searched again each time.
  // At 65536 bytes without one, reading stops and the page is sent anyway.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    pollfd p{client, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) return;
    ssize_t n = recv(client, buffer, sizeof(buffer), 0);
    if (n <= 0) return;
    request.append(buffer, static_cast<size_t>(n));
  }
  const std::string body = kPage;
  const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  size_t sent = 0;
  while (sent < response.size()) {
    ssize_t n = send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

}  // namespace

LoopbackPortal::LoopbackPortal() {
  m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_socket < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  // The port is still zero here, which lets the system choose one; getsockname then writes the
  // chosen port back into address.
  if (bind(m_socket, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(m_socket, 16) != 0 ||
      getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(m_socket);
    m_socket = -1;
    return;
  }
  m_port = ntohs(address.sin_port);
  m_thread = std::thread([this] { Serve(); });
}

LoopbackPortal::~LoopbackPortal() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  if (m_socket >= 0) close(m_socket);
}

std::string LoopbackPortal::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void LoopbackPortal::Serve() {
  while (!m_stop) {
    pollfd p{m_socket, POLLIN, 0};
    // The short wait bounds how long an idle thread takes to notice m_stop.
    if (poll(&p, 1, 50) <= 0) continue;
    int client = accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    Answer(client);
    close(client);
  }
}

}  // namespace kel_test
