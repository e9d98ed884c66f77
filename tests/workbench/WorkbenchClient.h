#pragma once
// A plain HTTP and WebSocket client over loopback for the workbench's tests:
// requests written byte for byte, so that a test controls every header.
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <optional>
#include <string>

namespace vok::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

struct HttpAnswer {
  int status = 0;
  std::string body;
  http::response<http::string_body> response;
};

// Sends `raw` (a whole request) to 127.0.0.1:port and reads one response.
inline HttpAnswer SendRaw(unsigned short port, const std::string& raw, const std::string& address = "127.0.0.1") {
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.expires_after(std::chrono::seconds(10));
  stream.connect(tcp::endpoint(asio::ip::make_address(address), port));
  asio::write(stream, asio::buffer(raw));
  beast::flat_buffer buffer;
  HttpAnswer a;
  http::response_parser<http::string_body> parser;
  parser.body_limit(16 * 1024 * 1024);
  beast::error_code ec;
  http::read(stream, buffer, parser, ec);
  if (ec) return a;
  a.response = parser.release();
  a.status = static_cast<int>(a.response.result_int());
  a.body = a.response.body();
  return a;
}

inline std::string Get(const std::string& target, const std::string& host, const std::string& extra = {}) {
  return "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n" + extra + "Connection: close\r\n\r\n";
}

// A plain TCP connection to 127.0.0.1:port that writes what a test gives it.
class Connection {
 public:
  explicit Connection(unsigned short port) : stream_(io_) {
    stream_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  }
  void Write(const std::string& raw) { asio::write(stream_, asio::buffer(raw)); }
  // The status of the next response (0 when the connection ended first).
  int Answer() {
    stream_.expires_after(std::chrono::seconds(20));
    http::response<http::string_body> res;
    beast::error_code ec;
    http::read(stream_, buffer_, res, ec);
    return ec ? 0 : static_cast<int>(res.result_int());
  }
  // Whether the server ended the connection without answering (read up to 20 s).
  bool EndedByServer() {
    stream_.expires_after(std::chrono::seconds(20));
    char byte;
    beast::error_code ec;
    stream_.read_some(asio::buffer(&byte, 1), ec);
    return ec == asio::error::eof || ec == asio::error::connection_reset;
  }

 private:
  asio::io_context io_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
};

// A WebSocket client; `origin` empty: no Origin header.
class Socket {
 public:
  Socket() : ws_(io_) {}
  // The handshake's HTTP status: 101 when upgraded.
  int Open(unsigned short port, const std::string& target, const std::string& host, const std::string& origin) {
    beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(10));
    beast::get_lowest_layer(ws_).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    ws_.set_option(websocket::stream_base::decorator([origin](websocket::request_type& r) {
      if (!origin.empty()) r.set(http::field::origin, origin);
    }));
    websocket::response_type res;
    beast::error_code ec;
    ws_.handshake(res, host, target, ec);
    beast::get_lowest_layer(ws_).expires_never();
    handshake_ = res;
    return static_cast<int>(res.result_int());
  }
  const websocket::response_type& Handshake() const { return handshake_; }
  void Send(const std::string& text, bool binary = false) {
    ws_.binary(binary);
    ws_.write(asio::buffer(text));
  }
  // The next message; nothing when the socket closed (CloseCode() then tells why).
  std::optional<std::string> Read() {
    beast::flat_buffer b;
    beast::error_code ec;
    beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(20));
    ws_.read(b, ec);
    if (ec) return std::nullopt;
    return beast::buffers_to_string(b.data());
  }
  bool LastWasBinary() const { return ws_.got_binary(); }
  int CloseCode() const { return static_cast<int>(ws_.reason().code); }
  std::string CloseReason() const { return std::string(ws_.reason().reason.c_str()); }
  void Close() {
    beast::error_code ec;
    ws_.close(websocket::close_code::normal, ec);
  }

 private:
  asio::io_context io_;
  websocket::stream<beast::tcp_stream> ws_;
  websocket::response_type handshake_;
};

}  // namespace vok::test
