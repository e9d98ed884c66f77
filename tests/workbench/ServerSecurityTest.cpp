// The server's rules at the protocol level: each check of a request in its
// order (Host, token, body size, Origin), the WebSocket limits (message size,
// rate, connections) and the headers every answer carries. The server runs
// in this process on its own thread; the requests are written byte for byte.
#include <gtest/gtest.h>

#include <atomic>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "VOKWbServer.h"
#include "WorkbenchClient.h"

namespace {

using vok::test::Get;
using vok::test::SendRaw;
using vok::workbench::Event;
using vok::workbench::Server;
using vok::workbench::ServerConfig;

const char kToken[] = "0123456789abcdef0123456789abcdef";
const char kPage[] = "<!doctype html><title>t</title>";

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServerConfig c;
    c.token = kToken;
    c.resources["/"] = {"text/html; charset=utf-8", kPage};
    Adjust(c);
    server_ = std::make_unique<Server>(c);
    std::string error;
    ASSERT_TRUE(server_->Start(error)) << error;
    port_ = server_->Port();
    host_ = "127.0.0.1:" + std::to_string(port_);
  }
  void TearDown() override { server_->Stop(); }
  // A fixture's own limits or address.
  virtual void Adjust(ServerConfig&) {}

  std::string Target(const std::string& path = "/") const { return path + "?token=" + kToken; }
  std::string Origin() const { return "Origin: http://" + host_ + "\r\n"; }
  // Events until one of `kind`; the others are dropped.
  Event Until(Event::Kind kind) {
    for (;;) {
      Event e = server_->Next();
      if (e.kind == kind || e.kind == Event::Kind::Stop) return e;
    }
  }

  std::unique_ptr<Server> server_;
  unsigned short port_ = 0;
  std::string host_;
};

struct RequestCase {
  const char* name;
  int status;
  // The request, from the host header and the target (with the right token).
  std::string (*make)(const std::string& host, const std::string& target, const std::string& origin);
};

const RequestCase kRequests[] = {
    {"the_page", 200, [](auto& h, auto& t, auto&) { return Get(t, h); }},
    {"localhost_names_loopback", 200,
     [](auto& h, auto& t, auto&) { return Get(t, "localhost" + h.substr(h.find(':'))); }},
    {"another_host_name_is_a_rebinding", 421,
     [](auto& h, auto& t, auto&) { return Get(t, "attacker.example" + h.substr(h.find(':'))); }},
    {"another_port", 421, [](auto&, auto& t, auto&) { return Get(t, "127.0.0.1:1"); }},
    {"no_host", 421, [](auto&, auto& t, auto&) { return "GET " + t + " HTTP/1.1\r\nConnection: close\r\n\r\n"; }},
    // HTTP/1.1: a request with two Host headers is a bad one, whichever comes first.
    {"two_hosts", 400, [](auto& h, auto& t, auto&) { return Get(t, h, "Host: " + h + "\r\n"); }},
    {"two_hosts_the_second_foreign", 400,
     [](auto& h, auto& t, auto&) { return Get(t, h, "Host: attacker.example" + h.substr(h.find(':')) + "\r\n"); }},
    {"localhost_prefix", 421,
     [](auto& h, auto& t, auto&) { return Get(t, "localhost.attacker.example" + h.substr(h.find(':'))); }},
    // Host comes first: a wrong host with a wrong token is a 421.
    {"wrong_host_before_token", 421, [](auto&, auto&, auto&) { return Get("/?token=x", "evil:1"); }},
    {"no_token", 403, [](auto& h, auto&, auto&) { return Get("/", h); }},
    {"wrong_token", 403,
     [](auto& h, auto&, auto&) { return Get("/?token=0123456789abcdef0123456789abcdee", h); }},
    {"token_prefix", 403, [](auto& h, auto&, auto&) { return Get("/?token=0123456789abcdef", h); }},
    {"token_twice", 403, [](auto& h, auto& t, auto&) { return Get(t + "&token=x", h); }},
    {"token_on_any_path", 403, [](auto& h, auto&, auto&) { return Get("/favicon.ico", h); }},
    // The size comes before the origin: a large body without an origin is a 413.
    {"large_body", 413,
     [](auto& h, auto& t, auto&) {
       return "POST " + t + " HTTP/1.1\r\nHost: " + h + "\r\nContent-Length: 65537\r\nConnection: close\r\n\r\n";
     }},
    {"large_chunked_body", 413,
     [](auto& h, auto& t, auto& o) {
       std::string chunk(40000, 'x');
       return "POST " + t + " HTTP/1.1\r\nHost: " + h + "\r\n" + o +
              "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n9c40\r\n" + chunk + "\r\n9c40\r\n" + chunk +
              "\r\n0\r\n\r\n";
     }},
    {"post_without_origin", 403,
     [](auto& h, auto& t, auto&) {
       return "POST " + t + " HTTP/1.1\r\nHost: " + h + "\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
     }},
    {"post_from_another_origin", 403,
     [](auto& h, auto& t, auto&) {
       return "POST " + t + " HTTP/1.1\r\nHost: " + h +
              "\r\nOrigin: http://evil.example\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
     }},
    // Past every check, a POST finds nothing to post to.
    {"post_from_the_page", 405,
     [](auto& h, auto& t, auto& o) {
       return "POST " + t + " HTTP/1.1\r\nHost: " + h + "\r\n" + o + "Content-Length: 2\r\nConnection: close\r\n\r\n{}";
     }},
    {"get_with_another_origin", 403,
     [](auto& h, auto& t, auto&) { return Get(t, h, "Origin: http://evil.example\r\n"); }},
    {"get_with_the_page_origin", 200, [](auto& h, auto& t, auto& o) { return Get(t, h, o); }},
    {"unknown_path", 404, [](auto& h, auto&, auto&) { return Get("/nothing?token=" + std::string(kToken), h); }},
};

