// The network interface's messages: one JSON object per WebSocket text message, named by its
// "type". Incoming commands are checked here against one table (their fields, and which
// token they need) before anything else sees them; answers and events are built here too.
// Pure functions without sockets, so that the parser can be fuzzed on its own.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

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

}  // namespace dalmire::api
