// rest_time_test.cpp — the form of a REST event time text, decided by its own characters.
#include "framework/comm/rest_time.hpp"

#include <gtest/gtest.h>

namespace {

using codec::classifyRestTime;
using codec::RestTimeForm;

struct Case {
  const char* text;
  RestTimeForm form;
};

class RestTimeForms : public ::testing::TestWithParam<Case> {};

TEST_P(RestTimeForms, Classified) {
  EXPECT_EQ(classifyRestTime(GetParam().text), GetParam().form) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RestTimeForms,
    ::testing::Values(Case{"PT10S", RestTimeForm::Duration},
                      // The leading "P" wins over a "T" and over colons.
                      Case{"P1DT2H", RestTimeForm::Duration}, Case{"P1:2:3", RestTimeForm::Duration},
                      Case{"2024-05-01T10:00:00", RestTimeForm::DateTime},
                      Case{"2024-05-01T10:00:00+02:00", RestTimeForm::DateTime},
                      Case{"12:34:56", RestTimeForm::TimeOfDay}, Case{"12:34:56.5", RestTimeForm::TimeOfDay},
                      Case{"2:01:00:00.5", RestTimeForm::DaysAndTime}, Case{"12:34", RestTimeForm::Text},
                      Case{"1:2:3:4:5", RestTimeForm::Text}, Case{"", RestTimeForm::Text},
                      // Only an upper-case "P" at the start or "T" anywhere decides.
                      Case{"pt10s", RestTimeForm::Text}, Case{"xP", RestTimeForm::Text}));

}  // namespace
