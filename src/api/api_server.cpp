/*
 * Serves the web console over HTTP and the command interface over WebSockets on one port, from a
 * thread of its own. Callers on other threads reach the worker there through queued calls, while
 * checked commands come back through a mutex-guarded inbox that TakeRequests empties; a wake
 * callback tells the owner that one has arrived. A connection becomes a client only with a valid
 * token, and is dropped when it floods the server or leaves too much output unread. Start returns
 * once the port is listening or has failed, and Stop once the thread has ended.
 */
#include "api/api_server.h"

#include <QAbstractHttpServer>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <map>
#include <mutex>
#include <utility>

#include "api/api_tokens.h"

// The console's files, compiled into the library; registered once.
static void InitConsoleResources() {
  // Q_INIT_RESOURCE declares the function it calls, so it has to be used outside any namespace;
  // this helper therefore stands before the namespace opens.
  static std::once_flag once;
  std::call_once(once, [] { Q_INIT_RESOURCE(api_console); });
}

namespace dalmire::api {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kProtocolVersion = 1;
// How long a refused or dropped client may take to close before it is cut off.
constexpr int kCloseGraceMs = 5000;

struct StaticFile {
  QLatin1String path;
  const char* resource;
  const char* type;
};

// Everything served over plain HTTP: request paths are only ever compared with these.
constexpr StaticFile kStaticFiles[] = {
    {QLatin1String("/"), ":/api/console/index.html", "text/html; charset=utf-8"},
    {QLatin1String("/app.js"), ":/api/console/app.js", "text/javascript; charset=utf-8"},
    {QLatin1String("/style.css"), ":/api/console/style.css", "text/css; charset=utf-8"},
    {QLatin1String("/icon.svg"), ":/api/console/icon.svg", "image/svg+xml"},
};

std::string HostText(const QHostAddress& address) { return address.toString().toStdString(); }

// An IPv6 address gets brackets so that its own colons cannot be mistaken for the one before the
// port, as in "[::1]:5000".
std::string PeerText(const QWebSocket& socket) {
  const QHostAddress address = socket.peerAddress();
  std::string host = HostText(address);
  if (address.protocol() == QAbstractSocket::IPv6Protocol) host = "[" + host + "]";
  return host + ":" + std::to_string(socket.peerPort());
}

// Empty only when the file cannot be opened. An empty file gives an empty array, which LoadTls
// then reports as holding no certificate or key.
std::optional<QByteArray> ReadWhole(const std::filesystem::path& path) {
  QFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

// The TLS setup from PEM files: the certificate (with its chain) and its private key.
std::optional<std::string> LoadTls(const std::filesystem::path& certificatePath,
                                   const std::filesystem::path& keyPath, QSslConfiguration& tls) {
  if (!QSslSocket::supportsSsl()) return "TLS is not available: Qt has no TLS backend";
  const std::optional<QByteArray> certificateBytes = ReadWhole(certificatePath);
  if (!certificateBytes) return "cannot read the certificate " + certificatePath.string();
  // The server's own certificate has to come first in the file, followed by the intermediate ones,
  // because Qt presents the first of the chain as the local certificate.
  const QList<QSslCertificate> chain = QSslCertificate::fromData(*certificateBytes, QSsl::Pem);
  if (chain.isEmpty() || chain.front().isNull()) {
    return "no PEM certificate in " + certificatePath.string();
  }
  const std::optional<QByteArray> keyBytes = ReadWhole(keyPath);
  if (!keyBytes) return "cannot read the key " + keyPath.string();
  QSslKey key;
  // QSslKey has to be told the algorithm beforehand and yields a null key when it does not fit, so
  // each one is tried in turn. No passphrase is passed.
  for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
    key = QSslKey(*keyBytes, algorithm, QSsl::Pem, QSsl::PrivateKey);
    if (!key.isNull()) break;
  }
  if (key.isNull()) return "no unencrypted PEM private key in " + keyPath.string();
  tls = QSslConfiguration::defaultConfiguration();
  tls.setLocalCertificateChain(chain);
  tls.setPrivateKey(key);
  // Clients prove themselves with a token, so no certificate is asked of them.
  tls.setPeerVerifyMode(QSslSocket::VerifyNone);
  tls.setProtocol(QSsl::TlsV1_2OrLater);
  return std::nullopt;
}

// Plain HTTP: the console's few files, 404 for anything else.
class HttpFront : public QAbstractHttpServer {
 public:
  HttpFront() {
    for (const StaticFile& file : kStaticFiles) {
      QFile resource(QString::fromLatin1(file.resource));
      // A resource that does not open still adds an empty entry: handleRequest uses the same index
      // for contents_ and kStaticFiles, and a gap would shift every later file.
      contents_.push_back(resource.open(QIODevice::ReadOnly) ? resource.readAll() : QByteArray());
    }
  }

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
    // Qt 6.4 upgrades a WebSocket request only when this takes it. Every one is taken, so
    // that a wrong path or token is refused the same way, as a WebSocket close, once the
    // server has looked at the connection (Worker::Admit).
    if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
      // An event right after another (a level, then a character) would otherwise wait for
      // the client's delayed acknowledgement of the first: up to 40 ms on Linux.
      socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
      return true;
    }
    // The path leaves out the query, so "/?token=..." still finds the page at "/".
    const QString path = request.url().path(QUrl::FullyEncoded);
    for (std::size_t i = 0; i < std::size(kStaticFiles); ++i) {
      if (path != kStaticFiles[i].path) continue;
      QHttpServerResponder responder = makeResponder(request, socket);
      // Checked after the path, so a POST to an unknown path gets 404 and one to a known path 405.
      // HEAD is refused too.
      if (request.method() != QHttpServerRequest::Method::Get) {
        responder.write(QByteArray("method not allowed\n"),
                        {{"Content-Type", "text/plain; charset=utf-8"}, {"Allow", "GET"}},
                        QHttpServerResponder::StatusCode::MethodNotAllowed);
        return true;
      }
      // The page's address holds a token: it must not leave in a Referer header.
      responder.write(contents_[i],
                      {{"Content-Type", kStaticFiles[i].type},
                       {"X-Content-Type-Options", "nosniff"},
                       {"Referrer-Policy", "no-referrer"},
                       {"Cache-Control", "no-store"},
                       {"X-Frame-Options", "DENY"},
                       {"Content-Security-Policy",
                        "default-src 'self'; connect-src 'self' ws: wss:; frame-ancestors 'none'"}},
                      QHttpServerResponder::StatusCode::Ok);
      return true;
    }
    // Returning false makes Qt call missingHandler.
    return false;
  }

  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override {
    makeResponder(request, socket)
        .write(QByteArray("not found\n"), {{"Content-Type", "text/plain; charset=utf-8"}},
               QHttpServerResponder::StatusCode::NotFound);
  }

 private:
  std::vector<QByteArray> contents_;
};

