/*
 * Turns the operator's options into a server configuration and starts the server with it; when the
 * address cannot be parsed or the start fails, url and warning are left as they were.
 */
#include "wiring/api_start.h"

namespace dalmire {

namespace fs = std::filesystem;

std::optional<std::string> StartApiServer(api::ApiServer& server, const ApiOptions& options,
                                          const fs::path& folder, std::string* url,
                                          std::string* warning) {
  std::string error;
  const std::optional<api::ListenAddress> where = api::ParseListenAddress(options.address, &error);
  if (!where) return error;
  api::ApiServer::Config config;
  config.address = where->address;
  config.port = where->port;
  config.folder = folder;
  if (options.certificate) config.certificate = *options.certificate;
  if (options.key) config.key = *options.key;
  config.insecure = options.insecure;
  if (std::optional<std::string> failed = server.Start(config)) return failed;
  if (warning != nullptr) *warning = server.Warning();
  // The port bound, which port 0 leaves to the system.
  const std::string host = where->text.substr(0, where->text.rfind(':'));
  if (url != nullptr) {
    *url = std::string(config.certificate ? "https://" : "http://") + host + ":" +
           std::to_string(server.Port()) + "/";
  }
  return std::nullopt;
}

}  // namespace dalmire
