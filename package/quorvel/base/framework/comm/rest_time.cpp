// rest_time.cpp — classification of REST event time texts (forms in rest_time.hpp).
#include "framework/comm/rest_time.hpp"

#include <algorithm>

namespace codec {

RestTimeForm classifyRestTime(std::string_view text) {
  if (!text.empty() && text.front() == 'P') return RestTimeForm::Duration;
  if (text.find('T') != std::string_view::npos) return RestTimeForm::DateTime;
  switch (std::count(text.begin(), text.end(), ':')) {
    case 2:
      return RestTimeForm::TimeOfDay;
    case 3:
      return RestTimeForm::DaysAndTime;
    default:
      return RestTimeForm::Text;
  }
}

}  // namespace codec
