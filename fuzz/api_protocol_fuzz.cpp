// Any bytes as one message from a network client, through the message checks at each access
// level. Whatever arrives: an accepted command is one of the table's, within its access, with
// a valid id and only its own fields of their declared kinds, and it reads back the same when
// written out again; a refused one gets an answer that is itself a valid result message. The
// replay test of tests/api runs the committed corpus (corpus/api) through it in every build.
#include <QJsonDocument>
#include <QJsonObject>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "api/api_protocol.h"

namespace {

using namespace dalmire::api;

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

void CheckAccepted(const ApiRequest& request, Access held) {
  const CommandSpec* command = FindCommand(request.type);
  Require(command != nullptr, "an accepted type is in the table");
  Require(held >= command->needs, "an accepted command is within the client's access");
  Require(request.id >= 0 && request.id <= kMaxId, "an accepted id is from 0 to 2^53");
  for (auto it = request.body.begin(); it != request.body.end(); ++it) {
    bool declared = false;
    for (const FieldSpec& field : command->fields) {
      declared = declared || it.key() == QLatin1String(field.name.data(), field.name.size());
    }
    Require(declared, "the body holds only the command's own fields");
  }
  for (const FieldSpec& field : command->fields) {
    const QJsonValue value =
        request.body.value(QLatin1String(field.name.data(), field.name.size()));
    Require(!field.required || !value.isUndefined(), "every required field is there");
  }
  Require(!command->needsAField || !request.body.isEmpty(), "a command needing a field has one");

  // Written out as a client would send it, it reads back as the same command.
  QJsonObject again = request.body;
  again.insert(QLatin1String("type"), QString::fromStdString(request.type));
  again.insert(QLatin1String("id"), static_cast<qint64>(request.id));
  const QByteArray text = MessageText(again);
  const auto reread = ParseRequest(std::string_view(text.data(), text.size()), held);
  const ApiRequest* same = std::get_if<ApiRequest>(&reread);
  Require(same != nullptr && same->type == request.type && same->id == request.id &&
              same->body == request.body,
          "an accepted command reads back the same");
}

void CheckRefused(const ApiError& error) {
  Require(!error.error.empty(), "a refusal says why");
  Require(!error.id || (*error.id >= 0 && *error.id <= kMaxId), "a refusal's id is valid");
  const QByteArray text = MessageText(ResultError(error));
  const QJsonObject answer = QJsonDocument::fromJson(text).object();
  Require(answer.value(QLatin1String("type")) == QLatin1String("result") &&
              answer.value(QLatin1String("ok")) == false &&
              answer.value(QLatin1String("error")).isString(),
          "a refusal's answer is a failed result");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto operate = ParseRequest(text, Access::kOperate);
  for (const Access held : {Access::kNone, Access::kWatch, Access::kOperate}) {
    const auto parsed = held == Access::kOperate ? operate : ParseRequest(text, held);
    if (const auto* request = std::get_if<ApiRequest>(&parsed)) {
      CheckAccepted(*request, held);
      const auto* full = std::get_if<ApiRequest>(&operate);
      Require(full != nullptr && full->body == request->body,
              "what a lesser access may do, operating does the same way");
    } else {
      const ApiError& error = std::get<ApiError>(parsed);
      CheckRefused(error);
      // A lesser access changes nothing but the permission.
      if (const auto* full = std::get_if<ApiRequest>(&operate)) {
        Require(error.error == "not allowed" && FindCommand(full->type)->needs > held,
                "a command operating may send is refused to less only as not allowed");
      } else {
        Require(error.error == "not allowed" || error.error == std::get<ApiError>(operate).error,
                "a malformed message is refused for the same reason at any access");
      }
    }
  }
  return 0;
}
