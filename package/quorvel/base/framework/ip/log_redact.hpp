// log_redact.hpp — the printable form of a request or answer body for the send and receive log lines:
// credentials (passwords, tokens, session identifiers, authorisation values) never reach a log.
//
// A JSON body keeps its shape; the value of every member named as a credential (the whole name, its
// escapes read, case-insensitive: "password", "passwd", "token", "auth", "sessionId", "JSESSIONID", ...)
// becomes "***", nested values included; a member whose name merely contains such a name ("passive")
// is shown as it is. A body that is not JSON is shown unchanged unless a credential name stands in it
// as a word of its own; then only its length is shown.
#pragma once

#include <string>
#include <string_view>

namespace fw::ip::logsafe {

std::string redactSecrets(std::string_view body);

// True when `name`, as a whole, is a credential name (case-insensitive).
bool isSecretName(std::string_view name);

}  // namespace fw::ip::logsafe