// Messages a second with a burst of one second's worth. A client refused again and again,
// faster than the refusals wear off, is flooding.
class RateLimit {
 public:
  // Starts with a full allowance, so a new client may send its burst at once.
  explicit RateLimit(double perSecond)
      : rate_(perSecond), allowance_(perSecond), last_(Clock::now()) {}

  bool Take() {
    const Clock::time_point now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - last_).count();
    last_ = now;
    // At a rate of 10, a client that was idle for a second or more may send 10 messages at once
    // and then one every 100 ms.
    allowance_ = std::min(rate_, allowance_ + seconds * rate_);
    // Refusals wear off at half the rate. A steady sender has to exceed one and a half times the
    // rate before they pile up: at a rate of 10 and 16 messages a second, 6 are refused and 5 wear
    // off.
    refused_ = std::max(0.0, refused_ - seconds * rate_ / 2);
    if (allowance_ >= 1) {
      allowance_ -= 1;
      return true;
    }
    refused_ += 1;
    return false;
  }

  // At a rate of 10, the eleventh refusal in quick succession tips it over. Until then the client
  // is only told off.
  bool Flooding() const { return refused_ > rate_; }

 private:
  double rate_;
  double allowance_;
  double refused_ = 0;
  Clock::time_point last_;
};

}  // namespace

// State common to the calling threads and the server's thread. Where both locks are needed,
// lifecycle is taken before mutex.
struct ApiServer::Shared {
  // Start and Stop, one at a time; the thread is theirs.
  std::mutex lifecycle;
  std::unique_ptr<QThread> thread;

  // Guards the plain members below. It is not recursive, so no callback may run while it is held.
  mutable std::mutex mutex;
  // Set while the server is running. Callers post to it with the mutex held, which keeps Stop from
  // deleting it between the test and the post.
  Worker* worker = nullptr;
  std::vector<Incoming> inbox;
  std::function<void()> wake;
  QJsonObject hello;
  std::string warning;
  quint16 port = 0;
  // Written on the server's thread and read by ClientCount without the lock.
  std::atomic<std::size_t> clients{0};
};

