#include "VOKWbServer.h"

#include <sys/random.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cerrno>
#include <chrono>
#include <limits>
#include <optional>
#include <csignal>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vok::workbench {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// --- The checks ------------------------------------------------------------------------

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
  // Every byte of the longer is looked at; the lengths alone decide the time.
  std::size_t n = a.size() > b.size() ? a.size() : b.size();
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff = static_cast<unsigned char>(diff | (x ^ y));
  }
  return diff == 0;
}

bool HostAllowed(std::string_view host, std::string_view listen, unsigned short port) {
  boost::system::error_code ec;
  asio::ip::address address = asio::ip::make_address(std::string(listen), ec);
  if (ec) return false;
  const std::string suffix = ":" + std::to_string(port);
  const std::string own = address.is_v6() ? "[" + address.to_string() + "]" + suffix : address.to_string() + suffix;
  if (host == own) return true;
  return address.is_loopback() && host == "localhost" + suffix;
}

std::string_view TargetPath(std::string_view target) { return target.substr(0, target.find('?')); }

bool QueryParameter(std::string_view target, std::string_view name, std::string& value) {
  std::size_t q = target.find('?');
  if (q == std::string_view::npos) return false;
  std::string_view query = target.substr(q + 1);
  query = query.substr(0, query.find('#'));
  bool found = false;
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    std::size_t eq = pair.find('=');
    if (pair.substr(0, eq) != name) continue;
    if (found) return false;
    found = true;
    value = eq == std::string_view::npos ? std::string() : std::string(pair.substr(eq + 1));
  }
  return found;
}

bool MakeToken(std::string& token) {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  token.clear();
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return true;
}

// --- The network side ----------------------------------------------------------------

namespace {

using Request = http::request<http::string_body>;

struct Frame {
  bool binary = false;
  std::shared_ptr<const std::string> data;
};

class Socket;
class HttpConnection;

}  // namespace

struct Server::Impl {
  Server* owner;
  const ServerConfig& config;
  // Before the context: the connections that its pending handlers still hold
  // count themselves out here while it is destroyed.
  unsigned short port = 0;
  std::uint64_t lastId = 0;
  int httpConnections = 0;
  bool stopping = false;
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  asio::signal_set signals{io};
  asio::steady_timer deadline{io};
  std::unordered_map<std::uint64_t, std::shared_ptr<Socket>> sockets;

  Impl(Server* s, const ServerConfig& c) : owner(s), config(c) {}
  // The sockets go with the handlers that hold them, while the context is destroyed.
  ~Impl() { sockets.clear(); }
  void Accept();
  void SocketGone(std::uint64_t id);
  void Send(std::uint64_t id, Frame frame);
  void Broadcast(Frame frame);
  void Shutdown();
  void StopIfIdle() {
    if (stopping && sockets.empty()) io.stop();
  }
};

namespace {

// The headers every response carries.
template <class Message>
void CommonHeaders(Message& m) {
  m.set("Referrer-Policy", "no-referrer");
  m.set(http::field::cache_control, "no-store");
  m.set("X-Content-Type-Options", "nosniff");
}

// One accepted WebSocket: reads the page's messages into the main thread's
// queue and writes what the main thread queued, one frame at a time.
class Socket : public std::enable_shared_from_this<Socket> {
 public:
  Socket(Server::Impl& server, std::uint64_t id, tcp::socket socket)
      : server_(server), id_(id), ws_(std::move(socket)) {}

  void Accept(Request request) {
    request_ = std::move(request);
    ws_.read_message_max(kMaxMessage);
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& r) { CommonHeaders(r); }));
    ws_.async_accept(request_, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return self->Gone();
      self->open_ = true;
      self->server_.owner->Push({Event::Kind::Opened, self->id_, {}});
      self->Read();
      self->Write();
    });
  }

  void Queue(Frame frame) {
    if (closing_) return;
    queue_.push_back(std::move(frame));
    if (open_ && queue_.size() == 1) Write();
  }

  void Close() {
    if (closing_) return;
    closing_ = true;
    queue_.clear();
    if (!open_ || writing_) {
      beast::error_code ignored;
      beast::get_lowest_layer(ws_).socket().close(ignored);
      return;
    }
    ws_.async_close(websocket::close_code::going_away, [self = shared_from_this()](beast::error_code) {
      beast::error_code ignored;
      beast::get_lowest_layer(self->ws_).socket().close(ignored);
    });
  }

 private:
  void Read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      // A message over the limit: Beast has sent the close frame (1009).
      if (ec) return self->Gone();
      std::string text = beast::buffers_to_string(self->buffer_.data());
      self->buffer_.consume(self->buffer_.size());
      if (!self->ws_.got_text()) {
        self->Reply(R"({"error":"malformed","message":"binary messages are not accepted"})");
      } else if (!self->Admit()) {
        self->Reply(R"({"error":"rate"})");
      } else {
        self->server_.owner->Push({Event::Kind::Message, self->id_, std::move(text)});
      }
      self->Read();
    });
  }

  // At most kMaxRate messages in any second.
  bool Admit() {
    auto now = std::chrono::steady_clock::now();
    while (!recent_.empty() && now - recent_.front() >= std::chrono::seconds(1)) recent_.pop_front();
    if (recent_.size() >= static_cast<std::size_t>(kMaxRate)) return false;
    recent_.push_back(now);
    return true;
  }

  void Reply(const char* text) { Queue({false, std::make_shared<const std::string>(text)}); }

  void Write() {
    if (writing_ || queue_.empty() || closing_) return;
    writing_ = true;
    const Frame& f = queue_.front();
    ws_.binary(f.binary);
    ws_.async_write(asio::buffer(*f.data), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->writing_ = false;
      if (ec) return self->Gone();
      if (!self->queue_.empty()) self->queue_.pop_front();
      if (self->closing_) return self->Close();
      self->Write();
    });
  }

  void Gone() {
    if (gone_) return;
    gone_ = true;
    closing_ = true;
    queue_.clear();
    if (open_) server_.owner->Push({Event::Kind::Closed, id_, {}});
    server_.SocketGone(id_);
  }

  Server::Impl& server_;
  std::uint64_t id_;
  websocket::stream<beast::tcp_stream> ws_;
  Request request_;
  beast::flat_buffer buffer_;
  std::deque<Frame> queue_;
  std::deque<std::chrono::steady_clock::time_point> recent_;
  bool open_ = false, writing_ = false, closing_ = false, gone_ = false;
};

