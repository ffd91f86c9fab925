// The server end to end on the loopback: real WebSocket clients on the test's thread, the
// server on its own. Waits end on the awaited event; their deadlines only end a hung test.
#include "api/api_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "common/test_files.h"

namespace dalmire::api {
namespace {

namespace fs = std::filesystem;
using test_files::ReadFile;
using test_files::TempFolder;

// Runs the test thread's events until `done`; false only when a hung test is given up.
bool WaitUntil(const std::function<bool()>& done) {
  // A minute, in milliseconds. It is far beyond any normal wait, so a slow machine does not fail
  // the tests.
  const QDeadlineTimer deadline(60000);
  QEventLoop loop;
  QTimer tick;
  // The condition is polled on a timer, every 5 ms, because the loop cannot know which event would
  // make it true. The captured locals outlive the handler, as it runs only inside exec() below.
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (done() || deadline.hasExpired()) loop.quit();
  });
  tick.start(5);
  // A condition that already holds must not enter the loop. It is called again on each tick and
  // once more at the end, so it has to bear repeated calls.
  if (!done()) loop.exec();
  // Asked afresh rather than remembered, so a condition met just as the deadline passes still
  // counts.
  return done();
}

// Text that is not a JSON object gives an empty object, which then fails the comparison in the
// test.
QJsonObject Json(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

// One WebSocket connection of a test. Arriving messages are queued while the event loop runs, and
// Next() hands them out in order; how the connection ended is kept for the checks afterwards. The
// handlers hold a pointer to the object, so it must stay where it was made.
class Client {
 public:
  // Returns before the connection stands; the rest happens when a wait runs the event loop. The
  // handlers are connected before open() so that neither a first message nor an early close can be
  // missed.
  explicit Client(const QUrl& url, const QSslConfiguration* tls = nullptr) {
    QObject::connect(&socket_, &QWebSocket::textMessageReceived,
                     [this](const QString& message) { messages_.push_back(message); });
    QObject::connect(&socket_, &QWebSocket::disconnected, [this] {
      closed_ = true;
      closeCode_ = socket_.closeCode();
      closeReason_ = socket_.closeReason();
    });
    // Has to come before open(), which starts the TLS handshake with the settings it finds.
    if (tls != nullptr) socket_.setSslConfiguration(*tls);
    socket_.open(url);
  }

  // Qt 6.4's QWebSocket leaks the text of the close it sends when destroyed while open; the
  // connection is cut here instead (the server sees a client vanish, as it must cope with).
  ~Client() { socket_.abort(); }

  // The connection must be open by now, so the tests wait for the server's hello before they send.
  void Send(const QString& text) { socket_.sendTextMessage(text); }
  QWebSocket& socket() { return socket_; }

  // The next message, or an empty object when the connection ended first.
  QJsonObject Next() {
    // Messages that arrived before the close are still handed out; the empty object comes only
    // once the queue is used up.
    WaitUntil([this] { return !messages_.empty() || closed_; });
    if (messages_.empty()) return {};
    const QString message = messages_.front();
    messages_.pop_front();
    return Json(message);
  }
  // Until the server has closed the connection: false when it never did.
  bool WaitClosed() {
    return WaitUntil([this] { return closed_; });
  }

  bool closed() const { return closed_; }
  int closeCode() const { return closeCode_; }
  QString closeReason() const { return closeReason_; }
  // Those not yet taken by Next(), for tests that check what came, or that nothing did, once the
  // connection has ended.
  const std::deque<QString>& messages() const { return messages_; }

 private:
  QWebSocket socket_;
  std::deque<QString> messages_;
  bool closed_ = false;
  int closeCode_ = 0;
  QString closeReason_;
};

// Used for a wrong token or path, for a flood and for too many clients; the close reason tells
// these apart.
constexpr int kPolicy = QWebSocketProtocol::CloseCodePolicyViolated;

// Gives each test its own folder, settings and server. A test changes config_ first and then calls
// Start(), because the server gets its settings there.
class ApiServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system choose a free port, so test runs side by side do not collide. The
    // real one is known from Port() after the start.
    config_.address = QHostAddress(QHostAddress::LocalHost);
    config_.port = 0;
    config_.folder = folder_.path();
  }

  // Not part of SetUp(), so that a test can set limits first or look at a start that is refused.
  // It can be called again after Stop().
  void Start() {
    const auto error = server_.Start(config_);
    ASSERT_EQ(error, std::nullopt) << *error;
    ASSERT_NE(server_.Port(), 0);
    // Wakes the test's event loop, as the station's loop would be woken.
    server_.SetWake([] {
      // An empty call queued for the application's thread. Queuing is allowed from another thread,
      // and the event alone is enough to get the loop going.
      QMetaObject::invokeMethod(
          qApp, [] {}, Qt::QueuedConnection);
    });
    // Read only now because starting the server puts the token files there; a refused start leaves
    // the folder empty.
    watch_ = QString::fromStdString(ReadFile(folder_.path() / "api-watch.token"));
    operate_ = QString::fromStdString(ReadFile(folder_.path() / "api-operate.token"));
  }

  QUrl Url(const QString& pathAndQuery, const char* scheme = "ws") const {
    // Asks for the port on each call, so an address is good only while the server runs, and must
    // be built anew after a restart.
    return QUrl(QString("%1://127.0.0.1:%2%3").arg(scheme).arg(server_.Port()).arg(pathAndQuery));
  }
  QUrl Watcher() const { return Url("/api?token=" + watch_); }
  QUrl Operator() const { return Url("/api?token=" + operate_); }

  // Waits for `count` commands from the station's side.
  std::vector<ApiServer::Incoming> Take(std::size_t count) {
    std::vector<ApiServer::Incoming> taken;
    // This condition has an effect: each poll empties the server's queue into the list, so
    // commands that arrive at different times add up. The result can hold more than asked for, or
    // fewer after a hung wait, which is why callers check its size.
    WaitUntil([&] {
      for (auto& incoming : server_.TakeRequests()) taken.push_back(std::move(incoming));
      return taken.size() >= count;
    });
    return taken;
  }

  // Declared before the server, so it is destroyed after it: the folder is still there while the
  // server ends.
  TempFolder folder_;
  ApiServer::Config config_;
  ApiServer server_;
  QString watch_;
  QString operate_;
};

