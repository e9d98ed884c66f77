#pragma once
// The workbench's network side: an HTTP and WebSocket server on one network
// thread. It serves a fixed set of in-memory resources and hands the page's
// WebSocket messages to the main thread through a queue; it never touches the
// model. The main thread takes events with Next() and answers with Send*(),
// which only queue buffers for the network thread.
//
// Every request passes these checks, in this order:
//   1. One Host header, else 400; it names this server ("<address>:<port>",
//      an IPv6 address in brackets, or "localhost:<port>" when the address is
//      a loopback one), else 421. On a wildcard listening address (0.0.0.0,
//      ::) the address is the one the connection arrived on.
//   2. The target's query has token=<token>, compared in constant time; else 403.
//   3. A body is at most kMaxBody bytes; else 413.
//   4. A POST and the WebSocket handshake carry "Origin: http://<Host>"; a GET
//      that carries an Origin must match it too; else 403.
// Then: at most kMaxSockets WebSocket connections at once (beyond: 503); a
// WebSocket message of more than kMaxMessage bytes closes the socket with
// 1009; beyond kMaxRate messages in a second on one connection a message is
// answered {"error":"rate"} and not queued; a page whose frames waiting to be
// sent pass kMaxQueueBytes or kMaxQueueFrames is closed with 1008 and the
// frames are dropped. Every response carries Referrer-Policy: no-referrer and
// Cache-Control: no-store.
//
// Connections: one that has not yet shown the token is pending; at most
// kMaxPendingConnections are (a new one closes the oldest), each closed when
// it sends no whole request header within the pending timeout. The token
// moves a connection to the kMaxHttpConnections budget, which therefore
// cannot be filled without it.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace vok::workbench {

inline constexpr std::size_t kMaxBody = 64 * 1024;
inline constexpr std::size_t kMaxMessage = 64 * 1024;
inline constexpr int kMaxSockets = 4;
inline constexpr int kMaxRate = 50;
// Plain HTTP connections that showed the token, open at once beyond the
// WebSocket ones; a request with the token beyond them is answered 503.
inline constexpr int kMaxHttpConnections = 16;
// Connections that have not yet shown the token; a new one beyond them closes the oldest.
inline constexpr int kMaxPendingConnections = 8;
// How long a pending connection has for its first whole request header.
inline constexpr std::chrono::milliseconds kPendingTimeout{5000};
// Per WebSocket connection: what may wait behind the frame being sent.
inline constexpr std::size_t kMaxQueueBytes = std::size_t{64} << 20;
inline constexpr std::size_t kMaxQueueFrames = 4096;
// How long a page that fell behind has to take the frame in flight and the close frame.
inline constexpr std::chrono::milliseconds kCloseTimeout{10000};

// The limits a server applies; the defaults are the constants above (tests set them small).
struct ServerLimits {
  std::size_t queueBytes = kMaxQueueBytes;
  std::size_t queueFrames = kMaxQueueFrames;
  std::chrono::milliseconds pendingTimeout = kPendingTimeout;
  std::chrono::milliseconds closeTimeout = kCloseTimeout;
  // The clock of the message rate's window (a test's own clock moves it at will).
  std::chrono::steady_clock::time_point (*rateClock)() = &std::chrono::steady_clock::now;
};

// One resource the server answers a GET with.
struct Resource {
  std::string contentType;
  std::string_view body;  // outlives the server
};

struct ServerConfig {
  std::string listen = "127.0.0.1";  // an IPv4 or IPv6 address
  unsigned short port = 0;           // 0: a free port
  std::string token;                 // what every URL's token parameter must be
  std::map<std::string, Resource> resources;  // by path ("/", "/app.js")
  std::string socketPath = "/ws";             // the WebSocket's path
  ServerLimits limits;
  // Called on the network thread when SIGINT or SIGTERM comes while the main
  // thread is not waiting for an event (it runs an action): the Stop event
  // waits until that action ends.
  std::function<void(int signal)> stopDelayed;
  // Called on the network thread for a second SIGINT or SIGTERM (the first
  // queued the Stop event): ends the program at once. Empty: ignored.
  std::function<void(int signal)> forcedStop;
};

// What the network thread holds, read by Server::Stats.
struct ServerStats {
  int sockets = 0;             // WebSocket connections
  int httpConnections = 0;     // plain HTTP connections that showed the token
  int pendingConnections = 0;  // connections that have not
  std::size_t queuedBytes = 0; // frames of every WebSocket connection not yet sent
  int fellBehind = 0;          // WebSocket connections closed for their queue, since the start
};

// What the network thread hands to the main thread.
struct Event {
  enum class Kind { Opened, Message, Closed, Stop };
  Kind kind = Kind::Stop;
  std::uint64_t connection = 0;  // Opened, Message, Closed
  std::string text;              // Message: the page's text
};

// Helpers of the checks, pure (tested on their own).
// Whether `host` (a Host header) names this server listening on `listen`:
// an IPv4 address, a bracketed IPv6 one (compared as addresses, an IPv4
// one mapped into IPv6 equal to its IPv4 form), or "localhost" when the
// address is a loopback one; then ":<port>". On a wildcard `listen` the
// address is `arrivedOn`, the one the connection arrived on.
bool HostAllowed(std::string_view host, std::string_view listen, unsigned short port,
                 std::string_view arrivedOn = {});
// Whether `listen` is a wildcard address (0.0.0.0, ::).
bool IsWildcard(std::string_view listen);
// `a == b` in time that depends on their lengths only.
bool ConstantTimeEquals(std::string_view a, std::string_view b);
// The value of the parameter `name` in the query of `target` ("/x?a=1&token=..."),
// percent-decoding not applied; false when absent or given more than once.
bool QueryParameter(std::string_view target, std::string_view name, std::string& value);
// The path of `target`, without its query.
std::string_view TargetPath(std::string_view target);
// 32 hexadecimal digits from the system's random source; false when it cannot be read.
bool MakeToken(std::string& token);

class Server {
 public:
  explicit Server(ServerConfig config);
  // Stops the network thread if it still runs.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds, listens, installs the SIGINT and SIGTERM handling (each queues a
  // Stop event) and starts the network thread; false with the reason.
  bool Start(std::string& error);
  // The port listened on (after Start).
  unsigned short Port() const { return port_; }

  // The next event; blocks until there is one. After a Stop event, Stop events only.
  Event Next();
  // Whether an event is waiting.
  bool Pending();
  // The network thread's counts, once it has taken every Send* made before
  // the call (while the server runs).
  ServerStats Stats();

  // Queue a frame for one connection (a connection that has gone is skipped).
  void SendText(std::uint64_t connection, std::string text);
  void SendBinary(std::uint64_t connection, std::shared_ptr<const std::string> bytes);
  // Queue a frame for every open WebSocket connection.
  void BroadcastText(std::string text);

  // Closes every connection (WebSocket ones with a close frame), stops
  // listening and joins the network thread (at most about a second).
  void Stop();

  // Called from the network thread.
  void Push(Event event);
  // Whether the main thread waits in Next(); called from the network thread.
  bool MainWaiting();

  struct Impl;

 private:
  ServerConfig config_;
  unsigned short port_ = 0;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Event> events_;
  bool stopped_ = false;
  bool waiting_ = false;  // the main thread waits in Next()
  std::unique_ptr<Impl> impl_;
  std::thread thread_;
};

}  // namespace vok::workbench
