// A master may switch the process to a locale whose decimal separator is a comma; the unit
// must still read 1.5 as one and a half.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <locale>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/ConfigFile.hpp"
#include "config/DecimalNumber.hpp"
#include "tests/config/ConfigTestSupport.hpp"

namespace {

class CommaDecimalLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    previousC_ = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
      GTEST_SKIP() << "locale de_DE.UTF-8 is not installed on this machine (generate it with "
                      "locale-gen to run this test)";
    }
    try {
      previousCpp_ = std::locale::global(std::locale("de_DE.UTF-8"));
    } catch (const std::runtime_error&) {
      GTEST_SKIP() << "the C++ library cannot construct the locale de_DE.UTF-8";
    }
  }
  void TearDown() override {
    std::locale::global(previousCpp_);
    std::setlocale(LC_ALL, previousC_.c_str());
  }

 private:
  std::string previousC_;
  std::locale previousCpp_;
};

TEST_F(CommaDecimalLocale, NumbersAreReadWithAPoint) {
  // The locale is in force: C's own conversion now stops at the point.
  ASSERT_EQ(std::strtod("1.5", nullptr), 1.0);
  EXPECT_EQ(ParseLeadingDecimal("1.5"), 1.5);
  EXPECT_EQ(ParseLeadingDecimal("1,5"), 1.0);

  SeamRecorder seams;
  ConfigFile store;
  ReadConfigText(store, "H\nSYSTEM_INPUTS,P,1.5,2.25e1,-0.125\n");
  EXPECT_EQ(store.SystemPerformanceParameters, (std::vector<double>{1.5, 22.5, -0.125}));
}

}  // namespace
