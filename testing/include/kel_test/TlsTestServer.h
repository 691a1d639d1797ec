// Test programs only: a TLS server on an ephemeral loopback port with a certificate
// and key made by the openssl command line for the test, answering every request
// with one fixed page. Serves on a thread of its own until destroyed.
#pragma once

#include <kel_test/RunCommand.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

namespace kel_test {

class TlsTestServer {
 public:
  // folder receives "cert.pem" and "key.pem": a self-signed certificate for name.
  TlsTestServer(const std::filesystem::path& folder, const std::string& name) {
    // A client that hangs up after the handshake must not end the test program.
    ::signal(SIGPIPE, SIG_IGN);
    cert_ = folder / "cert.pem";
    key_ = folder / "key.pem";
    made_ = RunCommand("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=" + name +
                       "/O=Kel Test' -keyout '" + key_.string() + "' -out '" + cert_.string() +
                       "' 2>&1")
                .exitCode == 0;
    context_ = SSL_CTX_new(TLS_server_method());
    if (!made_ || !context_ ||
        SSL_CTX_use_certificate_file(context_, cert_.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(context_, key_.c_str(), SSL_FILETYPE_PEM) != 1)
      return;
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listen_, 16) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TlsTestServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) ::close(listen_);
    if (context_) SSL_CTX_free(context_);
  }
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  bool Ready() const { return port_ != 0; }
  std::string Url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }
  const std::filesystem::path& CertificateFile() const { return cert_; }
  int Connections() const { return connections_; }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++connections_;
      timeval wait{5, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
      SSL* ssl = SSL_new(context_);
      SSL_set_fd(ssl, fd);
      if (SSL_accept(ssl) == 1) {
        char buffer[4096];
        SSL_read(ssl, buffer, sizeof(buffer));
        const std::string body = "<p>secure</p>";
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
        SSL_shutdown(ssl);
      }
      SSL_free(ssl);
      ERR_clear_error();
      ::close(fd);
    }
  }

  std::filesystem::path cert_, key_;
  bool made_ = false;
  SSL_CTX* context_ = nullptr;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

}  // namespace kel_test