TEST_F(ApiServerTest, GreetsEachClientWithItsAccess) {
  Start();
  // The station's own fields join the greeting, but type and access stay the server's. The watcher
  // must read "watch" although "operate" is given here. Set before the clients connect, since the
  // greeting is the first thing they get.
  server_.SetHello(Json(R"({"station":"Q1AAA","type":"other","access":"operate"})"));
  Client watcher(Watcher());
  Client operatorClient(Operator());
  EXPECT_EQ(watcher.Next(),
            Json(R"({"type":"hello","access":"watch","version":1,"station":"Q1AAA"})"));
  EXPECT_EQ(operatorClient.Next(),
            Json(R"({"type":"hello","access":"operate","version":1,"station":"Q1AAA"})"));
  EXPECT_EQ(server_.ClientCount(), 2u);
}

// Follows commands both ways: refusals the server gives by itself, then accepted commands through
// the queue and the replies back to their senders.
TEST_F(ApiServerTest, OnlyAnOperatorsCommandsReachTheStation) {
  Start();
  Client watcher(Watcher());
  Client operatorClient(Operator());
  ASSERT_EQ(watcher.Next()["type"], "hello");
  ASSERT_EQ(operatorClient.Next()["type"], "hello");

  watcher.Send(R"({"type":"send","id":1,"text":"CQ"})");
  EXPECT_EQ(watcher.Next(), Json(R"({"type":"result","id":1,"ok":false,"error":"not allowed"})"));
  // Broken JSON has no readable id, so the answer carries null.
  watcher.Send("{");
  EXPECT_EQ(watcher.Next(),
            Json(R"({"type":"result","id":null,"ok":false,"error":"not a JSON object"})"));
  // The text is missing too, but a watcher hears only "not allowed".
  watcher.Send(R"({"type":"send","id":3})");
  EXPECT_EQ(watcher.Next(), Json(R"({"type":"result","id":3,"ok":false,"error":"not allowed"})"));
  // A watcher may send ping, so it is the binary frame that is refused here. Its content is not
  // read, hence the null id.
  watcher.socket().sendBinaryMessage(R"({"type":"ping","id":4})");
  EXPECT_EQ(watcher.Next(),
            Json(R"({"type":"result","id":null,"ok":false,"error":"messages must be text"})"));
  // Answered by the server alone: nothing of it was queued for the station.
  EXPECT_TRUE(server_.TakeRequests().empty());

  // The first command is good and waits for the station; the second lacks its text and is answered
  // at once. The operator therefore reads the answer to 4 before the one to 2.
  operatorClient.Send(R"({"type":"send","id":2,"text":"CQ CQ","ignored":true})");
  operatorClient.Send(R"({"type":"send","id":4})");
  EXPECT_EQ(operatorClient.Next(),
            Json(R"({"type":"result","id":4,"ok":false,"error":"text: missing"})"));
  watcher.Send(R"({"type":"heard","id":5})");

  const auto taken = Take(2);
  ASSERT_EQ(taken.size(), 2u);
  // The two commands come over different connections, so either may be queued first. They are told
  // apart by type.
  const ApiServer::Incoming& sent = taken[0].request.type == "send" ? taken[0] : taken[1];
  const ApiServer::Incoming& heard = taken[0].request.type == "send" ? taken[1] : taken[0];
  EXPECT_EQ(sent.access, Access::kOperate);
  EXPECT_EQ(sent.peer, "127.0.0.1:" + std::to_string(operatorClient.socket().localPort()));
  EXPECT_EQ(sent.request.id, 2);
  EXPECT_EQ(sent.request.body, Json(R"({"text":"CQ CQ"})"));
  EXPECT_EQ(heard.access, Access::kWatch);
  EXPECT_EQ(heard.request.type, "heard");
  EXPECT_EQ(heard.peer, "127.0.0.1:" + std::to_string(watcher.socket().localPort()));
  // The client's number is what a reply is addressed by, so two connections must not share one.
  EXPECT_NE(sent.client, heard.client);

  // The station's answer goes to the one who asked.
  server_.Reply(sent.client, ResultOk(2, Json(R"({"queued":5})")));
  server_.Reply(heard.client, ResultOk(5));
  EXPECT_EQ(operatorClient.Next(), Json(R"({"type":"result","id":2,"ok":true,"queued":5})"));
  EXPECT_EQ(watcher.Next(), Json(R"({"type":"result","id":5,"ok":true})"));
}

