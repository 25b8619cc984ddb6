// log_redact.hpp — the printable form of a request or answer body for the send and receive log lines:
// credentials (passwords, tokens, session identifiers, authorisation values) never reach a log.
//
// A JSON body keeps its shape; the value of every member named as a credential (its escapes read,
// case-insensitive: a known name such as "password", "auth" or "JSESSIONID", a name holding a part such
// as "password", "token" or "secret", or a word such as "pass" or "auth": "userPassword", "x_api_key",
// "basicAuth") becomes "***", nested values included; "passive", "authority" and "compass" are shown
// as they are. A body that is not JSON is shown unchanged unless one of its words is such a name;
// then only its length is shown.
#pragma once

#include <string>
#include <string_view>

namespace fw::ip::logsafe {

std::string redactSecrets(std::string_view body);

// True when `name` is a credential's name, as above.
bool isSecretName(std::string_view name);

}  // namespace fw::ip::logsafe
