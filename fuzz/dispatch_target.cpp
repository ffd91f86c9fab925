#include <QJsonObject>
#include <QJsonValue>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "api/api_protocol.h"
#include "harness.h"
#include "sandbox.h"
#include "station/control_ids.h"
#include "wiring/station_api.h"

namespace dalmire::fuzz {
namespace {

// The interface's clients as the dispatcher sees them, with nobody connected: what the
// station publishes is kept only as long as a property needs it.
class NoClients final : public api::Clients {
 public:
  bool Running() const override { return true; }
  std::size_t ClientCount() const override { return 1; }
  std::vector<api::Incoming> TakeRequests() override { return {}; }
  void SetHello(const QJsonObject&) override {}
  void Reply(std::uint64_t, const QJsonObject&) override {}
  void Publish(const QJsonObject& event) override {
    Require(event.value("type").isString(), "every event has a type");
  }
};

// At most this many messages an input: enough for a client's burst.
constexpr int kMessages = 64;

}  // namespace

int ApiDispatch(const std::uint8_t* data, std::size_t size) {
  // One station for the whole run, settled between inputs, as in the other targets.
  static Sandbox sandbox("fuzz-dispatch");
  static StationRig rig(sandbox.StationDir());
  Require(rig.Started(), "the station starts");
  static NoClients clients;
  static StationApi api(rig.Get(), clients,
                        {.send =
                             [](std::string line) {
                               // As the window sends a line: at the end of the transmit box, then
                               // TX.
                               StationPanes& panes = rig.Get().Panes();
                               panes.CaretToEnd(PaneId::kTxBox);
                               panes.InsertAtCaret(PaneId::kTxBox, line);
                               panes.Requests().PostClick(kIdTx);
                             },
                         .acknowledge = [](std::uint64_t) { return false; },
                         .setIdentity =
                             [](int command, const std::string& cp1252) {
                               rig.Get().SetIdentityField(command, cp1252);
                             },
                         .note = {}});
  rig.Settle();

  // Messages one per line, each as an operating client's.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t at = 0;
  for (int n = 0; n < kMessages && at <= input.size(); ++n) {
    const std::size_t end = std::min(input.find('\n', at), input.size());
    const auto parsed = api::ParseRequest(input.substr(at, end - at), api::Access::kOperate);
    at = end + 1;
    if (const auto* request = std::get_if<api::ApiRequest>(&parsed)) {
      const QJsonObject result = api.Dispatch({1, api::Access::kOperate, "127.0.0.1:1", *request});
      Require(result.value("ok").isBool(), "every result says ok or not");
      Require(result.value("ok").toBool() || !result.value("error").toString().isEmpty(),
              "a refusal says why");
    }
    rig.Run(200);
  }
  rig.Quiesce();
  RequireFolderKept(sandbox, rig);
  return 0;
}

}  // namespace dalmire::fuzz