// One HTTP connection: requests read and answered in turn; a WebSocket
// handshake that passes the checks hands the socket over.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
 public:
  HttpConnection(Server::Impl& server, tcp::socket socket) : server_(server), stream_(std::move(socket)) {}
  ~HttpConnection() { --server_.httpConnections; }

  void Start() { ReadHeader(); }

 private:
  void ReadHeader() {
    parser_.emplace();
    // The body's limit is checked after the Host and the token. (No limit
    // at all, boost::none, makes Beast 1.74 refuse every body.)
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    parser_->header_limit(16 * 1024);
    stream_.expires_after(std::chrono::seconds(30));
    http::async_read_header(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec == http::error::header_limit) return self->Answer(http::status::request_header_fields_too_large, "", false);
      if (ec) return self->Close();
      self->Checked();
    });
  }

  void Checked() {
    const auto& req = parser_->get();
    const std::string host(req[http::field::host]);
    if (!HostAllowed(host, server_.config.listen, server_.port))
      return Answer(http::status::misdirected_request, "this server answers to its own address only\n", false);
    std::string token;
    if (!QueryParameter(req.target(), "token", token) || !ConstantTimeEquals(token, server_.config.token))
      return Answer(http::status::forbidden, "a valid token is needed\n", false);
    if (req.has_content_length() && parser_->content_length() && *parser_->content_length() > kMaxBody)
      return Answer(http::status::payload_too_large, "the body is larger than 65536 bytes\n", false);
    if (parser_->is_done()) return Route();
    parser_->body_limit(kMaxBody);
    stream_.expires_after(std::chrono::seconds(30));
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec == http::error::body_limit)
        return self->Answer(http::status::payload_too_large, "the body is larger than 65536 bytes\n", false);
      if (ec) return self->Close();
      self->Route();
    });
  }

  void Route() {
    const auto& req = parser_->get();
    const std::string host(req[http::field::host]);
    const bool upgrade = websocket::is_upgrade(req);
    auto origin = req.find(http::field::origin);
    const bool hasOrigin = origin != req.end();
    const bool originMatches = hasOrigin && origin->value() == "http://" + host;
    if ((upgrade || req.method() == http::verb::post || hasOrigin) && !originMatches)
      return Answer(http::status::forbidden, "the request's origin is not this page's\n", false);
    const std::string path(TargetPath(req.target()));
    if (upgrade) {
      if (path != server_.config.socketPath) return Answer(http::status::not_found, "no such socket\n", false);
      if (server_.sockets.size() >= static_cast<std::size_t>(kMaxSockets) || server_.stopping)
        return Answer(http::status::service_unavailable, "at most 4 connections at once\n", false);
      auto socket = std::make_shared<Socket>(server_, ++server_.lastId, stream_.release_socket());
      server_.sockets.emplace(server_.lastId, socket);
      socket->Accept(parser_->release());
      return;
    }
    if (req.method() != http::verb::get && req.method() != http::verb::head)
      return Answer(http::status::method_not_allowed, "only GET is served\n", req.keep_alive());
    auto it = server_.config.resources.find(path);
    if (it == server_.config.resources.end()) return Answer(http::status::not_found, "not found\n", req.keep_alive());
    auto res = std::make_shared<http::response<http::string_body>>(http::status::ok, req.version());
    CommonHeaders(*res);
    res->set(http::field::content_type, it->second.contentType);
    if (it->second.contentType.rfind("text/html", 0) == 0)
      res->set("Content-Security-Policy",
               "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src data: blob:; "
               "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
    if (req.method() == http::verb::get) res->body().assign(it->second.body.data(), it->second.body.size());
    res->content_length(it->second.body.size());
    res->keep_alive(req.keep_alive());
    Write(res);
  }

  void Answer(http::status status, const char* text, bool keepAlive) {
    auto res = std::make_shared<http::response<http::string_body>>(status, 11);
    CommonHeaders(*res);
    res->set(http::field::content_type, "text/plain; charset=utf-8");
    res->body() = text;
    res->prepare_payload();
    res->keep_alive(keepAlive);
    Write(res);
  }

  void Write(std::shared_ptr<http::response<http::string_body>> res) {
    stream_.expires_after(std::chrono::seconds(30));
    http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
      if (ec || !res->keep_alive() || self->server_.stopping) return self->Close();
      self->ReadHeader();
    });
  }

  void Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
  }

  Server::Impl& server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

}  // namespace

