// log_redact.hpp — the printable form of a request or answer body for the send and receive log lines:
// credentials (passwords, tokens, session identifiers, authorisation values) never reach a log.
//
// A JSON body keeps its shape; the value of every member whose name holds one of the credential words
// (case-insensitive: "pass", "pwd", "secret", "token", "auth", "session", "cookie", "apikey",
// "api_key", "credential") becomes "***", nested values included. A member name with an escape is
// treated as a credential, since its words cannot be read plainly. A body that is not JSON is shown
// unchanged unless it holds a credential word anywhere; then only its length is shown.
#pragma once

#include <string>
#include <string_view>

namespace fw::ip::logsafe {

std::string redactSecrets(std::string_view body);

// True when `name` holds a credential word (case-insensitive).
bool isSecretName(std::string_view name);

}  // namespace fw::ip::logsafe