// Everything on the server's thread. Made on the caller's thread and moved there before
// the thread starts; its sockets and servers are made on that thread only.
class ApiServer::Worker : public QObject {
 public:
  Worker(Shared& shared, const Config& config, ApiTokens tokens,
         std::optional<QSslConfiguration> tls)
      : shared_(shared), config_(config), tokens_(std::move(tokens)), tls_(std::move(tls)) {}

  // Runs on the server's thread, so that the sockets made here belong to it. On failure everything
  // made is deleted again and the reason returned.
  std::optional<std::string> Listen() {
    http_ = new HttpFront;
    http_->setParent(this);
    QTcpServer* tcp = nullptr;
    if (tls_) {
      auto* secure = new QSslServer(http_);
      secure->setSslConfiguration(*tls_);
      tcp = secure;
    } else {
      tcp = new QTcpServer(http_);
    }
    if (!tcp->listen(config_.address, config_.port)) {
      // Copied before Shutdown, which deletes the socket that holds the error text.
      const std::string why = tcp->errorString().toStdString();
      Shutdown();
      return "cannot serve the API on " + HostText(config_.address) + " port " +
             std::to_string(config_.port) + ": " + why;
    }
    http_->bind(tcp);
    QObject::connect(http_, &QAbstractHttpServer::newWebSocketConnection, this,
                     [this] { TakeConnections(); });
    // The port really bound, which differs from the configured one when that is 0. Start must not
    // hold this mutex while it waits for Listen, or both would block.
    std::lock_guard lock(shared_.mutex);
    shared_.port = tcp->serverPort();
    return std::nullopt;
  }

  // Closes every client and the listening socket; the thread may end after it.
  void Shutdown() {
    for (auto& [id, client] : clients_) {
      // Disconnected first: closing could otherwise call Forget, which erases from the map that
      // this loop is walking.
      QObject::disconnect(client.socket, nullptr, this, nullptr);
      client.socket->close(QWebSocketProtocol::CloseCodeGoingAway);
      // Pushes out the close frame while the socket still exists.
      client.socket->flush();
    }
    clients_.clear();
    shared_.clients = 0;
    delete http_;  // its children: the listening socket and every WebSocket
    // TakeConnections tests this and returns when there is no server left.
    http_ = nullptr;
  }

  void Send(std::uint64_t id, const QString& text) {
    // A message may be queued for a client that leaves before it is handled; the lookup then finds
    // nothing and the message is dropped.
    const auto it = clients_.find(id);
    if (it != clients_.end()) SendTo(it->first, it->second, text);
  }

  void Broadcast(Access access, const QString& text) {
    std::vector<std::uint64_t> ids;
    for (const auto& [id, client] : clients_) {
      // A client gets the events of its own level and of those below it.
      if (client.access >= access) ids.push_back(id);
    }
    // SendTo may drop a client: the ids are taken first.
    for (const std::uint64_t id : ids) Send(id, text);
  }

 private:
  struct Client {
    // Owned by http_ as its parent, not by this struct. Erasing a client does not delete its
    // socket.
    QWebSocket* socket;
    Access access;
    std::string peer;
    RateLimit limit;
  };

  void TakeConnections() {
    if (http_ == nullptr) return;
    // One signal may stand for several waiting connections, so all of them are taken.
    while (http_->hasPendingWebSocketConnections()) {
      std::unique_ptr<QWebSocket> taken = http_->nextPendingWebSocketConnection();
      if (!taken) break;
      // Ownership passes from the unique_ptr to the Qt parent on the next line.
      QWebSocket* socket = taken.release();
      socket->setParent(http_);
      Admit(socket);
    }
  }

  void Admit(QWebSocket* socket) {
    // Before any message is read from it.
    socket->setMaxAllowedIncomingMessageSize(static_cast<quint64>(config_.maxMessageBytes));
    socket->setMaxAllowedIncomingFrameSize(static_cast<quint64>(config_.maxMessageBytes));

    const QUrl url = socket->requestUrl();
    const QByteArray token =
        QUrlQuery(url).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).toUtf8();
    // On any other path the token is not even looked at, and the refusal is the same as for a
    // wrong token.
    const Access access = url.path() == QLatin1String("/api")
                              ? tokens_.Check(std::string_view(token.data(), token.size()))
                              : Access::kNone;
    if (access == Access::kNone) {
      // Nothing about why: no hint which of path or token was wrong.
      Retire(socket, QWebSocketProtocol::CloseCodePolicyViolated, QString());
      return;
    }
    // Comes after the token check, so only a holder of a valid token learns that the server is
    // full. Connections being closed no longer count.
    if (clients_.size() >= static_cast<std::size_t>(config_.maxClients)) {
      Retire(socket, QWebSocketProtocol::CloseCodePolicyViolated,
             QStringLiteral("too many clients"));
      return;
    }