// A refused client gets no message and an empty reason, so it cannot tell a wrong token from a
// wrong path.
TEST_F(ApiServerTest, WrongTokenOrPathIsClosedWithoutAWord) {
  Start();
  // Near misses: a token that is missing, empty, too short, one character too long or in capitals,
  // then the right token under another name or on another path. Path and token must both match
  // exactly, case included.
  const QString cases[] = {
      "/api",
      "/api?token=",
      "/api?token=0123",
      "/api?token=" + operate_ + "0",
      "/api?token=" + operate_.toUpper(),
      "/api?other=" + operate_,
      "/api/?token=" + operate_,
      "/?token=" + operate_,
      "/API?token=" + watch_,
  };
  for (const QString& target : cases) {
    SCOPED_TRACE(target.toStdString());
    Client client(Url(target));
    ASSERT_TRUE(client.WaitClosed());
    EXPECT_TRUE(client.messages().empty());
    EXPECT_EQ(client.closeCode(), kPolicy);
    EXPECT_EQ(client.closeReason(), QString());
  }
  EXPECT_TRUE(server_.TakeRequests().empty());
  EXPECT_EQ(server_.ClientCount(), 0u);
}

TEST_F(ApiServerTest, EventsReachEveryClientInOrder) {
  Start();
  Client watcher(Watcher());
  Client operatorClient(Operator());
  // Both greetings are awaited first. A client that was still connecting would miss the first
  // events.
  ASSERT_EQ(watcher.Next()["type"], "hello");
  ASSERT_EQ(operatorClient.Next()["type"], "hello");
  for (int n = 0; n < 200; ++n) server_.Publish({{"type", "event"}, {"n", n}});
  // Published between two events for both clients, so the watcher's next message after number 199
  // must be the last one, with no gap or placeholder.
  server_.PublishTo(Access::kOperate, {{"type", "operators"}});
  server_.Publish({{"type", "last"}});
  for (Client* client : {&watcher, &operatorClient}) {
    for (int n = 0; n < 200; ++n)
      ASSERT_EQ(client->Next(), QJsonObject({{"type", "event"}, {"n", n}}));
  }
  EXPECT_EQ(operatorClient.Next()["type"], "operators");
  EXPECT_EQ(operatorClient.Next()["type"], "last");
  EXPECT_EQ(watcher.Next()["type"], "last");  // the operators' event passed it by
}

