// The network interface's messages: one JSON object per WebSocket text message, named by its
// "type". Incoming commands are checked here against one table (their fields, and which
// token they need) before anything else sees them; answers and events are built here too.
// Pure functions without sockets, so that the parser can be fuzzed on its own.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "api/api_access.h"

namespace dalmire::api {

// Ids above this do not survive a JavaScript number.
inline constexpr std::int64_t kMaxId = std::int64_t{1} << 53;

// The kinds of value a command's field may hold.
enum class FieldKind {
  kText,      // a string of at most `limit` characters
  kFileName,  // a string of at most `limit` characters naming one file: no folder, no dots
  kNumber,    // any finite number
  kBool,      // true or false
  kCount,     // an integer from 0 to kMaxId
};

struct FieldSpec {
  std::string_view name;
  FieldKind kind;
  bool required;
  int limit = 0;  // characters, for the string kinds
};

struct CommandSpec {
  std::string_view type;
  Access needs;
  std::span<const FieldSpec> fields;
  // At least one of the (optional) fields must be present.
  bool needsAField = false;
};

// Every command a client may send, in a fixed order.
std::span<const CommandSpec> Commands();

// The entry for `type`, or nullptr for an unknown one.
const CommandSpec* FindCommand(std::string_view type);

// One checked command. `body` holds the command's own fields only, each of its declared
// kind; anything else the message carried is left out.
struct ApiRequest {
  std::string type;
  std::int64_t id = 0;
  QJsonObject body;
};

// Why a message was refused, with its id when the message had a valid one.
struct ApiError {
  std::optional<std::int64_t> id;
  std::string error;
};

// Checks one incoming text message from a client holding `held`. A command that needs more
// than `held` is refused as "not allowed" before its fields are looked at.
std::variant<ApiRequest, ApiError> ParseRequest(std::string_view text, Access held);

// {"type":"result","id":N,"ok":true} with `extra`'s fields added (never replacing those three).
QJsonObject ResultOk(std::int64_t id, const QJsonObject& extra = {});

// {"type":"result","id":N,"ok":false,"error":"..."}; the id is null when it was unknown.
QJsonObject ResultError(std::optional<std::int64_t> id, std::string_view error);
QJsonObject ResultError(const ApiError& error);

// An object as one message: compact JSON in UTF-8.
QByteArray MessageText(const QJsonObject& message);

// A checked command from a client.
struct Incoming {
  std::uint64_t client = 0;
  Access access = Access::kNone;
  std::string peer;  // "address:port", "[v6 address]:port"
  ApiRequest request;
};

// The interface's clients as the station sees them: the commands they sent, and what goes
// back to one of them or to all. The server is one; a test or a fuzzer may be another.
class Clients {
 public:
  virtual ~Clients() = default;
  virtual bool Running() const = 0;
  virtual std::size_t ClientCount() const = 0;
  // The checked commands that arrived since the last call, oldest first.
  virtual std::vector<Incoming> TakeRequests() = 0;
  // Fields added to the hello each client gets on connecting.
  virtual void SetHello(const QJsonObject& fields) = 0;
  // To one client; nothing when it has gone.
  virtual void Reply(std::uint64_t client, const QJsonObject& message) = 0;
  // To every connected client, in the order of the calls.
  virtual void Publish(const QJsonObject& event) = 0;
};

}  // namespace dalmire::api
