#include "VOKWbServer.h"

#include <malloc.h>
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
#include <csignal>
#include <cstring>
#include <future>
#include <limits>
#include <list>
#include <optional>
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

namespace {

// An IPv4 address mapped into IPv6 stands for the IPv4 one.
asio::ip::address Unmapped(const asio::ip::address& a) {
  if (a.is_v6() && a.to_v6().is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  return a;
}

}  // namespace

bool IsWildcard(std::string_view listen) {
  boost::system::error_code ec;
  asio::ip::address address = asio::ip::make_address(std::string(listen), ec);
  return !ec && address.is_unspecified();
}

bool HostAllowed(std::string_view host, std::string_view listen, unsigned short port, std::string_view arrivedOn) {
  boost::system::error_code ec;
  asio::ip::address address = asio::ip::make_address(std::string(listen), ec);
  if (ec) return false;
  if (address.is_unspecified()) {
    if (arrivedOn.empty()) return false;
    address = asio::ip::make_address(std::string(arrivedOn), ec);
    if (ec || address.is_unspecified()) return false;
  }
  address = Unmapped(address);
  // The port, exactly as the server writes it (no sign, no leading zero).
  const std::string suffix = ":" + std::to_string(port);
  if (!host.ends_with(suffix)) return false;
  std::string_view name = host.substr(0, host.size() - suffix.size());
  if (name == "localhost") return address.is_loopback();
  asio::ip::address named;
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
    // Without a zone: a scoped address names no server of ours.
    if (name.find('%') != std::string_view::npos) return false;
    asio::ip::address_v6 v6 = asio::ip::make_address_v6(std::string(name.substr(1, name.size() - 2)), ec);
    if (ec) return false;
    named = v6;
  } else {
    asio::ip::address_v4 v4 = asio::ip::make_address_v4(std::string(name), ec);
    if (ec) return false;
    named = v4;
  }
  return Unmapped(named) == address;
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

// What a request comes to: an answer of the server's own, a resource, or the
// WebSocket. Decided by the pure functions CheckHeader and Route below.
struct Verdict {
  enum class Kind { Refuse, ReadBody, Serve, Upgrade };
  Kind kind = Kind::Refuse;
  http::status status = http::status::ok;  // Refuse
  std::string text;                        // Refuse: the body
  bool keepAlive = false;                  // Refuse
  const Resource* resource = nullptr;      // Serve
};

// What the checks see of the server and the connection.
struct Scope {
  const ServerConfig& config;
  unsigned short port;
  std::string arrivedOn;   // the connection's local address
  bool socketsFull;        // no WebSocket connection may be added
  bool connectionsFull;    // no pending connection may be moved to the budget of those with the token
};

Verdict Refuse(http::status status, std::string text, bool keepAlive = false) {
  Verdict v;
  v.status = status;
  v.text = std::move(text);
  v.keepAlive = keepAlive;
  return v;
}

const std::string& BodyTooLarge() {
  static const std::string text = "the body is larger than " + std::to_string(kMaxBody) + " bytes\n";
  return text;
}

// The checks that need only the header: the Host, the token, the body's
// declared size (before a byte of it is read).
template <class Header>
Verdict CheckHeader(const Header& req, std::optional<std::uint64_t> contentLength, bool complete, const Scope& scope) {
  if (req.count(http::field::host) > 1) return Refuse(http::status::bad_request, "a request has one Host header\n");
  const std::string host(req[http::field::host]);
  if (!HostAllowed(host, scope.config.listen, scope.port, scope.arrivedOn))
    return Refuse(http::status::misdirected_request, "this server answers to its own address only\n");
  std::string token;
  if (!QueryParameter(req.target(), "token", token) || !ConstantTimeEquals(token, scope.config.token))
    return Refuse(http::status::forbidden, "a valid token is needed\n");
  if (contentLength && *contentLength > kMaxBody) return Refuse(http::status::payload_too_large, BodyTooLarge());
  if (scope.connectionsFull)
    return Refuse(http::status::service_unavailable,
                  "at most " + std::to_string(kMaxHttpConnections) + " connections at once\n");
  Verdict v;
  v.kind = complete ? Verdict::Kind::Serve : Verdict::Kind::ReadBody;
  return v;
}

// The whole request, its header checked: the origin, then what it asks for.
Verdict Route(const Request& req, const Scope& scope) {
  const std::string host(req[http::field::host]);
  const bool upgrade = websocket::is_upgrade(req);
  auto origin = req.find(http::field::origin);
  const bool hasOrigin = origin != req.end();
  const bool originMatches = hasOrigin && origin->value() == "http://" + host;
  if ((upgrade || req.method() == http::verb::post || hasOrigin) && !originMatches)
    return Refuse(http::status::forbidden, "the request's origin is not this page's\n");
  const std::string path(TargetPath(req.target()));
  if (upgrade) {
    if (path != scope.config.socketPath) return Refuse(http::status::not_found, "no such socket\n");
    if (scope.socketsFull)
      return Refuse(http::status::service_unavailable,
                    "at most " + std::to_string(kMaxSockets) + " WebSocket connections at once\n");
    Verdict v;
    v.kind = Verdict::Kind::Upgrade;
    return v;
  }
  if (req.method() != http::verb::get && req.method() != http::verb::head)
    return Refuse(http::status::method_not_allowed, "only GET is served\n", req.keep_alive());
  auto it = scope.config.resources.find(path);
  if (it == scope.config.resources.end()) return Refuse(http::status::not_found, "not found\n", req.keep_alive());
  Verdict v;
  v.kind = Verdict::Kind::Serve;
  v.resource = &it->second;
  return v;
}

}  // namespace