TEST_F(ApiServerTest, AnOversizedMessageDropsItsSenderOnly) {
  Start();
  Client bystander(Watcher());
  ASSERT_EQ(bystander.Next()["type"], "hello");

  // At the limit: read, and answered as the command it is.
  const QString head = R"({"type":"send","id":1,"text":")";
  const QString tail = R"("})";
  Client atLimit(Operator());
  ASSERT_EQ(atLimit.Next()["type"], "hello");
  atLimit.Send(head + QString(64 * 1024 - head.size() - tail.size(), u'a') + tail);
  // The refusal is about the text's 1000 characters, not the message's size, which shows that the
  // whole message was read and parsed.
  EXPECT_EQ(atLimit.Next(),
            Json(R"({"type":"result","id":1,"ok":false,"error":"text: at most 1000 characters"})"));

  // One byte more, whole or in small pieces: the sender is dropped.
  for (const int frame : {512 * 1024, 1024}) {
    SCOPED_TRACE(frame);
    Client sender(Operator());
    ASSERT_EQ(sender.Next()["type"], "hello");
    sender.socket().setOutgoingFrameSize(frame);
    sender.Send(head + QString(64 * 1024 + 1 - head.size() - tail.size(), u'a') + tail);
    ASSERT_TRUE(sender.WaitClosed());
    EXPECT_EQ(sender.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
    // The close code is the only answer; no result is sent for a message that was not read to its
    // end.
    EXPECT_TRUE(sender.messages().empty());
  }
  EXPECT_TRUE(server_.TakeRequests().empty());

  // The other client's connection still works, and its command is the only one to reach the
  // station.
  bystander.Send(R"({"type":"ping","id":7})");
  const auto taken = Take(1);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].request.id, 7);
}

TEST_F(ApiServerTest, AFloodIsRefusedAndAFlooderDropped) {
  Start();
  Client flooder(Watcher());
  ASSERT_EQ(flooder.Next()["type"], "hello");
  // Far more than 30 a second: the refusals pile up faster than they wear off.
  constexpr int kSent = 400;
  // Sent without waiting for answers, and numbered so that those which got through can be checked
  // for order.
  for (int id = 0; id < kSent; ++id) flooder.Send(QString(R"({"type":"ping","id":%1})").arg(id));
  ASSERT_TRUE(flooder.WaitClosed());
  EXPECT_EQ(flooder.closeCode(), kPolicy);
  EXPECT_EQ(flooder.closeReason(), "too many messages");

  int refused = 0;
  // Nobody answers the accepted pings in this test, so refusals are the only messages there can
  // be. They come before parsing, so their id is null.
  for (const QString& message : flooder.messages()) {
    EXPECT_EQ(Json(message),
              Json(R"({"type":"result","id":null,"ok":false,"error":"too many messages"})"));
    ++refused;
  }
  EXPECT_GT(refused, 0);
  // A second's worth was taken at once; the station saw those in order.
  const auto taken = server_.TakeRequests();
  // A few more than 30 may pass when sending takes a while and the allowance grows meanwhile, so
  // the upper bound is loose.
  ASSERT_GE(taken.size(), 30u);
  EXPECT_LT(taken.size(), static_cast<std::size_t>(kSent));
  // Ids 0, 1, 2 and so on without a gap: the accepted pings are the first ones sent.
  for (std::size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i].request.id, std::int64_t(i));

  // The same address and token are welcome again at once; being dropped ends the connection but
  // bars nobody.
  Client next(Watcher());
  EXPECT_EQ(next.Next()["type"], "hello");
}