    // Ids count up and are not reused, so a late reply to a client that has gone cannot reach a
    // newer one.
    const std::uint64_t id = nextId_++;
    clients_.emplace(
        id, Client{socket, access, PeerText(*socket), RateLimit(config_.maxMessagesPerSecond)});
    shared_.clients = clients_.size();
    // The handlers capture the id rather than a reference to the client, which may have been
    // erased by the time they run.
    QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                     [this, id](const QString& message) { Receive(id, message.toUtf8()); });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, this,
                     [this, id](const QByteArray&) { Receive(id, std::nullopt); });
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, id] { Forget(id); });

    QJsonObject hello;
    {
      std::lock_guard lock(shared_.mutex);
      hello = shared_.hello;
    }
    // Inserted after the station's own fields, so that these three win over any of the same name.
    hello.insert(QLatin1String("type"), QLatin1String("hello"));
    hello.insert(QLatin1String("access"),
                 QLatin1String(AccessName(access).data(), AccessName(access).size()));
    hello.insert(QLatin1String("version"), kProtocolVersion);
    // The client has to be in the map by now, as Send looks it up. Admit runs through on the
    // server's thread, so no broadcast can get in before the hello.
    Send(id, QString::fromUtf8(MessageText(hello)));
  }

  // One message from a client; nullopt for a binary one.
  void Receive(std::uint64_t id, const std::optional<QByteArray>& text) {
    const auto it = clients_.find(id);
    if (it == clients_.end()) return;
    Client& client = it->second;
    // Binary and malformed messages use up the allowance too, since it is taken before anything is
    // parsed.
    if (!client.limit.Take()) {
      if (client.limit.Flooding()) {
        // Drop erases the client, so the reference to it must not be used afterwards.
        Drop(id, QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("too many messages"));
      } else {
        Answer(id, ResultError(std::nullopt, "too many messages"));
      }
      return;
    }
    if (!text) {
      Answer(id, ResultError(std::nullopt, "messages must be text"));
      return;
    }
    auto parsed = ParseRequest(std::string_view(text->data(), text->size()), client.access);
    if (auto* error = std::get_if<ApiError>(&parsed)) {
      Answer(id, ResultError(*error));
      return;
    }
    ApiRequest& request = std::get<ApiRequest>(parsed);
    // Copied out because the request itself may be moved into the inbox, while the "busy" answer
    // still needs the id.
    const std::int64_t requestId = request.id;
    bool queued = false;
    std::function<void()> wake;
    {
      std::lock_guard lock(shared_.mutex);
      // A full inbox refuses the new command instead of pushing out an older one.
      if (shared_.inbox.size() < config_.maxWaitingRequests) {
        shared_.inbox.push_back(Incoming{id, client.access, client.peer, std::move(request)});
        // Copied under the lock but called after it is released, so that the callback may call
        // TakeRequests, which takes the same mutex.
        wake = shared_.wake;
        queued = true;
      }
    }
    if (!queued) {
      // The station has not taken what came before: it is not keeping up.
      Answer(id, ResultError(requestId, "busy"));
      return;
    }
    // Runs on the server's thread, once for each queued command. It must not call Stop, which
    // would wait for this very thread.
    if (wake) wake();
  }

  void Answer(std::uint64_t id, const QJsonObject& message) {
    Send(id, QString::fromUtf8(MessageText(message)));
  }

  void SendTo(std::uint64_t id, Client& client, const QString& text) {
    // A client that does not read its messages would make them pile up here.
    if (client.socket->bytesToWrite() > config_.maxBacklogBytes) {
      // Aborted rather than closed: a close frame would have to queue behind the data the client
      // is not reading.
      Drop(id, QWebSocketProtocol::CloseCodeGoingAway, QString(), true);
      return;
    }
    client.socket->sendTextMessage(text);
  }

  void Drop(std::uint64_t id, QWebSocketProtocol::CloseCode code, const QString& reason,
            bool abort = false) {
    QWebSocket* socket = Take(id);
    if (socket == nullptr) return;
    if (abort) {
      socket->abort();
      // Deleted later because this may be running inside one of the socket's own signals.
      socket->deleteLater();
      return;
    }
    Retire(socket, code, reason);
  }

  // A client that has gone.
  void Forget(std::uint64_t id) {
    if (QWebSocket* socket = Take(id)) socket->deleteLater();
  }

  // The client's socket, no longer a client and no longer heard; nullptr when it has gone.
  QWebSocket* Take(std::uint64_t id) {
    // Later calls for the same id get nullptr, so only one caller ever has the socket to dispose
    // of.
    const auto it = clients_.find(id);
    if (it == clients_.end()) return nullptr;
    QWebSocket* socket = it->second.socket;
    clients_.erase(it);
    shared_.clients = clients_.size();
    // Removes only the connections to this worker. Those that Retire makes have the socket itself
    // as receiver.
    QObject::disconnect(socket, nullptr, this, nullptr);
    return socket;
  }

  // Closes a socket that is no client (any more), cut off if it does not close in time.
  static void Retire(QWebSocket* socket, QWebSocketProtocol::CloseCode code,
                     const QString& reason) {
    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    // With the socket as its context, the timer does not fire once the socket has been deleted.
    QTimer::singleShot(kCloseGraceMs, socket, [socket] {
      socket->abort();
      socket->deleteLater();
    });
    // After the socket has finished with what it is reading now: closed in the middle of it,
    // Qt reads on from the closed connection and warns.
    QMetaObject::invokeMethod(
        socket, [socket, code, reason] { socket->close(code, reason); }, Qt::QueuedConnection);
  }

  Shared& shared_;
  const Config config_;
  const ApiTokens tokens_;
  const std::optional<QSslConfiguration> tls_;
  HttpFront* http_ = nullptr;
  std::map<std::uint64_t, Client> clients_;
  std::uint64_t nextId_ = 1;
};