class RequestRule : public ServerTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(RequestRule, AnswersWithItsStatus) {
  const RequestCase& c = GetParam();
  vok::test::HttpAnswer a = SendRaw(port_, c.make(host_, Target(), Origin()));
  EXPECT_EQ(a.status, c.status) << a.body;
  // Every answer, refusals included, keeps the referrer to itself.
  EXPECT_EQ(a.response["Referrer-Policy"], "no-referrer");
  EXPECT_EQ(a.response["Cache-Control"], "no-store");
  if (c.status == 200) EXPECT_EQ(a.body, kPage);
  else EXPECT_EQ(a.body.find(kPage), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Checks, RequestRule, ::testing::ValuesIn(kRequests),
                         [](const auto& info) { return std::string(info.param.name); });

// A WebSocket handshake written out; `origin` empty: none.
std::string Upgrade(const std::string& target, const std::string& host, const std::string& origin) {
  return "GET " + target + " HTTP/1.1\r\nHost: " + host +
         "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
         "Sec-WebSocket-Version: 13\r\n" + (origin.empty() ? "" : "Origin: " + origin + "\r\n") + "\r\n";
}

TEST_F(ServerTest, WebSocketHandshakeNeedsThePageOriginAndToken) {
  const std::string page = "http://" + host_;
  EXPECT_EQ(SendRaw(port_, Upgrade(Target("/ws"), host_, "")).status, 403);
  EXPECT_EQ(SendRaw(port_, Upgrade(Target("/ws"), host_, "http://evil.example")).status, 403);
  EXPECT_EQ(SendRaw(port_, Upgrade(Target("/ws"), host_, "null")).status, 403);
  EXPECT_EQ(SendRaw(port_, Upgrade("/ws?token=bad", host_, page)).status, 403);
  EXPECT_EQ(SendRaw(port_, Upgrade(Target("/ws"), "evil.example:" + std::to_string(port_), page)).status, 421);
  EXPECT_EQ(SendRaw(port_, Upgrade(Target("/other"), host_, page)).status, 404);
  vok::test::Socket s;
  ASSERT_EQ(s.Open(port_, Target("/ws"), host_, "http://" + host_), 101);
  EXPECT_EQ(s.Handshake()["Referrer-Policy"], "no-referrer");
  Event opened = Until(Event::Kind::Opened);
  s.Send(R"({"op":"hello"})");
  Event m = Until(Event::Kind::Message);
  EXPECT_EQ(m.connection, opened.connection);
  EXPECT_EQ(m.text, R"({"op":"hello"})");
  server_->SendText(m.connection, "answer");
  EXPECT_EQ(s.Read().value_or("(closed)"), "answer");
}

TEST_F(ServerTest, MessageOverTheLimitClosesWith1009) {
  vok::test::Socket s;
  ASSERT_EQ(s.Open(port_, Target("/ws"), host_, "http://" + host_), 101);
  s.Send(std::string(vok::workbench::kMaxMessage, 'x'));  // at the limit: accepted
  EXPECT_EQ(Until(Event::Kind::Message).text.size(), vok::workbench::kMaxMessage);
  s.Send(std::string(vok::workbench::kMaxMessage + 1, 'x'));
  EXPECT_FALSE(s.Read());
  EXPECT_EQ(s.CloseCode(), 1009);
  Until(Event::Kind::Closed);
}

// The rate's window runs on a clock of the test's own, which stands still
// unless the test moves it: no machine is too slow for a second.
std::atomic<std::int64_t> rateNowMs{0};
std::chrono::steady_clock::time_point RateNow() {
  return std::chrono::steady_clock::time_point(std::chrono::milliseconds(rateNowMs.load(std::memory_order_relaxed)));
}

class RateWindow : public ServerTest {
  void Adjust(ServerConfig& c) override {
    rateNowMs = 0;
    c.limits.rateClock = &RateNow;
  }
};

TEST_F(RateWindow, BeyondTheRateMessagesAreAnsweredAndNotQueued) {
  vok::test::Socket s;
  ASSERT_EQ(s.Open(port_, Target("/ws"), host_, "http://" + host_), 101);
  Until(Event::Kind::Opened);
  const int sent = vok::workbench::kMaxRate + 10;
  for (int i = 0; i < sent; ++i) s.Send(std::to_string(i));
  // Sixty frames within one instant: the last ten are over the rate.
  for (int i = 0; i < sent - vok::workbench::kMaxRate; ++i) EXPECT_EQ(s.Read().value_or(""), R"({"error":"rate"})");
  // The network thread reads in order: once the last refusal is here, every
  // message it admitted is in the queue.
  int queued = 0;
  while (server_->Pending()) queued += server_->Next().kind == Event::Kind::Message ? 1 : 0;
  EXPECT_EQ(queued, vok::workbench::kMaxRate);
}

// The rate's window slides, on a clock of the test's own: half the rate
// at 0 ms (A), the other half at 500 ms (B) and one more, over the rate;
// then at 1000 ms A's second is over while B's is not: half the rate and one
// more (C) leave exactly the last over the rate. A binary frame ends each
// batch: its refusal comes after the answers to every message before it.
TEST_F(RateWindow, Slides) {
  vok::test::Socket s;
  ASSERT_EQ(s.Open(port_, Target("/ws"), host_, "http://" + host_), 101);
  Until(Event::Kind::Opened);
  const int half = vok::workbench::kMaxRate / 2;
  // Sends `n` messages and a binary frame; answers how many were over the
  // rate, and checks the others reached the server.
  auto batch = [&](const std::string& text, int n) {
    for (int i = 0; i < n; ++i) s.Send(text);
    s.Send("\x01", true);
    int overTheRate = 0;
    for (std::optional<std::string> m; (m = s.Read()) && m->find("malformed") == std::string::npos;)
      overTheRate += *m == R"({"error":"rate"})" ? 1 : 0;
    for (int i = 0; i < n - overTheRate; ++i) EXPECT_EQ(Until(Event::Kind::Message).text, text);
    return overTheRate;
  };
  EXPECT_EQ(batch("a", half), 0);
  rateNowMs = 500;
  EXPECT_EQ(batch("b", vok::workbench::kMaxRate - half + 1), 1);
  rateNowMs = 1000;
  EXPECT_EQ(batch("c", half + 1), 1);
  rateNowMs = 1499;
  EXPECT_EQ(batch("d", 1), 1);
  rateNowMs = 1500;
  EXPECT_EQ(batch("e", 1), 0);
}

TEST_F(ServerTest, AFifthConnectionIsRefusedUntilOneCloses) {
  std::vector<std::unique_ptr<vok::test::Socket>> open;
  for (int i = 0; i < vok::workbench::kMaxSockets; ++i) {
    open.push_back(std::make_unique<vok::test::Socket>());
    ASSERT_EQ(open.back()->Open(port_, Target("/ws"), host_, "http://" + host_), 101) << i;
    Until(Event::Kind::Opened);
  }
  EXPECT_EQ(SendRaw(port_, Upgrade(Target("/ws"), host_, "http://" + host_)).status, 503);
  open.front()->Close();
  Until(Event::Kind::Closed);
  vok::test::Socket again;
  EXPECT_EQ(again.Open(port_, Target("/ws"), host_, "http://" + host_), 101);
}

TEST_F(ServerTest, BinaryMessagesAreRefusedAndTheSocketGoesOn) {
  vok::test::Socket s;
  ASSERT_EQ(s.Open(port_, Target("/ws"), host_, "http://" + host_), 101);
  s.Send("\x01\x02", true);
  // The documented error message, which the page tells by its type.
  const std::string answer = s.Read().value_or("");
  EXPECT_NE(answer.find("\"type\":\"error\""), std::string::npos) << answer;
  EXPECT_NE(answer.find("\"error\":\"malformed\""), std::string::npos) << answer;
  s.Send("text");
  EXPECT_EQ(Until(Event::Kind::Message).text, "text");
}

TEST(ServerChecks, HostNamesOnlyThisServer) {
  using vok::workbench::HostAllowed;
  EXPECT_TRUE(HostAllowed("127.0.0.1:80", "127.0.0.1", 80));
  EXPECT_TRUE(HostAllowed("localhost:80", "127.0.0.1", 80));
  EXPECT_FALSE(HostAllowed("LOCALHOST.:80", "127.0.0.1", 80));
  EXPECT_FALSE(HostAllowed("127.0.0.1", "127.0.0.1", 80));
  EXPECT_FALSE(HostAllowed("127.0.0.1:080", "127.0.0.1", 80));
  EXPECT_TRUE(HostAllowed("[::1]:80", "::1", 80));
  EXPECT_TRUE(HostAllowed("localhost:80", "::1", 80));
  EXPECT_FALSE(HostAllowed("::1:80", "::1", 80));
  // Another listening address is not loopback: localhost does not name it.
  EXPECT_TRUE(HostAllowed("192.0.2.7:80", "192.0.2.7", 80));
  EXPECT_FALSE(HostAllowed("localhost:80", "192.0.2.7", 80));
  EXPECT_FALSE(HostAllowed("localhostx:80", "127.0.0.1", 80));
  EXPECT_FALSE(HostAllowed("localhost:8080", "127.0.0.1", 80));
}

struct HostCase {
  const char* host;
  const char* listen;
  const char* arrivedOn;
  bool allowed;
};

// A wildcard address answers to the address the connection arrived on (an
// IP address is no DNS name, so no rebinding), localhost when that is a
// loopback one; an IPv4 address mapped into IPv6 is that IPv4 address; IPv6
// addresses compare as addresses, whatever their spelling.
const HostCase kHosts[] = {
    {"127.0.0.1:80", "0.0.0.0", "127.0.0.1", true},
    {"localhost:80", "0.0.0.0", "127.0.0.1", true},
    {"192.0.2.7:80", "0.0.0.0", "192.0.2.7", true},
    {"localhost:80", "0.0.0.0", "192.0.2.7", false},
    {"127.0.0.1:80", "0.0.0.0", "192.0.2.7", false},
    {"0.0.0.0:80", "0.0.0.0", "127.0.0.1", false},
    {"attacker.example:80", "0.0.0.0", "127.0.0.1", false},
    {"127.0.0.1:80", "0.0.0.0", "", false},
    {"127.0.0.1:80", "::", "::ffff:127.0.0.1", true},
    {"localhost:80", "::", "::ffff:127.0.0.1", true},
    {"[::1]:80", "::", "::1", true},
    {"[::]:80", "::", "::1", false},
    {"localhost:80", "::ffff:127.0.0.1", "", true},
    {"127.0.0.1:80", "::ffff:127.0.0.1", "", true},
    {"[::ffff:127.0.0.1]:80", "::ffff:127.0.0.1", "", true},
    {"[::ffff:7f00:1]:80", "::ffff:127.0.0.1", "", true},
    {"[0:0:0:0:0:0:0:1]:80", "::1", "", true},
    {"[::1%25lo]:80", "::1", "", false},
    {"[127.0.0.1]:80", "127.0.0.1", "", false},
};

TEST(ServerChecks, HostNamesTheAddressTheConnectionArrivedOn) {
  for (const HostCase& c : kHosts)
    EXPECT_EQ(vok::workbench::HostAllowed(c.host, c.listen, 80, c.arrivedOn), c.allowed)
        << c.host << " on " << c.listen << " arrived on '" << c.arrivedOn << "'";
  EXPECT_TRUE(vok::workbench::IsWildcard("0.0.0.0"));
  EXPECT_TRUE(vok::workbench::IsWildcard("::"));
  EXPECT_FALSE(vok::workbench::IsWildcard("127.0.0.1"));
}

TEST(ServerChecks, TokensAndQueries) {
  using vok::workbench::ConstantTimeEquals;
  using vok::workbench::QueryParameter;
  EXPECT_TRUE(ConstantTimeEquals("abc", "abc"));
  EXPECT_FALSE(ConstantTimeEquals("abc", "abd"));
  EXPECT_FALSE(ConstantTimeEquals("abc", "abcd"));
  EXPECT_FALSE(ConstantTimeEquals("", "a"));
  EXPECT_FALSE(ConstantTimeEquals(std::string("a\0", 2), "a"));
  std::string v;
  EXPECT_TRUE(QueryParameter("/x?a=1&token=t&b", "token", v));
  EXPECT_EQ(v, "t");
  EXPECT_FALSE(QueryParameter("/x?xtoken=t", "token", v));
  EXPECT_FALSE(QueryParameter("/x?token=a&token=a", "token", v));
  EXPECT_FALSE(QueryParameter("/x", "token", v));
  std::string a, b;
  ASSERT_TRUE(vok::workbench::MakeToken(a));
  ASSERT_TRUE(vok::workbench::MakeToken(b));
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

// --- Connections without the token ---------------------------------------------------

using vok::test::Connection;
using vok::workbench::kMaxHttpConnections;
using vok::workbench::kMaxPendingConnections;

class PendingTimeout : public ServerTest {
  void Adjust(ServerConfig& c) override { c.limits.pendingTimeout = std::chrono::milliseconds(50); }
};

TEST_F(PendingTimeout, AConnectionWithoutAWholeRequestHeaderIsClosed) {
  Connection silent(port_), slow(port_);
  slow.Write("GET " + Target() + " HTTP/1.1\r\nHost: " + host_ + "\r\n");  // the header never ends
  EXPECT_TRUE(silent.EndedByServer());
  EXPECT_TRUE(slow.EndedByServer());
}

// The pending timeout out of the way: only the budgets decide.
class Budgets : public ServerTest {
  void Adjust(ServerConfig& c) override { c.limits.pendingTimeout = std::chrono::minutes(10); }
};

TEST_F(Budgets, IdleConnectionsWithoutTheTokenDoNotLockPageLoadsOut) {
  std::vector<std::unique_ptr<Connection>> idle;
  for (int i = 0; i < kMaxHttpConnections + kMaxPendingConnections; ++i)
    idle.push_back(std::make_unique<Connection>(port_));
  // More page loads than either budget, one after another: a closed
  // connection is counted out.
  for (int i = 0; i < 2 * kMaxHttpConnections; ++i)
    ASSERT_EQ(SendRaw(port_, Get(Target(), host_)).status, 200) << "page load " << i;
  EXPECT_LE(server_->Stats().pendingConnections, kMaxPendingConnections);
  // The oldest idle connections made room.
  EXPECT_TRUE(idle.front()->EndedByServer());
}

TEST_F(Budgets, ConnectionsWithTheTokenHaveABudgetOfTheirOwn) {
  std::vector<std::unique_ptr<Connection>> kept;
  const std::string keepAlive = "GET " + Target() + " HTTP/1.1\r\nHost: " + host_ + "\r\n\r\n";
  for (int i = 0; i < kMaxHttpConnections; ++i) {
    kept.push_back(std::make_unique<Connection>(port_));
    kept.back()->Write(keepAlive);
    ASSERT_EQ(kept.back()->Answer(), 200) << i;
  }
  EXPECT_EQ(server_->Stats().httpConnections, kMaxHttpConnections);
  vok::test::HttpAnswer over = SendRaw(port_, Get(Target(), host_));
  EXPECT_EQ(over.status, 503);
  EXPECT_EQ(over.body, "at most " + std::to_string(kMaxHttpConnections) + " connections at once\n");
  // A request without the token is still answered.
  EXPECT_EQ(SendRaw(port_, Get("/", host_)).status, 403);
  // A kept connection goes on.
  kept.front()->Write(keepAlive);
  EXPECT_EQ(kept.front()->Answer(), 200);
}

// --- A page that falls behind ------------------------------------------------------------

struct QueueCase {
  const char* name;
  std::size_t bytes, frames;
};

class QueueBound : public ServerTest, public ::testing::WithParamInterface<QueueCase> {
  void Adjust(ServerConfig& c) override {
    c.limits.queueBytes = GetParam().bytes;
    c.limits.queueFrames = GetParam().frames;
    // Time enough for the test to read what was in flight.
    c.limits.closeTimeout = std::chrono::minutes(10);
  }
};

TEST_P(QueueBound, APageThatReadsNothingIsClosedWithAReasonAndItsFramesDropped) {
  vok::test::Socket s;
  ASSERT_EQ(s.Open(port_, Target("/ws"), host_, "http://" + host_), 101);
  const Event opened = Until(Event::Kind::Opened);
  // 64 MiB: far more than the system's socket buffers hold, so that frames wait.
  auto frame = std::make_shared<const std::string>(std::size_t{1} << 20, 'v');
  constexpr int kFrames = 64;
  for (int i = 0; i < kFrames; ++i) server_->SendBinary(opened.connection, frame);
  vok::workbench::ServerStats held = server_->Stats();
  EXPECT_EQ(held.fellBehind, 1);
  EXPECT_LE(held.queuedBytes, frame->size());  // the frame in flight, no more
  EXPECT_EQ(held.sockets, 1);                  // until the close handshake ends
  // Nothing queued after the close decision reaches the page.
  server_->SendText(opened.connection, "late");
  int got = 0;
  while (std::optional<std::string> m = s.Read()) {
    EXPECT_EQ(m->size(), frame->size());
    ++got;
  }
  EXPECT_LT(got, kFrames);
  EXPECT_EQ(s.CloseCode(), 1008);
  EXPECT_NE(s.CloseReason().find("the page fell behind"), std::string::npos) << s.CloseReason();
  EXPECT_EQ(Until(Event::Kind::Closed).connection, opened.connection);
  vok::workbench::ServerStats after = server_->Stats();
  EXPECT_EQ(after.queuedBytes, 0u);
  EXPECT_EQ(after.sockets, 0);
}

INSTANTIATE_TEST_SUITE_P(Limits, QueueBound,
                         ::testing::Values(QueueCase{"bytes", std::size_t{1} << 20, 4096},
                                           QueueCase{"frames", std::size_t{1} << 30, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

class SmallQueue : public ServerTest {
  void Adjust(ServerConfig& c) override { c.limits.queueBytes = 64 * 1024; }
};

TEST_F(SmallQueue, APageThatReadsGetsAFrameLargerThanTheBound) {
  // A frame larger than the byte bound goes when nothing waits before it.
  vok::test::Socket s;
  ASSERT_EQ(s.Open(port_, Target("/ws"), host_, "http://" + host_), 101);
  const Event opened = Until(Event::Kind::Opened);
  const std::string big(std::size_t{1} << 20, 'b');
  server_->SendText(opened.connection, big);
  std::optional<std::string> m = s.Read();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->size(), big.size());
  EXPECT_EQ(server_->Stats().fellBehind, 0);
}

// --- A wildcard address -----------------------------------------------------------------

class Wildcard : public ServerTest {
  void Adjust(ServerConfig& c) override { c.listen = "0.0.0.0"; }
};

TEST_F(Wildcard, AnswersToTheAddressItWasReachedOnAndToLocalhost) {
  const std::string port = ":" + std::to_string(port_);
  EXPECT_EQ(SendRaw(port_, Get(Target(), "127.0.0.1" + port)).status, 200);
  EXPECT_EQ(SendRaw(port_, Get(Target(), "localhost" + port)).status, 200);
  EXPECT_EQ(SendRaw(port_, Get(Target(), "0.0.0.0" + port)).status, 421);
  EXPECT_EQ(SendRaw(port_, Get(Target(), "attacker.example" + port)).status, 421);
  EXPECT_EQ(SendRaw(port_, Get(Target(), "127.0.0.2" + port)).status, 421);
}

}  // namespace
