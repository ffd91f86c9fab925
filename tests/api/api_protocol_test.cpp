// The message layer: which messages are taken and how they read, the exact refusals a client
// sees, who may send what, and the bytes of the answers.
#include "api/api_protocol.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <string>
#include <variant>

namespace dalmire::api {
namespace {

// Feeds JSON text to ParseRequest and compares the outcome, a request or an error, with tables of
// expected values, then checks the bytes MessageText makes of results and events. The two message
// tables parse with operating access, so that only the form of a message decides; a separate test
// varies the access. Expected bodies go through the same Qt parser, so spacing and key order in
// the tables don't matter, and a mistyped one turns into an empty object. The tests share no state
// and can run in any order.
QJsonObject Json(const char* text) { return QJsonDocument::fromJson(text).object(); }

std::string Text(const QJsonObject& message) { return MessageText(message).toStdString(); }

// One accepted message and what parsing must make of it. The body is kept as JSON text so that a
// row stays a plain literal; "{}" stands for a command that hands on no fields.
struct Good {
  const char* message;
  const char* type;
  // Needs 64 bits: ids go up to 2^53, which is 9007199254740992.
  std::int64_t id;
  const char* body;  // the fields the station gets
};

// The type and the id are taken out of the body, and a field the command does not know is dropped
// without a refusal: send with "extra":[1,2] leaves just {"text":"x"}.
TEST(ApiProtocol, TakesWellFormedCommandsWithOnlyTheirOwnFields) {
  // Each command of the access table further down has at least one row here, so a new command
  // should get one too. Optional fields appear both ways: ask with and without text, set_identity
  // with the call alone and with the locator alone.
  const Good cases[] = {
      {R"({"type":"send","id":1,"text":"CQ CQ de Q1AAA"})", "send", 1,
       R"({"text":"CQ CQ de Q1AAA"})"},
      {R"({"type":"send","id":0,"text":""})", "send", 0, R"({"text":""})"},
      // Fields the command does not have are left out.
      {R"({"type":"send","id":2,"text":"x","extra":[1,2]})", "send", 2, R"({"text":"x"})"},
      {R"({"id":3,"type":"ask","call":"Q2BBB","command":"?"})", "ask", 3,
       R"({"call":"Q2BBB","command":"?"})"},
      {R"({"type":"ask","id":3,"call":"Q2BBB","command":"alert","text":"call me"})", "ask", 3,
       R"({"call":"Q2BBB","command":"alert","text":"call me"})"},
      {R"({"type":"transmit","id":4})", "transmit", 4, "{}"},
      {R"({"type":"receive","id":5})", "receive", 5, "{}"},
      {R"({"type":"pause","id":6})", "pause", 6, "{}"},
      {R"({"type":"speed","id":7,"speed":4.5})", "speed", 7, R"({"speed":4.5})"},
      {R"({"type":"active","id":8,"active":false})", "active", 8, R"({"active":false})"},
      {R"({"type":"acknowledge","id":9,"alert":12})", "acknowledge", 9, R"({"alert":12})"},
      {R"({"type":"files","id":10})", "files", 10, "{}"},
      {R"({"type":"fetch","id":11,"name":"photo.jpg"})", "fetch", 11, R"({"name":"photo.jpg"})"},
      {R"({"type":"store","id":12,"name":"a b.txt","content":"line\n"})", "store", 12,
       R"({"name":"a b.txt","content":"line\n"})"},
      {R"({"type":"heard","id":13})", "heard", 13, "{}"},
      {R"({"type":"log","id":14,"name":"Q2BBB"})", "log", 14, R"({"name":"Q2BBB"})"},
      {R"({"type":"identity","id":15})", "identity", 15, "{}"},
      {R"({"type":"set_identity","id":16,"call":"Q1AAA"})", "set_identity", 16,
       R"({"call":"Q1AAA"})"},
      {R"({"type":"set_identity","id":17,"locator":"JO01ab"})", "set_identity", 17,
       R"({"locator":"JO01ab"})"},
      {R"({"type":"ping","id":9007199254740992})", "ping", 9007199254740992, "{}"},
      // A whole number written with a fraction is still that number.
      {R"({"type":"ping","id":18.0})", "ping", 18, "{}"},
  };
  for (const Good& c : cases) {
    SCOPED_TRACE(c.message);
    const auto parsed = ParseRequest(c.message, Access::kOperate);
    // The streamed part runs only when the assertion fails. Reading the error from an accepted
    // message would throw instead.
    ASSERT_TRUE(std::holds_alternative<ApiRequest>(parsed)) << std::get<ApiError>(parsed).error;
    const ApiRequest& request = std::get<ApiRequest>(parsed);
    EXPECT_EQ(request.type, c.type);
    EXPECT_EQ(request.id, c.id);
    // Objects are compared whole, so a field too many in the body fails as surely as a missing
    // one.
    EXPECT_EQ(request.body, Json(c.body));
  }
}

// The limit of 1000 is tried from both sides, with texts whose length differs when counted in
// bytes, in UTF-16 units or in characters.
TEST(ApiProtocol, TextLimitsCountCharactersNotBytes) {
  // 1000 characters of two UTF-8 bytes each, and one more.
  QString text(1000, QChar(0xe4));
  // One object serves the three cases; just its text is replaced between them.
  QJsonObject message{{"type", "send"}, {"id", 1}, {"text", text}};
  // Serialized by the layer's own writer, so the text reaches the parser as real UTF-8. This first
  // one takes 2000 bytes for its 1000 characters.
  QByteArray bytes = MessageText(message);
  EXPECT_TRUE(
      std::holds_alternative<ApiRequest>(ParseRequest(bytes.toStdString(), Access::kOperate)));
  // A character outside the basic plane is one character, two UTF-16 units.
  message["text"] = QString(999, u'a') + QString::fromUtf8("\xf0\x9f\x98\x80");
  // 999 letters and one emoji are 1000 characters but 1001 UTF-16 units, so a limit checked
  // against QString::size() would refuse this message.
  bytes = MessageText(message);
  EXPECT_TRUE(
      std::holds_alternative<ApiRequest>(ParseRequest(bytes.toStdString(), Access::kOperate)));
  // 1001 characters, the smallest text that is too long.
  message["text"] = text + u'a';
  bytes = MessageText(message);
  const auto parsed = ParseRequest(bytes.toStdString(), Access::kOperate);
  ASSERT_TRUE(std::holds_alternative<ApiError>(parsed));
  EXPECT_EQ(std::get<ApiError>(parsed).error, "text: at most 1000 characters");
}

// One refused message with the exact answer. The id is empty where no usable one could be read,
// and otherwise is kept so that the client can match the refusal to its command.
struct Bad {
  const char* message;
  std::optional<std::int64_t> id;
  const char* error;
};

// The wording is compared in full because clients see it: the field's name first, then the reason.
TEST(ApiProtocol, RefusesMalformedMessagesWithTheirReason) {
  // Limits are tried one step beyond: the call has 17 characters against 16, the locator 11
  // against 10. The id 9007199254740993 is 2^53 + 1, which a double cannot hold; read as a double
  // it would round to 2^53 and pass. Values are not converted either: 1 is no boolean and "1" is
  // no id.
  const Bad cases[] = {
      {"", std::nullopt, "not a JSON object"},
      {"not json", std::nullopt, "not a JSON object"},
      {R"([{"type":"ping","id":1}])", std::nullopt, "not a JSON object"},
      {R"("ping")", std::nullopt, "not a JSON object"},
      {R"({"type":"ping","id":1} x)", std::nullopt, "not a JSON object"},
      {"{\"type\":\"ping\",\"id\":1,\"x\":\"\xff\"}", std::nullopt, "not a JSON object"},
      {R"({"id":1})", 1, "type: missing"},
      {R"({"type":7,"id":1})", 1, "type: must be a string"},
      {R"({"type":"launch","id":1})", 1, "type: unknown command"},
      {R"({"type":"Ping","id":1})", 1, "type: unknown command"},
      {R"({"type":"result","id":1})", 1, "type: unknown command"},
      {R"({"type":"ping"})", std::nullopt, "id: missing"},
      {R"({"type":"ping","id":"1"})", std::nullopt, "id: must be an integer from 0 to 2^53"},
      {R"({"type":"ping","id":-1})", std::nullopt, "id: must be an integer from 0 to 2^53"},
      {R"({"type":"ping","id":1.5})", std::nullopt, "id: must be an integer from 0 to 2^53"},
      {R"({"type":"ping","id":9007199254740993})", std::nullopt,
       "id: must be an integer from 0 to 2^53"},
      {R"({"type":"ping","id":1e300})", std::nullopt, "id: must be an integer from 0 to 2^53"},
      {R"({"type":"ping","id":null})", std::nullopt, "id: must be an integer from 0 to 2^53"},
      {R"({"type":"send","id":2})", 2, "text: missing"},
      {R"({"type":"send","id":2,"text":5})", 2, "text: must be a string"},
      {R"({"type":"send","id":2,"text":null})", 2, "text: must be a string"},
      {R"({"type":"ask","id":3,"call":"Q2BBB"})", 3, "command: missing"},
      {R"({"type":"ask","id":3,"call":"Q2BBBQ2BBBQ2BBBQ2","command":"?"})", 3,
       "call: at most 16 characters"},
      {R"({"type":"speed","id":4,"speed":"fast"})", 4, "speed: must be a number"},
      {R"({"type":"active","id":5,"active":1})", 5, "active: must be true or false"},
      {R"({"type":"acknowledge","id":6,"alert":-2})", 6,
       "alert: must be an integer from 0 to 2^53"},
      {R"({"type":"acknowledge","id":6,"alert":2.5})", 6,
       "alert: must be an integer from 0 to 2^53"},
      {R"({"type":"fetch","id":7,"name":"../setup.txt"})", 7, "name: must be a plain file name"},
      {R"({"type":"fetch","id":7,"name":"Shared/a.txt"})", 7, "name: must be a plain file name"},
      {R"({"type":"fetch","id":7,"name":"..\\a.txt"})", 7, "name: must be a plain file name"},
      {R"({"type":"fetch","id":7,"name":".hidden"})", 7, "name: must be a plain file name"},
      {R"({"type":"fetch","id":7,"name":""})", 7, "name: must be a plain file name"},
      {R"({"type":"fetch","id":7,"name":"a\nb"})", 7, "name: must be a plain file name"},
      {R"({"type":"fetch","id":7,"name":"a\u0000b"})", 7, "name: must be a plain file name"},
      {R"({"type":"store","id":8,"name":"a.txt"})", 8, "content: missing"},
      {R"({"type":"log","id":9,"name":"/etc/passwd"})", 9, "name: must be a plain file name"},
      {R"({"type":"set_identity","id":10})", 10, "call or locator: one is needed"},
      {R"({"type":"set_identity","id":10,"locator":"JO01ab12345"})", 10,
       "locator: at most 10 characters"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.message);
    // With the highest access held, "not allowed" cannot hide the refusal a row is about.
    const auto parsed = ParseRequest(c.message, Access::kOperate);
    ASSERT_TRUE(std::holds_alternative<ApiError>(parsed));
    const ApiError& error = std::get<ApiError>(parsed);
    // Two optionals are compared, so a row without an id also checks that none was made up for the
    // answer.
    EXPECT_EQ(error.id, c.id);
    EXPECT_EQ(error.error, c.error);
  }
}

// Checks the access each command declares and that ParseRequest enforces it.
TEST(ApiProtocol, EachCommandNeedsItsToken) {
  // Written out by hand rather than taken from Commands(), so a change to what a command needs
  // fails here until this table is changed as well.
  const std::pair<const char*, Access> table[] = {
      {"send", Access::kOperate},
      {"ask", Access::kOperate},
      {"transmit", Access::kOperate},
      {"receive", Access::kOperate},
      {"pause", Access::kOperate},
      {"speed", Access::kOperate},
      {"active", Access::kOperate},
      {"acknowledge", Access::kOperate},
      {"files", Access::kWatch},
      {"fetch", Access::kWatch},
      {"store", Access::kOperate},
      {"heard", Access::kWatch},
      {"log", Access::kWatch},
      {"identity", Access::kWatch},
      {"set_identity", Access::kOperate},
      {"ping", Access::kWatch},
  };
  // The rows name different commands and the loop finds each of them, so equal counts mean that no
  // command is left out of the table.
  ASSERT_EQ(Commands().size(), std::size(table));
  for (const auto& [type, needs] : table) {
    SCOPED_TRACE(type);
    const CommandSpec* command = FindCommand(type);
    // Stops the test here, since the next line reads through the pointer.
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->needs, needs);
    // Refused for lack of access before its fields are looked at: a client learns nothing
    // about a command it may not use.
    const std::string message = std::string(R"({"id":5,"type":")") + type + "\"}";
    // Operating access is left out because it is enough for each row.
    for (const Access held : {Access::kNone, Access::kWatch}) {
      const auto parsed = ParseRequest(message, held);
      // Relies on the levels being ordered from none over watching to operating. Files with watch
      // access is skipped, for example, while files with none must be refused.
      if (held >= needs) continue;
      ASSERT_TRUE(std::holds_alternative<ApiError>(parsed));
      // The message has no fields, so send with enough access would get "text: missing". Getting
      // this error instead shows that access is checked first; the id still comes back.
      EXPECT_EQ(std::get<ApiError>(parsed).error, "not allowed");
      EXPECT_EQ(std::get<ApiError>(parsed).id, 5);
    }
  }
  // The loop looks at refusals only; this shows that watch access does let a watcher's command
  // through.
  EXPECT_TRUE(std::holds_alternative<ApiRequest>(
      ParseRequest(R"({"type":"fetch","id":1,"name":"a.txt"})", Access::kWatch)));
}

// The expected texts can be fixed byte for byte because QJsonObject keeps its keys sorted: id
// comes before ok, and ok before type, however the object was filled.
TEST(ApiProtocol, AnswersAndEventsAreCompactUtf8) {
  EXPECT_EQ(Text(ResultOk(7)), R"({"id":7,"ok":true,"type":"result"})");
  // The answer's own fields stay whatever the extra ones say.
  EXPECT_EQ(Text(ResultOk(9007199254740992, Json(R"({"type":"x","ok":false,"id":1,"n":2})"))),
            R"({"id":9007199254740992,"n":2,"ok":true,"type":"result"})");
  EXPECT_EQ(Text(ResultError(3, "not allowed")),
            R"({"error":"not allowed","id":3,"ok":false,"type":"result"})");
  // Without an id the field is sent as null, not left out, so a result has the same shape either
  // way.
  EXPECT_EQ(Text(ResultError(std::nullopt, "not a JSON object")),
            R"({"error":"not a JSON object","id":null,"ok":false,"type":"result"})");
  // Mixes what must stay as it is, two letters of two UTF-8 bytes each, with what JSON has to
  // escape, the quotes and the line break.
  const QJsonObject event{{"type", "received"},
                          {"text", QString::fromUtf8("gr\xc3\xbc\xc3\x9f \"1\"\n")}};
  EXPECT_EQ(MessageText(event),
            QByteArray("{\"text\":\"gr\xc3\xbc\xc3\x9f \\\"1\\\"\\n\",\"type\":\"received\"}"));
}

}  // namespace
}  // namespace dalmire::api