TEST_F(ApiServerTest, AStationThatFallsBehindIsNotBuriedInCommands) {
  // Room for two commands that the station has not taken yet.
  config_.maxWaitingRequests = 2;
  Start();
  Client operatorClient(Operator());
  ASSERT_EQ(operatorClient.Next()["type"], "hello");
  for (int id = 1; id <= 3; ++id) {
    operatorClient.Send(QString(R"({"type":"pause","id":%1})").arg(id));
  }
  // Messages of one connection are handled in order, so once the third is answered the first two
  // are in the queue and can be taken without waiting.
  EXPECT_EQ(operatorClient.Next(), Json(R"({"type":"result","id":3,"ok":false,"error":"busy"})"));
  const auto taken = server_.TakeRequests();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].request.id, 1);
  EXPECT_EQ(taken[1].request.id, 2);
  // Taken: there is room again.
  operatorClient.Send(R"({"type":"pause","id":4})");
  const auto next = Take(1);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].request.id, 4);
}

TEST_F(ApiServerTest, LimitsMustBeAboveZero) {
  // Each entry spoils one limit of otherwise good settings, with zero or a negative number.
  for (const auto& spoil : std::initializer_list<std::function<void(ApiServer::Config&)>>{
           [](ApiServer::Config& c) { c.maxMessageBytes = 0; },
           [](ApiServer::Config& c) { c.maxMessagesPerSecond = 0; },
           [](ApiServer::Config& c) { c.maxClients = -1; },
           [](ApiServer::Config& c) { c.maxBacklogBytes = 0; },
           [](ApiServer::Config& c) { c.maxWaitingRequests = 0; }}) {
    // A fresh copy each time, so the refusal comes from this one limit and not from one spoiled
    // earlier.
    ApiServer::Config config = config_;
    spoil(config);
    EXPECT_EQ(server_.Start(config),
              std::optional<std::string>("the API's limits must all be above zero"));
    EXPECT_FALSE(server_.Running());
  }
}

TEST_F(ApiServerTest, ClientsBeyondTheLimitAreRefused) {
  config_.maxClients = 2;
  Start();
  // Held by pointer so that it can be disconnected in the middle of the test.
  auto first = std::make_unique<Client>(Watcher());
  Client second(Operator());
  // Both greetings are awaited so that the two places are surely taken before the third client
  // tries.
  ASSERT_EQ(first->Next()["type"], "hello");
  ASSERT_EQ(second.Next()["type"], "hello");
  Client third(Watcher());
  ASSERT_TRUE(third.WaitClosed());
  EXPECT_TRUE(third.messages().empty());
  EXPECT_EQ(third.closeCode(), kPolicy);
  EXPECT_EQ(third.closeReason(), "too many clients");

  first.reset();
  // The server notices the cut connection on its own thread, some time later. Connecting before
  // the count has dropped could be refused.
  ASSERT_TRUE(WaitUntil([&] { return server_.ClientCount() == 1; }));
  Client fourth(Watcher());
  EXPECT_EQ(fourth.Next()["type"], "hello");
}