struct Server::Impl {
  Server* owner;
  const ServerConfig& config;
  // Before the context: the connections that its pending handlers still hold
  // count themselves out here while it is destroyed.
  unsigned short port = 0;
  std::uint64_t lastId = 0;
  int httpConnections = 0;
  std::list<HttpConnection*> pending;  // oldest first
  std::size_t queuedBytes = 0;
  int fellBehind = 0;
  int signalsSeen = 0;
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
  void WaitForSignal();
  void SocketGone(std::uint64_t id, bool fellBehind);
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
// queue and writes what the main thread queued, one frame at a time. What
// waits behind the frame being written is bounded: past the bound the page
// has fallen behind, its waiting frames are dropped and it is closed.
class Socket : public std::enable_shared_from_this<Socket> {
 public:
  Socket(Server::Impl& server, std::uint64_t id, tcp::socket socket)
      : server_(server), id_(id), ws_(std::move(socket)), closeTimer_(server.io) {}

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
    const ServerLimits& limits = server_.config.limits;
    // The frame being written is not waiting; a frame alone is never too large.
    const std::size_t waiting = queue_.size() - (writing_ ? 1 : 0);
    const std::size_t size = frame.data->size();
    if (waiting > 0 && (waiting + 1 > limits.queueFrames || waitingBytes_ + size > limits.queueBytes)) {
      ++server_.fellBehind;
      fellBehind_ = true;
      Close(websocket::close_code::policy_error, "the page fell behind: more than " +
                                                     std::to_string(limits.queueBytes) + " bytes or " +
                                                     std::to_string(limits.queueFrames) + " frames waiting");
      // Its memory goes back to the system, not only to this thread's heap.
      ::malloc_trim(0);
      return;
    }
    queue_.push_back(std::move(frame));
    Count(size, true);
    if (open_ && queue_.size() == 1) Write();
  }

  // Sends the close frame after the frame in flight, dropping what waits;
  // the TCP connection ends when the page answers it, or after the close
  // timeout (a page that reads nothing cannot hold it).
  void Close(websocket::close_code code = websocket::close_code::going_away, std::string reason = {}) {
    if (closing_) return;
    closing_ = true;
    DropWaiting();
    closeTimer_.expires_after(server_.config.limits.closeTimeout);
    closeTimer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->Abort();
    });
    if (!open_) return Abort();
    ws_.async_close(websocket::close_reason(code, reason), [self = shared_from_this()](beast::error_code) {
      self->Abort();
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
        self->Reply(R"({"type":"error","error":"malformed","message":"binary messages are not accepted"})");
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
    const auto now = server_.config.limits.rateClock();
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
    // No longer waiting: in flight.
    waitingBytes_ -= f.data->size();
    ws_.binary(f.binary);
    ws_.async_write(asio::buffer(*f.data), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->writing_ = false;
      if (!self->queue_.empty()) {
        self->server_.queuedBytes -= self->queue_.front().data->size();
        self->queue_.pop_front();
      }
      if (ec) return self->Gone();
      self->Write();
    });
  }

  void Count(std::size_t size, bool waiting) {
    server_.queuedBytes += size;
    if (waiting) waitingBytes_ += size;
  }

  // Every frame but the one in flight.
  void DropWaiting() {
    while (queue_.size() > (writing_ ? 1u : 0u)) {
      server_.queuedBytes -= queue_.back().data->size();
      queue_.pop_back();
    }
    waitingBytes_ = 0;
  }

  void Abort() {
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
    if (!open_) Gone();
  }

  void Gone() {
    if (gone_) return;
    gone_ = true;
    closing_ = true;
    closeTimer_.cancel();
    DropWaiting();
    if (open_) server_.owner->Push({Event::Kind::Closed, id_, {}});
    server_.SocketGone(id_, fellBehind_);
  }

  Server::Impl& server_;
  std::uint64_t id_;
  websocket::stream<beast::tcp_stream> ws_;
  asio::steady_timer closeTimer_;
  Request request_;
  beast::flat_buffer buffer_;
  std::deque<Frame> queue_;
  std::size_t waitingBytes_ = 0;  // of the frames in queue_ not in flight
  std::deque<std::chrono::steady_clock::time_point> recent_;
  bool open_ = false, writing_ = false, closing_ = false, gone_ = false, fellBehind_ = false;
};

