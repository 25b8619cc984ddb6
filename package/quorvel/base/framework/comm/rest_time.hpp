// rest_time.hpp — which form the "time" text of a REST gateway event has.
//
// Tested in this order: a leading "P" is an ISO 8601 duration (since the master started); else a
// "T" anywhere is an ISO 8601 date-time; else exactly two ":" is an ISO 8601 time of day; else
// exactly three ":" is days ":" hours ":" minutes ":" seconds "." fraction; anything else stays text.
#pragma once

#include <string_view>

namespace codec {

enum class RestTimeForm { Duration, DateTime, TimeOfDay, DaysAndTime, Text };

RestTimeForm classifyRestTime(std::string_view text);

}  // namespace codec