// A client whose socket takes in almost nothing and which never reads.
class StalledClient {
 public:
  // A plain socket, because QWebSocket would read whatever arrives as soon as events run. The
  // handshake is written by hand and its answer is left unread.
  StalledClient(quint16 port, const QString& token) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    // Set before connecting, since the receive window is agreed on then; a small buffer fills soon
    // and makes the data pile up at the server.
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const std::string request =
        "GET /api?token=" + token.toStdString() +
        " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
        "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
        "Sec-WebSocket-Version: 13\r\n\r\n";
    // A request written only in part counts as not connected, as the server would go on waiting
    // for the rest.
    connected_ = connected_ &&
                 write(fd_, request.data(), request.size()) == static_cast<ssize_t>(request.size());
  }
  ~StalledClient() { close(fd_); }
  bool connected() const { return connected_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// The most a connection's kernel buffers can hold on the way to a client.
std::size_t KernelSendBuffer() {
  // The file holds the smallest, the initial and the largest size of a send buffer, in bytes. The
  // kernel can grow the buffer up to the last, so that is the one to reckon with.
  std::ifstream in("/proc/sys/net/ipv4/tcp_wmem");
  std::size_t low = 0, initial = 0, most = 0;
  in >> low >> initial >> most;
  // 4 MiB when the file cannot be read and the value has stayed zero.
  return most > 0 ? most : 4 << 20;
}

TEST_F(ApiServerTest, AClientThatStopsReadingIsDropped) {
  config_.maxBacklogBytes = 256 * 1024;
  Start();
  StalledClient stalled(server_.Port(), watch_);
  ASSERT_TRUE(stalled.connected());
  // Events go to clients the server already knows, so publishing has to wait until this one is
  // counted.
  ASSERT_TRUE(WaitUntil([&] { return server_.ClientCount() == 1; }));

  // Twice what the kernel can buffer and the backlog allows: the backlog must overflow.
  const QJsonObject event{{"type", "image"}, {"data", QString(60 * 1024, u'x')}};
  // With a send buffer of 4 MiB the sum is 4460544 bytes; twice that, in events of 61440 bytes,
  // gives 145, and one more makes up for the division rounding down.
  const std::size_t events = 2 * (KernelSendBuffer() + 4096 + 256 * 1024) / (60 * 1024) + 1;
  for (std::size_t i = 0; i < events; ++i) server_.Publish(event);
  ASSERT_TRUE(WaitUntil([&] { return server_.ClientCount() == 0; }));

  // The server still takes clients and delivers events after dropping one.
  Client next(Watcher());
  EXPECT_EQ(next.Next()["type"], "hello");
  server_.Publish({{"type", "after"}});
  EXPECT_EQ(next.Next()["type"], "after");
}

// The server's end of the connection from `clientPort` to the server's `port`, among this
// process's descriptors; -1 when there is none.
int ServerEnd(quint16 port, quint16 clientPort) {
  std::error_code ec;
  // Works because the server runs in this same process. With the error code given, a folder that
  // cannot be opened yields no entries instead of throwing.
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
    const int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_in local{}, peer{};
    socklen_t localSize = sizeof local, peerSize = sizeof peer;
    // Descriptors that are not connected sockets fail one of these calls and are passed over; the
    // family check leaves out sockets other than IPv4.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0 ||
        local.sin_family != AF_INET) {
      continue;
    }
    // Both ports are compared, since the client's end is in this process too, with the same two
    // ports the other way round.
    if (ntohs(local.sin_port) == port && ntohs(peer.sin_port) == clientPort) return fd;
  }
  return -1;
}

TEST_F(ApiServerTest, AnEventIsNotHeldBackForTheClientsAcknowledgement) {
  // With Nagle's algorithm an event published just after another waits until the client
  // acknowledges the first, which a client delays by up to 40 ms.
  Start();
  Client watcher(Watcher());
  ASSERT_EQ(watcher.Next()["type"], "hello");
  // The greeting has arrived, so the server's end is open and can be found.
  const int fd = ServerEnd(server_.Port(), watcher.socket().localPort());
  ASSERT_GE(fd, 0);
  int noDelay = 0;
  socklen_t size = sizeof noDelay;
  // Reads the socket's setting instead of timing events, which would depend on how busy the
  // machine is.
  ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
  EXPECT_NE(noDelay, 0);
}

TEST_F(ApiServerTest, StopClosesEveryClient) {
  Start();
  Client watcher(Watcher());
  ASSERT_EQ(watcher.Next()["type"], "hello");
  // The checks right after it don't wait, so Stop() must have taken full effect by the time it
  // returns.
  server_.Stop();
  EXPECT_FALSE(server_.Running());
  EXPECT_EQ(server_.Port(), 0);
  ASSERT_TRUE(watcher.WaitClosed());
  EXPECT_EQ(watcher.closeCode(), QWebSocketProtocol::CloseCodeGoingAway);
  // Nothing to send to any more: dropped quietly.
  server_.Publish({{"type", "late"}});
  server_.Reply(1, ResultOk(1));
  EXPECT_TRUE(server_.TakeRequests().empty());
  // And it can serve again.
  Start();
  Client again(Watcher());
  EXPECT_EQ(again.Next()["type"], "hello");
}

