// log_levels.hpp — the levels of the system's Logger: its level methods, their numbers and heads.
// Logger's methods are made from this table, and log() below drops a message the Logger would drop
// without calling it.
#pragma once

namespace qv {

struct LogLevel {
  const char* method;
  const char* msgArg;
  int level;
  const char* head;
};

inline constexpr LogLevel kLogLevels[] = {
    {"deprecated", "msg", 0, "DEPRECATED: "},
    {"error", "msg", 1, "ERROR: "},
    {"warning", "msg", 2, "WARNING: "},
    {"info", "msg", 3, "INFO: "},
    {"rw", "msg", 4, "R/W: "},
    {"rwr", "msg", 5, "R/W Result: "},
    {"rwv", "msg", 5, "R/W Value: "},
    {"rwd", "msg", 6, "R/W Data: "},
    {"debug", "msg", 9, "DEBUG: "},
    {"debugExecute", "methodCall", 9, "DEBUG: calling "},
    {"debugPeriodic", "msg", 10, "DEBUG: "},
    {"debugSendRecv", "msg", 11, "DEBUG: "},
};

// Levels from here on print only while the class's debug access is open.
inline constexpr int kFirstDebugLevel = 9;

}  // namespace qv
