// The station's network interface: HTTP with one WebSocket endpoint (/api?token=...) and a
// browser console at /. It runs on a thread of its own with its own Qt event loop, so a
// front end without one can use it; every member may be called from any thread.
//
// Commands arrive checked (ApiRequest) and are taken by the station's loop with
// TakeRequests(); the station answers with Reply() and tells every client with Publish().
// Malformed commands, and operate commands from a watching client, are answered here and
// never reach the station. A client that floods, sends oversized messages or stops reading
// is dropped: no client can block the station or make it hold memory without bound.
#pragma once

#include <QHostAddress>
#include <QJsonObject>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/api_access.h"
#include "api/api_protocol.h"

namespace dalmire::api {

// Where the interface listens, from "ADDRESS:PORT" ("127.0.0.1:8073", "[::1]:8073",
// "localhost:8073", "0.0.0.0:8073"); `text` is the form to show an operator.
struct ListenAddress {
  QHostAddress address;
  quint16 port = 0;
  std::string text;
};
// Nothing, and why in `error`, for anything else; no name is looked up but "localhost".
std::optional<ListenAddress> ParseListenAddress(std::string_view text, std::string* error);

class ApiServer final : public Clients {
 public:
  struct Config {
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 0;              // 0: any free port; Port() tells which
    std::filesystem::path folder;  // where the token files are
    // PEM files; both or neither. Required for an address that is not the loopback.
    std::optional<std::filesystem::path> certificate;
    std::optional<std::filesystem::path> key;
    // Serve plain HTTP on a non-loopback address anyway (Start then gives a warning).
    bool insecure = false;

    qint64 maxMessageBytes = 64 * 1024;
    double maxMessagesPerSecond = 30;
    int maxClients = 64;
    // A client with more than this waiting to be sent to it is not reading: dropped.
    qint64 maxBacklogBytes = 4 * 1024 * 1024;
    // Commands waiting for TakeRequests(); more are answered "busy".
    std::size_t maxWaitingRequests = 1024;
  };

  using Incoming = api::Incoming;

  ApiServer();
  ~ApiServer() override;  // stops
  ApiServer(const ApiServer&) = delete;
  ApiServer& operator=(const ApiServer&) = delete;

  // Loads or makes the tokens and starts serving; an error text when it cannot (nothing is
  // left running then). Refuses a non-loopback address without TLS unless `insecure`.
  [[nodiscard]] std::optional<std::string> Start(const Config& config);
  // Something the operator should read after a successful Start (plain HTTP on a network),
  // empty when there is nothing to say.
  std::string Warning() const;
  // Closes every client and ends the server's thread. Not from the wake-up callback.
  void Stop();

  bool Running() const override;
  quint16 Port() const;  // the port bound, 0 when not running
  std::size_t ClientCount() const override;

  // The checked commands that arrived since the last call, oldest first.
  std::vector<Incoming> TakeRequests() override;
  // Called on the server's thread whenever a command is queued for TakeRequests(): it
  // should only wake the station's loop.
  void SetWake(std::function<void()> wake);

  // Fields added to the hello each client gets on connecting (type, access and version are
  // kept).
  void SetHello(const QJsonObject& fields) override;

  // To one client; nothing when it has gone.
  void Reply(std::uint64_t client, const QJsonObject& message) override;
  // To every connected client, in the order of the calls.
  void Publish(const QJsonObject& event) override;
  // To the clients holding at least `access`.
  void PublishTo(Access access, const QJsonObject& event);

 private:
  struct Shared;
  class Worker;
  std::shared_ptr<Shared> shared_;
};

}  // namespace dalmire::api