void Server::Impl::Accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec) {
      if (ec == asio::error::operation_aborted || stopping) return;
      return Accept();
    }
    if (httpConnections >= kMaxHttpConnections) {
      beast::error_code ignored;
      socket.close(ignored);
    } else {
      ++httpConnections;
      std::make_shared<HttpConnection>(*this, std::move(socket))->Start();
    }
    Accept();
  });
}

void Server::Impl::SocketGone(std::uint64_t id) {
  sockets.erase(id);
  StopIfIdle();
}

void Server::Impl::Send(std::uint64_t id, Frame frame) {
  auto it = sockets.find(id);
  if (it != sockets.end()) it->second->Queue(std::move(frame));
}

void Server::Impl::Broadcast(Frame frame) {
  for (auto& [id, socket] : sockets) socket->Queue(frame);
}

void Server::Impl::Shutdown() {
  if (stopping) return;
  stopping = true;
  beast::error_code ignored;
  acceptor.close(ignored);
  signals.cancel(ignored);
  // A page that never answers the close frame does not hold the program.
  deadline.expires_after(std::chrono::seconds(1));
  deadline.async_wait([this](beast::error_code ec) {
    if (!ec) io.stop();
  });
  std::vector<std::shared_ptr<Socket>> all;
  for (auto& [id, socket] : sockets) all.push_back(socket);
  for (auto& socket : all) socket->Close();
  StopIfIdle();
}

Server::Server(ServerConfig config) : config_(std::move(config)) {}

Server::~Server() { Stop(); }

bool Server::Start(std::string& error) {
  impl_ = std::make_unique<Impl>(this, config_);
  beast::error_code ec;
  asio::ip::address address = asio::ip::make_address(config_.listen, ec);
  if (ec) {
    error = "'" + config_.listen + "' is not an IP address";
    return false;
  }
  tcp::endpoint endpoint(address, config_.port);
  impl_->acceptor.open(endpoint.protocol(), ec);
  if (!ec) impl_->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) impl_->acceptor.bind(endpoint, ec);
  if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    error = "cannot listen on " + config_.listen + " port " + std::to_string(config_.port) + ": " + ec.message();
    return false;
  }
  port_ = impl_->port = impl_->acceptor.local_endpoint().port();
  impl_->signals.add(SIGINT, ec);
  impl_->signals.add(SIGTERM, ec);
  impl_->signals.async_wait([this](beast::error_code e, int) {
    if (!e) Push({Event::Kind::Stop, 0, {}});
  });
  impl_->Accept();
  thread_ = std::thread([this] { impl_->io.run(); });
  return true;
}

void Server::Push(Event event) {
  {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  ready_.notify_one();
}

Event Server::Next() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [this] { return !events_.empty() || stopped_; });
  if (events_.empty()) return {};
  Event e = std::move(events_.front());
  events_.pop_front();
  if (e.kind == Event::Kind::Stop) stopped_ = true;
  return e;
}

bool Server::Pending() {
  std::lock_guard lock(mutex_);
  return !events_.empty();
}

void Server::SendText(std::uint64_t connection, std::string text) {
  if (!impl_) return;
  auto data = std::make_shared<const std::string>(std::move(text));
  asio::post(impl_->io, [impl = impl_.get(), connection, data] { impl->Send(connection, {false, data}); });
}

void Server::SendBinary(std::uint64_t connection, std::shared_ptr<const std::string> bytes) {
  if (!impl_) return;
  asio::post(impl_->io, [impl = impl_.get(), connection, bytes] { impl->Send(connection, {true, bytes}); });
}

void Server::BroadcastText(std::string text) {
  if (!impl_) return;
  auto data = std::make_shared<const std::string>(std::move(text));
  asio::post(impl_->io, [impl = impl_.get(), data] { impl->Broadcast({false, data}); });
}

void Server::Stop() {
  if (!impl_) return;
  if (thread_.joinable()) {
    asio::post(impl_->io, [impl = impl_.get()] { impl->Shutdown(); });
    thread_.join();
  }
  impl_.reset();
}

}  // namespace vok::workbench