ApiServer::ApiServer() : shared_(std::make_shared<Shared>()) {}

ApiServer::~ApiServer() { Stop(); }

std::optional<std::string> ApiServer::Start(const Config& config) {
  std::lock_guard life(shared_->lifecycle);
  // Running takes the other mutex, so it may be called while lifecycle is held.
  if (Running()) return "the API is already being served";
  if (config.certificate.has_value() != config.key.has_value()) {
    return "TLS for the API needs both a certificate and a key";
  }
  // Written as a negated comparison for the message rate, so that NaN is refused as well.
  if (config.maxMessageBytes <= 0 || !(config.maxMessagesPerSecond > 0) || config.maxClients <= 0 ||
      config.maxBacklogBytes <= 0 || config.maxWaitingRequests == 0) {
    return "the API's limits must all be above zero";
  }
  const bool secure = config.certificate.has_value();
  std::string warning;
  if (!secure && !config.address.isLoopback()) {
    if (!config.insecure) {
      return "the API address " + HostText(config.address) +
             " can be reached from the network: give a certificate and key for TLS, or allow "
             "plain HTTP explicitly";
    }
    warning = "the API on " + HostText(config.address) +
              " is plain HTTP: its tokens and traffic cross the network readable by anyone on "
              "the way";
  }

  ApiTokens tokens;
  // Tokens and TLS files are loaded before the thread is made, so that a failure here leaves
  // nothing to undo.
  if (std::optional<std::string> error = tokens.Load(config.folder)) return error;
  std::optional<QSslConfiguration> tls;
  if (secure) {
    tls.emplace();
    if (auto error = LoadTls(*config.certificate, *config.key, *tls)) return error;
  }
  InitConsoleResources();

  auto thread = std::make_unique<QThread>();
  thread->setObjectName(QStringLiteral("api"));
  // Made without a parent, since Qt does not move an object that has one to another thread. It is
  // therefore deleted by hand, here or in Stop.
  auto* worker = new Worker(*shared_, config, std::move(tokens), std::move(tls));
  worker->moveToThread(thread.get());
  thread->start();
  std::optional<std::string> error;
  // Blocks until Listen has returned, which keeps the captured reference to the local error valid.
  QMetaObject::invokeMethod(
      worker, [worker, &error] { error = worker->Listen(); }, Qt::BlockingQueuedConnection);
  if (error) {
    // The thread has to end before the worker is deleted, so that none of its events are still
    // being handled.
    thread->quit();
    thread->wait();
    delete worker;
    return error;
  }
  shared_->thread = std::move(thread);
  std::lock_guard lock(shared_->mutex);
  // From here on Reply and Publish reach the worker; while the pointer is null they do nothing.
  shared_->worker = worker;
  shared_->warning = warning;
  return std::nullopt;
}

