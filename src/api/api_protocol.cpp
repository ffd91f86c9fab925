/*
 * Turns the text of one message into a checked request or a refusal, and builds the JSON objects
 * sent back. A constant table gives each command its access level and fields, and ParseRequest
 * walks it: first the JSON itself, then type, id, access and fields, stopping at the first
 * failure. Only fields named in the table are copied into the request, so code behind it can read
 * them without checking their kinds again. Nothing here keeps state between calls.
 */
#include "api/api_protocol.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>
#include <array>
#include <cmath>

namespace dalmire::api {
namespace {

constexpr int kCallLimit = 16;
constexpr int kLocatorLimit = 10;
constexpr int kNameLimit = 255;
// Larger than any message the server takes: the message size limit is what bounds it.
constexpr int kContentLimit = 1 << 20;

constexpr std::array<FieldSpec, 1> kSendFields{{{"text", FieldKind::kText, true, 1000}}};
// "text": what follows the command character (an alert's or a relay's words, a file name).
constexpr std::array<FieldSpec, 3> kAskFields{{{"call", FieldKind::kText, true, kCallLimit},
                                               {"command", FieldKind::kText, true, 1000},
                                               {"text", FieldKind::kText, false, 1000}}};
constexpr std::array<FieldSpec, 1> kSpeedFields{{{"speed", FieldKind::kNumber, true}}};
constexpr std::array<FieldSpec, 1> kActiveFields{{{"active", FieldKind::kBool, true}}};
constexpr std::array<FieldSpec, 1> kAcknowledgeFields{{{"alert", FieldKind::kCount, true}}};
constexpr std::array<FieldSpec, 1> kNameFields{{{"name", FieldKind::kFileName, true, kNameLimit}}};
constexpr std::array<FieldSpec, 2> kStoreFields{
    {{"name", FieldKind::kFileName, true, kNameLimit},
     {"content", FieldKind::kText, true, kContentLimit}}};
constexpr std::array<FieldSpec, 2> kIdentityFields{
    {{"call", FieldKind::kText, false, kCallLimit},
     {"locator", FieldKind::kText, false, kLocatorLimit}}};

// The array size has to match the number of entries. Set too high, it would leave blank entries at
// the end whose empty type matches a message with "type":"". The spans point at the field arrays
// above, which therefore need static lifetime.
constexpr std::array<CommandSpec, 16> kCommands{{
    {"send", Access::kOperate, kSendFields},
    {"ask", Access::kOperate, kAskFields},
    {"transmit", Access::kOperate, {}},
    {"receive", Access::kOperate, {}},
    {"pause", Access::kOperate, {}},
    {"speed", Access::kOperate, kSpeedFields},
    {"active", Access::kOperate, kActiveFields},
    {"acknowledge", Access::kOperate, kAcknowledgeFields},
    {"files", Access::kWatch, {}},
    {"fetch", Access::kWatch, kNameFields},
    {"store", Access::kOperate, kStoreFields},
    {"heard", Access::kWatch, {}},
    {"log", Access::kWatch, kNameFields},
    {"identity", Access::kWatch, {}},
    {"set_identity", Access::kOperate, kIdentityFields, true},
    {"ping", Access::kWatch, {}},
}};

// Characters as a reader counts them: a pair of UTF-16 surrogates is one.
qsizetype Characters(const QString& text) {
  // A letter followed by an emoji is three UTF-16 units but counts as 2, because the second half
  // of the pair is skipped.
  qsizetype count = 0;
  for (const QChar c : text) {
    if (!c.isLowSurrogate()) ++count;
  }
  return count;
}

// One name inside one folder: nothing that leaves it, names no folder and hides nothing.
bool PlainFileName(const QString& name) {
  // The leading dot covers "." and ".." as well as hidden files.
  if (name.isEmpty() || name.startsWith(u'.')) return false;
  for (const QChar c : name) {
    // Both kinds of slash are refused on every platform, and so are control characters, DEL
    // included.
    if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
  }
  return true;
}

// The integer in `value` when it is a whole number from 0 to kMaxId.
std::optional<std::int64_t> Count(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  // toInteger gives the default for a number that is not whole, so 1.5 becomes -1 and is refused
  // by the same test as a negative one.
  const qint64 n = value.toInteger(-1);
  if (n < 0 || n > kMaxId) return std::nullopt;
  return n;
}

// Builds texts such as "speed: must be a number", with the field's name in front.
std::string Named(std::string_view field, std::string_view what) {
  std::string text(field);
  text += ": ";
  text += what;
  return text;
}

// Empty when `value` fits `field`, else why not.
std::string CheckField(const FieldSpec& field, const QJsonValue& value) {
  switch (field.kind) {
    case FieldKind::kText:
    // Both string kinds share the type and length checks; a file name then has to pass one more.
    case FieldKind::kFileName: {
      if (!value.isString()) return Named(field.name, "must be a string");
      const QString text = value.toString();
      if (Characters(text) > field.limit) {
        return Named(field.name, "at most " + std::to_string(field.limit) + " characters");
      }
      if (field.kind == FieldKind::kFileName && !PlainFileName(text)) {
        return Named(field.name, "must be a plain file name");
      }
      return {};
    }
    case FieldKind::kNumber:
      if (!value.isDouble() || !std::isfinite(value.toDouble())) {
        return Named(field.name, "must be a number");
      }
      return {};
    case FieldKind::kBool:
      if (!value.isBool()) return Named(field.name, "must be true or false");
      return {};
    case FieldKind::kCount:
      // This tests whether there is a number, not its value, so 0 passes.
      if (!Count(value)) return Named(field.name, "must be an integer from 0 to 2^53");
      return {};
  }
  // Reached only by a kind outside the enumeration. Without a default case, the compiler can warn
  // when a new kind is not handled above.
  return Named(field.name, "unknown kind");
}

}  // namespace

std::span<const CommandSpec> Commands() { return kCommands; }

const CommandSpec* FindCommand(std::string_view type) {
  // The match is exact, case included. The pointer handed out leads into the constant table and
  // stays valid for the whole run.
  for (const CommandSpec& command : kCommands) {
    if (command.type == type) return &command;
  }
  return nullptr;
}

std::variant<ApiRequest, ApiError> ParseRequest(std::string_view text, Access held) {
  QJsonParseError parseError{};
  const QJsonDocument document = QJsonDocument::fromJson(
      QByteArray(text.data(), static_cast<qsizetype>(text.size())), &parseError);
  if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
    return ApiError{std::nullopt, "not a JSON object"};
  }
  const QJsonObject message = document.object();

