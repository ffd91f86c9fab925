// Where --api listens: the forms an operator types, and the refusals.
#include <gtest/gtest.h>

#include <string>

#include "api/api_server.h"

namespace dalmire::api {
namespace {

// Feeds a table of typed texts to ParseListenAddress and checks either the parsed address and port
// or the exact refusal message. A null address in a row marks a text that must be refused.
TEST(ListenAddress, TheFormsAnOperatorTypes) {
  struct Case {
    const char* text;
    const char* address;  // nullptr: refused
    quint16 port;
    const char* error;
  };
  const Case cases[] = {
      {"127.0.0.1:8073", "127.0.0.1", 8073, ""},
      {"localhost:8073", "127.0.0.1", 8073, ""},
      {"[::1]:8073", "::1", 8073, ""},
      {"0.0.0.0:0", "0.0.0.0", 0, ""},
      {"192.168.1.20:443", "192.168.1.20", 443, ""},
      {"8073", nullptr, 0, "give an address and a port, such as 127.0.0.1:8073"},
      {"127.0.0.1:", nullptr, 0, "the port is a number up to 65535 (0: any free port)"},
      {"127.0.0.1:65536", nullptr, 0, "the port is a number up to 65535 (0: any free port)"},
      {"127.0.0.1:80x", nullptr, 0, "the port is a number up to 65535 (0: any free port)"},
      {"shack.example:8073", nullptr, 0,
       "the address is a numeric IPv4 or IPv6 address, or localhost"},
      {":8073", nullptr, 0, "the address is a numeric IPv4 or IPv6 address, or localhost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const std::optional<ListenAddress> where = ParseListenAddress(c.text, &error);
    // A refused text has no value to look into, so the row ends after its message is checked.
    if (c.address == nullptr) {
      EXPECT_FALSE(where);
      EXPECT_EQ(error, c.error);
      continue;
    }
    // Has to be an assertion that stops the test, since the lines below dereference the result.
    ASSERT_TRUE(where) << error;
    EXPECT_EQ(where->address.toString().toStdString(), c.address);
    EXPECT_EQ(where->port, c.port);
    EXPECT_EQ(where->text, c.text);
  }
}

}  // namespace
}  // namespace dalmire::api
