// Starting the network interface where the operator asked for it, for both front ends.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "api/api_server.h"

namespace dalmire {

// Where and how a front end serves the interface, as the operator gave it.
struct ApiOptions {
  std::string address;  // "ADDRESS:PORT"
  std::optional<std::string> certificate;
  std::optional<std::string> key;
  bool insecure = false;
};

// Starts `server` for the station in `folder`: nothing, and in `url` where it listens (the
// port the system chose for port 0) and in `warning` what the operator should read; or the
// reason it cannot.
std::optional<std::string> StartApiServer(api::ApiServer& server, const ApiOptions& options,
                                          const std::filesystem::path& folder, std::string* url,
                                          std::string* warning);

}  // namespace dalmire