  // The id first, so that every later refusal can name the command it answers.
  const QJsonValue idValue = message.value(QLatin1String("id"));
  // Empty both when the id is missing and when it is malformed; idValue tells the two apart
  // further down.
  const std::optional<std::int64_t> id = Count(idValue);

  const QJsonValue typeValue = message.value(QLatin1String("type"));
  // Type problems are reported before id problems: a message with neither gets "type: missing"
  // with a null id.
  if (typeValue.isUndefined()) return ApiError{id, "type: missing"};
  if (!typeValue.isString()) return ApiError{id, "type: must be a string"};
  const QByteArray type = typeValue.toString().toUtf8();
  const CommandSpec* command = FindCommand(std::string_view(type.data(), type.size()));
  if (command == nullptr) return ApiError{id, "type: unknown command"};

  if (idValue.isUndefined()) return ApiError{std::nullopt, "id: missing"};
  if (!id) return ApiError{std::nullopt, "id: must be an integer from 0 to 2^53"};

  // Relies on the order of the enumerators, kNone below kWatch below kOperate. A client with
  // kWatch is refused "send" but may use "ping".
  if (held < command->needs) return ApiError{id, "not allowed"};

  ApiRequest request{std::string(command->type), *id, {}};
  for (const FieldSpec& field : command->fields) {
    const QString name = QString::fromLatin1(field.name.data(), field.name.size());
    const QJsonValue value = message.value(name);
    // Undefined means that the key is absent. An explicit null is a value and goes on to
    // CheckField, so even an optional text given as null is refused.
    if (value.isUndefined()) {
      if (field.required) return ApiError{id, Named(field.name, "missing")};
      continue;
    }
    if (std::string why = CheckField(field, value); !why.empty()) return ApiError{id, why};
    request.body.insert(name, value);
  }
  // With neither field given, set_identity is answered "call or locator: one is needed". An empty
  // string counts as given.
  if (command->needsAField && request.body.isEmpty()) {
    std::string names;
    for (const FieldSpec& field : command->fields) {
      if (!names.empty()) names += " or ";
      names += field.name;
    }
    return ApiError{id, Named(names, "one is needed")};
  }
  return request;
}

QJsonObject ResultOk(std::int64_t id, const QJsonObject& extra) {
  // The extra fields go in first, so that the inserts below overwrite any that use the same names.
  QJsonObject result = extra;
  result.insert(QLatin1String("type"), QLatin1String("result"));
  result.insert(QLatin1String("id"), static_cast<qint64>(id));
  result.insert(QLatin1String("ok"), true);
  return result;
}

QJsonObject ResultError(std::optional<std::int64_t> id, std::string_view error) {
  QJsonObject result;
  result.insert(QLatin1String("type"), QLatin1String("result"));
  // A default QJsonValue is null, so the key is present even without an id.
  result.insert(QLatin1String("id"), id ? QJsonValue(static_cast<qint64>(*id)) : QJsonValue());
  result.insert(QLatin1String("ok"), false);
  result.insert(QLatin1String("error"),
                QString::fromUtf8(error.data(), static_cast<qsizetype>(error.size())));
  return result;
}

QJsonObject ResultError(const ApiError& error) { return ResultError(error.id, error.error); }

QByteArray MessageText(const QJsonObject& message) {
  return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

}  // namespace dalmire::api