// One HTTP connection: requests read and answered in turn; a WebSocket
// handshake that passes the checks hands the socket over. Pending until a
// request shows the token, then counted in the server's budget.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
 public:
  HttpConnection(Server::Impl& server, tcp::socket socket) : server_(server), stream_(std::move(socket)) {
    beast::error_code ec;
    tcp::endpoint local = stream_.socket().local_endpoint(ec);
    if (!ec) arrivedOn_ = local.address().to_string();
    server_.pending.push_back(this);
    place_ = std::prev(server_.pending.end());
  }
  ~HttpConnection() {
    if (authenticated_) --server_.httpConnections;
    else LeavePending();
  }

  void Start() { ReadHeader(); }

  // Closed to make room for a newer pending connection.
  void Evict() {
    LeavePending();
    Close();
  }

 private:
  void LeavePending() {
    if (!inPending_) return;
    inPending_ = false;
    server_.pending.erase(place_);
  }

  Scope MakeScope() const {
    return Scope{server_.config, server_.port, arrivedOn_,
                 server_.sockets.size() >= static_cast<std::size_t>(kMaxSockets) || server_.stopping,
                 !authenticated_ && server_.httpConnections >= kMaxHttpConnections};
  }

  void ReadHeader() {
    parser_.emplace();
    // The body's limit is checked after the Host and the token. (No limit
    // at all, boost::none, makes Beast 1.74 refuse every body.)
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    parser_->header_limit(16 * 1024);
    if (authenticated_) stream_.expires_after(std::chrono::seconds(30));
    else stream_.expires_after(server_.config.limits.pendingTimeout);
    http::async_read_header(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec == http::error::header_limit) return self->Answer(Refuse(http::status::request_header_fields_too_large, ""));
      if (ec) return self->Close();
      self->Checked();
    });
  }

  void Checked() {
    const auto& req = parser_->get();
    std::optional<std::uint64_t> length;
    if (req.has_content_length() && parser_->content_length()) length = *parser_->content_length();
    Verdict v = CheckHeader(req, length, parser_->is_done(), MakeScope());
    if (v.kind == Verdict::Kind::Refuse) return Answer(v);
    if (!authenticated_) {
      LeavePending();
      authenticated_ = true;
      ++server_.httpConnections;
    }
    if (v.kind == Verdict::Kind::Serve) return Routed();
    parser_->body_limit(kMaxBody);
    stream_.expires_after(std::chrono::seconds(30));
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec == http::error::body_limit) return self->Answer(Refuse(http::status::payload_too_large, BodyTooLarge()));
      if (ec) return self->Close();
      self->Routed();
    });
  }

  void Routed() {
    const auto& req = parser_->get();
    Verdict v = Route(req, MakeScope());
    if (v.kind == Verdict::Kind::Refuse) return Answer(v);
    if (v.kind == Verdict::Kind::Upgrade) {
      auto socket = std::make_shared<Socket>(server_, ++server_.lastId, stream_.release_socket());
      server_.sockets.emplace(server_.lastId, socket);
      socket->Accept(parser_->release());
      return;
    }
    const Resource& resource = *v.resource;
    auto res = std::make_shared<http::response<http::string_body>>(http::status::ok, req.version());
    CommonHeaders(*res);
    res->set(http::field::content_type, resource.contentType);
    if (resource.contentType.rfind("text/html", 0) == 0)
      res->set("Content-Security-Policy",
               "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src data: blob:; "
               "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
    if (req.method() == http::verb::get) res->body().assign(resource.body.data(), resource.body.size());
    res->content_length(resource.body.size());
    res->keep_alive(req.keep_alive());
    Write(res);
  }

  void Answer(const Verdict& v) {
    auto res = std::make_shared<http::response<http::string_body>>(v.status, 11);
    CommonHeaders(*res);
    res->set(http::field::content_type, "text/plain; charset=utf-8");
    res->body() = v.text;
    res->prepare_payload();
    res->keep_alive(v.keepAlive);
    Write(res);
  }

  void Write(std::shared_ptr<http::response<http::string_body>> res) {
    stream_.expires_after(std::chrono::seconds(30));
    http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
      if (ec || self->server_.stopping) return self->Close();
      if (!res->keep_alive()) return self->Linger();
      self->ReadHeader();
    });
  }

  void Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
  }

  // After an answer that ends the connection, with no read in flight: the
  // sending side shut, and what the client still sends (the rest of a
  // refused body) read and dropped until it closes its side, for at most a
  // second and 1 MiB. Closing with unread bytes makes the kernel reset the
  // connection, and a reset can throw the answer away before the client
  // has read it.
  void Linger() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    drained_ = 0;
    stream_.expires_after(std::chrono::seconds(1));
    Drain();
  }

  void Drain() {
    static constexpr std::size_t kMaxDrained = 1 << 20;
    if (!drain_) drain_ = std::make_unique<char[]>(kDrainChunk);
    stream_.async_read_some(asio::buffer(drain_.get(), kDrainChunk),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              self->drained_ += n;
                              if (ec || self->drained_ > kMaxDrained || self->server_.stopping) return self->Close();
                              self->Drain();
                            });
  }

  static constexpr std::size_t kDrainChunk = 16 * 1024;
  std::unique_ptr<char[]> drain_;
  std::size_t drained_ = 0;

  Server::Impl& server_;
  beast::tcp_stream stream_;
  std::string arrivedOn_;
  std::list<HttpConnection*>::iterator place_;
  bool inPending_ = true, authenticated_ = false;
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
    // A connection without the token takes the place of the oldest such:
    // idle connections cannot lock page loads out.
    if (pending.size() >= static_cast<std::size_t>(kMaxPendingConnections)) pending.front()->Evict();
    std::make_shared<HttpConnection>(*this, std::move(socket))->Start();
    Accept();
  });
}