void ApiServer::Stop() {
  std::lock_guard life(shared_->lifecycle);
  Worker* worker = nullptr;
  {
    std::lock_guard lock(shared_->mutex);
    // Cleared first, so that no further calls are posted. Those posted earlier are in the queue
    // ahead of Shutdown and still run.
    worker = std::exchange(shared_->worker, nullptr);
    shared_->port = 0;
    shared_->inbox.clear();
  }
  // Not running: a second Stop, or the destructor after one, ends here.
  if (worker == nullptr) return;
  // Waits until the sockets have been closed and deleted on their own thread, which must still be
  // running for that.
  QMetaObject::invokeMethod(
      worker, [worker] { worker->Shutdown(); }, Qt::BlockingQueuedConnection);
  shared_->thread->quit();
  shared_->thread->wait();
  shared_->thread.reset();
  delete worker;
}

std::string ApiServer::Warning() const {
  std::lock_guard lock(shared_->mutex);
  // Stays as the last successful Start left it, even after Stop; empty when there was nothing to
  // warn about.
  return shared_->warning;
}

bool ApiServer::Running() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->worker != nullptr;
}

quint16 ApiServer::Port() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->port;
}

std::size_t ApiServer::ClientCount() const { return shared_->clients; }

std::vector<ApiServer::Incoming> ApiServer::TakeRequests() {
  std::lock_guard lock(shared_->mutex);
  // Takes the whole list in one step under the lock, so a command arriving meanwhile goes into the
  // next batch.
  return std::exchange(shared_->inbox, {});
}

void ApiServer::SetWake(std::function<void()> wake) {
  std::lock_guard lock(shared_->mutex);
  // A previous callback that Receive has already copied may still run once after this returns.
  shared_->wake = std::move(wake);
}

void ApiServer::SetHello(const QJsonObject& fields) {
  std::lock_guard lock(shared_->mutex);
  // Affects later connections only; clients that have had their hello are not sent another.
  shared_->hello = fields;
}

void ApiServer::Reply(std::uint64_t client, const QJsonObject& message) {
  // Serialised before the lock is taken, so that the server's thread does not wait for it.
  const QString text = QString::fromUtf8(MessageText(message));
  std::lock_guard lock(shared_->mutex);
  if (Worker* worker = shared_->worker) {
    QMetaObject::invokeMethod(
        worker, [worker, client, text] { worker->Send(client, text); }, Qt::QueuedConnection);
  }
}

void ApiServer::Publish(const QJsonObject& event) { PublishTo(Access::kWatch, event); }

void ApiServer::PublishTo(Access access, const QJsonObject& event) {
  // The text is built once here and shared by all the clients it goes to.
  const QString text = QString::fromUtf8(MessageText(event));
  std::lock_guard lock(shared_->mutex);
  if (Worker* worker = shared_->worker) {
    QMetaObject::invokeMethod(
        worker, [worker, access, text] { worker->Broadcast(access, text); }, Qt::QueuedConnection);
  }
}

std::optional<ListenAddress> ParseListenAddress(std::string_view text, std::string* error) {
  auto fail = [&](const char* why) -> std::optional<ListenAddress> {
    if (error != nullptr) *error = why;
    return std::nullopt;
  };
  // The last colon splits address and port, so "[::1]:8073" gives the host "[::1]" and the port
  // 8073.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos)
    return fail("give an address and a port, such as 127.0.0.1:8073");
  std::string_view host = text.substr(0, colon);
  const std::string_view portText = text.substr(colon + 1);
  unsigned port = 0;
  const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  // The whole text has to be digits: an empty port or a sign is an error, "80x" leaves a rest, and
  // 65536 is out of range.
  if (ec != std::errc() || end != portText.data() + portText.size() || port > 65535) {
    return fail("the port is a number up to 65535 (0: any free port)");
  }
  // The brackets are only notation and are taken off before the address is parsed.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  ListenAddress where;
  where.port = static_cast<quint16>(port);
  // Only this one name is known, and it stands for the IPv4 loopback address; no name is looked
  // up.
  if (host == "localhost") {
    where.address = QHostAddress(QHostAddress::LocalHost);
  } else if (!where.address.setAddress(
                 QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size())))) {
    return fail("the address is a numeric IPv4 or IPv6 address, or localhost");
  }
  where.text = std::string(text);
  return where;
}

}  // namespace dalmire::api
