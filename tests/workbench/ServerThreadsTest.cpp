// The server's threads: the network thread queues every page's messages and
// sends what the main thread queued, while the main thread alone takes the
// events and answers (as the model work does). Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "VOKWbServer.h"
#include "WorkbenchClient.h"

namespace {

using vok::workbench::Event;

TEST(ServerThreads, MainThreadAnswersEveryMessageOfSeveralPages) {
  vok::workbench::ServerConfig c;
  c.token = "t0";
  vok::workbench::Server server(c);
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  const unsigned short port = server.Port();
  const std::string host = "127.0.0.1:" + std::to_string(port);
  constexpr int kPages = vok::workbench::kMaxSockets, kMessages = 40;  // within the rate

  std::atomic<int> answered{0};
  std::vector<std::thread> pages;
  for (int p = 0; p < kPages; ++p)
    pages.emplace_back([&, p] {
      vok::test::Socket s;
      if (s.Open(port, "/ws?token=t0", host, "http://" + host) != 101) return;
      for (int i = 0; i < kMessages; ++i) s.Send(std::to_string(p) + ":" + std::to_string(i));
      int got = 0;
      while (got < kMessages) {
        std::optional<std::string> m = s.Read();
        if (!m) break;
        if (m->empty()) continue;  // a broadcast
        // Answers come back in the order of the messages.
        if (*m != "echo " + std::to_string(p) + ":" + std::to_string(got)) break;
        ++got;
      }
      answered += got;
      s.Close();
    });

  // The model's side: every event on this thread, every answer queued from it.
  std::map<std::uint64_t, int> messages;
  int closed = 0;
  while (closed < kPages) {
    Event e = server.Next();
    if (e.kind == Event::Kind::Message) {
      ++messages[e.connection];
      server.SendText(e.connection, "echo " + e.text);
      if (messages[e.connection] == kMessages / 2) server.BroadcastText("");  // to every page, no answer
    } else if (e.kind == Event::Kind::Closed) {
      ++closed;
    } else if (e.kind == Event::Kind::Stop) {
      break;
    }
  }
  for (std::thread& t : pages) t.join();
  server.Stop();
  EXPECT_EQ(messages.size(), static_cast<std::size_t>(kPages));
  for (const auto& [connection, n] : messages) EXPECT_EQ(n, kMessages);
  EXPECT_EQ(answered.load(), kPages * kMessages);
}

}  // namespace
