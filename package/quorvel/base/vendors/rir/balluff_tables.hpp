// balluff_tables.hpp — the Balluff web master's tables: LED codes and what their colours mean per LED
// group, the module LEDs' result keys, and the log's severity and origin names. No Python.
#pragma once

#include <optional>
#include <string>

namespace balluff {

// "gnst" -> "green"; nullopt for a code not in the table.
std::optional<std::string> ledColour(const std::string& code);
// "MODST" -> "SF", "NETST" -> "BF"; every other key unchanged.
std::string ledField(const std::string& key);
// Meaning of a colour in an LED group ("US", "UA", "US2", "UA2", "SF", "BF", "cq", "dio"); nullopt when
// the group has no meaning for it.
std::optional<std::string> ledMeaning(const std::string& group, const std::string& colour);
// The page key of port LED `number`: "p", at least two digits, "Led".
std::string portLedKey(int number);

// Log entry names by code; nullopt outside the tables.
std::optional<std::string> severityName(long long code);
std::optional<std::string> originName(long long code);

}  // namespace balluff
