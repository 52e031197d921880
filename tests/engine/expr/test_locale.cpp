#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/os/user_locale.h"

namespace {

// Expression texts in the tests are Windows-1252 bytes compared and mapped by German rules.
class TGermanLocale : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv(os::kCodePagesVariable, "1252,850", 1);
    os::SetUserLocale("de_DE");
  }
};

const auto* const kLocale = ::testing::AddGlobalTestEnvironment(new TGermanLocale);

}  // namespace