// What RawRequest() read of one HTTP answer. The status stays 0 when no complete header arrived.
struct HttpAnswer {
  int status = 0;
  QByteArray headers;
  QByteArray body;
  // Header names are compared without regard to case, as HTTP has them. The status line has no
  // colon and is passed over, trimming removes the carriage return, and a missing header gives an
  // empty value.
  QByteArray Header(const QByteArray& name) const {
    for (const QByteArray& line : headers.split('\n')) {
      const int colon = line.indexOf(':');
      if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower()) {
        return line.mid(colon + 1).trimmed();
      }
    }
    return {};
  }
};

// One request written as it is, without a client library mending its path.
HttpAnswer RawRequest(quint16 port, const QByteArray& requestLine) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  // The socket is still connecting here; Qt keeps the bytes and sends them once the connection
  // stands.
  socket.write(requestLine + "\r\nHost: 127.0.0.1\r\n\r\n");
  QByteArray bytes;
  HttpAnswer answer;
  QObject::connect(&socket, &QTcpSocket::readyRead, [&] { bytes += socket.readAll(); });
  bool ended = false;
  QObject::connect(&socket, &QTcpSocket::disconnected, [&] { ended = true; });
  // The server may keep the connection open, so the end of the answer is found from its
  // Content-Length; without that header, the wait lasts until the connection closes.
  WaitUntil([&] {
    const int end = bytes.indexOf("\r\n\r\n");
    if (end < 0) return ended;
    answer.headers = bytes.left(end);
    answer.body = bytes.mid(end + 4);
    const QByteArray length = answer.Header("Content-Length");
    return ended || (!length.isEmpty() && answer.body.size() >= length.toInt());
  });
  // The header begins with a line such as "HTTP/1.1 200 OK", so the second word is the status.
  const QList<QByteArray> status = answer.headers.split(' ');
  if (status.size() > 1) answer.status = status[1].toInt();
  return answer;
}

TEST_F(ApiServerTest, ServesTheConsoleAndNothingElse) {
  Start();
  // The last row shows that a query does not change which page is found, and that the page itself
  // comes without a valid token.
  const struct {
    QByteArray path;
    QByteArray type;
  } files[] = {{"/", "text/html; charset=utf-8"},
               {"/app.js", "text/javascript; charset=utf-8"},
               {"/style.css", "text/css; charset=utf-8"},
               {"/?token=abc", "text/html; charset=utf-8"}};
  for (const auto& file : files) {
    SCOPED_TRACE(file.path.toStdString());
    const HttpAnswer answer = RawRequest(server_.Port(), "GET " + file.path + " HTTP/1.1");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.Header("Content-Type"), file.type);
    // The first header keeps browsers from guessing another type, the second from passing on the
    // page's address, which may have a token in its query.
    EXPECT_EQ(answer.Header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(answer.Header("Referrer-Policy"), "no-referrer");
    EXPECT_FALSE(answer.body.isEmpty());
  }
  EXPECT_TRUE(
      RawRequest(server_.Port(), "GET / HTTP/1.1").body.contains("<script src=\"app.js\">"));

  // Paths with dots, plain or percent-encoded, doubled or trailing slashes, and likely names that
  // are not served. A plain GET for /api finds nothing either, as it asks for no WebSocket.
  const QByteArray missing[] = {
      "/../etc/passwd",
      "/%2e%2e/%2e%2e/etc/passwd",
      "/..%2f..%2fetc%2fpasswd",
      "//etc/passwd",
      "/index.html",
      "/console/index.html",
      "/app.js/..",
      "/api",
      "/style.css/",
      "/.",
      "/%2f",
  };
  for (const QByteArray& path : missing) {
    SCOPED_TRACE(path.toStdString());
    const HttpAnswer answer = RawRequest(server_.Port(), "GET " + path + " HTTP/1.1");
    EXPECT_EQ(answer.status, 404);
    // The password file normally has an entry beginning like this, so its text must not show up
    // even in the body of a 404.
    EXPECT_FALSE(answer.body.contains("root:"));
  }
  // The path exists, so it is the method that is refused: 405, not 404.
  EXPECT_EQ(RawRequest(server_.Port(), "POST / HTTP/1.1").status, 405);
}