void Server::Impl::WaitForSignal() {
  signals.async_wait([this](beast::error_code ec, int signal) {
    if (ec) return;
    if (++signalsSeen == 1) {
      const bool busy = !owner->MainWaiting();
      owner->Push({Event::Kind::Stop, 0, {}});
      if (busy && config.stopDelayed) config.stopDelayed(signal);
    } else if (config.forcedStop) {
      config.forcedStop(signal);
    }
    WaitForSignal();
  });
}

void Server::Impl::SocketGone(std::uint64_t id, bool fell) {
  sockets.erase(id);
  if (fell) ::malloc_trim(0);
  StopIfIdle();
}

void Server::Impl::Send(std::uint64_t id, Frame frame) {
  auto it = sockets.find(id);
  if (it != sockets.end()) it->second->Queue(std::move(frame));
}

void Server::Impl::Broadcast(Frame frame) {
  // A socket that falls behind here leaves the map only when it has gone.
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
  impl_->WaitForSignal();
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

bool Server::MainWaiting() {
  std::lock_guard lock(mutex_);
  return waiting_;
}

Event Server::Next() {
  std::unique_lock lock(mutex_);
  waiting_ = true;
  ready_.wait(lock, [this] { return !events_.empty() || stopped_; });
  waiting_ = false;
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

ServerStats Server::Stats() {
  if (!impl_ || !thread_.joinable()) return {};
  std::promise<ServerStats> answer;
  std::future<ServerStats> got = answer.get_future();
  asio::post(impl_->io, [impl = impl_.get(), &answer] {
    ServerStats s;
    s.sockets = static_cast<int>(impl->sockets.size());
    s.httpConnections = impl->httpConnections;
    s.pendingConnections = static_cast<int>(impl->pending.size());
    s.queuedBytes = impl->queuedBytes;
    s.fellBehind = impl->fellBehind;
    answer.set_value(s);
  });
  return got.get();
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
