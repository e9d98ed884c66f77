// The server's rules at the protocol level: each check of a request in its
// order (Host, token, body size, Origin), the WebSocket limits (message size,
// rate, connections) and the headers every answer carries. The server runs
// in this process on its own thread; the requests are written byte for byte.
#include <gtest/gtest.h>

#include <string>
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
    server_ = std::make_unique<Server>(c);
    std::string error;
    ASSERT_TRUE(server_->Start(error)) << error;
    port_ = server_->Port();
    host_ = "127.0.0.1:" + std::to_string(port_);
  }
  void TearDown() override { server_->Stop(); }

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

TEST_F(ServerTest, BeyondTheRateMessagesAreAnsweredAndNotQueued) {
  vok::test::Socket s;
  ASSERT_EQ(s.Open(port_, Target("/ws"), host_, "http://" + host_), 101);
  Until(Event::Kind::Opened);
  const int sent = vok::workbench::kMaxRate + 10;
  for (int i = 0; i < sent; ++i) s.Send(std::to_string(i));
  // Sixty small frames go out well within a second: the last ten are over the rate.
  for (int i = 0; i < sent - vok::workbench::kMaxRate; ++i) EXPECT_EQ(s.Read().value_or(""), R"({"error":"rate"})");
  // The network thread reads in order: once the last refusal is here, every
  // message it admitted is in the queue.
  int queued = 0;
  while (server_->Pending()) queued += server_->Next().kind == Event::Kind::Message ? 1 : 0;
  EXPECT_EQ(queued, vok::workbench::kMaxRate);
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
  EXPECT_NE(s.Read().value_or("").find("\"error\":\"malformed\""), std::string::npos);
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

}  // namespace