TEST_F(ApiServerTest, ANetworkAddressNeedsTlsOrAnExplicitChoice) {
  // This address stands for each IPv4 interface of the machine, so the loopback's exemption from
  // TLS does not apply.
  config_.address = QHostAddress(QHostAddress::AnyIPv4);
  EXPECT_EQ(server_.Start(config_),
            std::optional<std::string>(
                "the API address 0.0.0.0 can be reached from the network: give a certificate and "
                "key for TLS, or allow plain HTTP explicitly"));
  EXPECT_FALSE(server_.Running());
  EXPECT_TRUE(test_files::FolderNames(folder_.path()).empty());  // refused before any token

  config_.certificate = folder_.path() / "cert.pem";
  EXPECT_EQ(server_.Start(config_),
            std::optional<std::string>("TLS for the API needs both a certificate and a key"));
  // Taken out again, so that what follows tests plain HTTP and not half a TLS setup.
  config_.certificate.reset();

  config_.insecure = true;
  ASSERT_EQ(server_.Start(config_), std::nullopt);
  EXPECT_TRUE(server_.Running());
  EXPECT_NE(server_.Port(), 0);
  // Allowed, but not silently: the warning is there for the operator once the server runs.
  EXPECT_EQ(server_.Warning(),
            "the API on 0.0.0.0 is plain HTTP: its tokens and traffic cross the network readable "
            "by anyone on the way");
}

TEST_F(ApiServerTest, TheLoopbackNeedsNoWarning) {
  Start();
  EXPECT_EQ(server_.Warning(), "");
  // The settings are good; it is the running server that refuses a second start.
  EXPECT_EQ(server_.Start(config_), std::optional<std::string>("the API is already being served"));
}

TEST_F(ApiServerTest, ServesTlsWithTheGivenCertificate) {
  const QString openssl = QStandardPaths::findExecutable("openssl");
  if (openssl.isEmpty()) GTEST_SKIP() << "openssl is not installed";
  const fs::path certificate = folder_.path() / "cert.pem";
  const fs::path key = folder_.path() / "key.pem";
  QProcess make;
  make.start(openssl,
             {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
              "-subj", "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
              "-days", "1", "-keyout", QString::fromStdString(key.string()), "-out",
              QString::fromStdString(certificate.string())});
  ASSERT_TRUE(make.waitForFinished(60000));
  ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();

  config_.certificate = certificate;
  config_.key = key;
  Start();
  QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
  // Nobody else has signed the certificate, so the client has to be told to trust it; otherwise
  // the handshake would fail.
  trust.setCaCertificates(QSslCertificate::fromPath(QString::fromStdString(certificate.string())));
  Client secure(Url("/api?token=" + operate_, "wss"), &trust);
  // No station name in the greeting, as this test does not call SetHello().
  EXPECT_EQ(secure.Next(), Json(R"({"type":"hello","access":"operate","version":1})"));
  secure.Send(R"({"type":"ping","id":3})");
  const auto taken = Take(1);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].request.type, "ping");

  // Without TLS nothing is served there.
  Client plain(Operator());
  // The failed handshake may show as a close or as an error, so either ends the wait.
  // UnknownSocketError is what a socket reports before anything has gone wrong.
  ASSERT_TRUE(WaitUntil([&] {
    return plain.closed() || plain.socket().error() != QAbstractSocket::UnknownSocketError;
  }));
  EXPECT_TRUE(plain.messages().empty());
}

// The key file does not exist either, but the certificate is checked first and is the one named.
TEST_F(ApiServerTest, UnreadableTlsFilesAreNamed) {
  config_.certificate = folder_.path() / "missing.pem";
  config_.key = folder_.path() / "key.pem";
  EXPECT_EQ(server_.Start(config_),
            std::optional<std::string>("cannot read the certificate " +
                                       (folder_.path() / "missing.pem").string()));
  // This file can be read but holds no certificate, which gets a message of its own.
  test_files::WriteFile(folder_.path() / "bad.pem", "not a certificate");
  config_.certificate = folder_.path() / "bad.pem";
  EXPECT_EQ(
      server_.Start(config_),
      std::optional<std::string>("no PEM certificate in " + (folder_.path() / "bad.pem").string()));
  EXPECT_FALSE(server_.Running());
}

}  // namespace
}  // namespace dalmire::api
