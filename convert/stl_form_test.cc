// convert/stl_form_test.cc
// The values TESSEL_STL takes; anything else selects nothing.
#include "convert/stl_form.h"

#include <gtest/gtest.h>

namespace {

TEST(StlForm, TakesItsThreeWordsAndNothingElse) {
  struct Case {
    const char* value;
    int result;
    StlForm form;
  };
  const Case cases[] = {
      {nullptr, 0, StlForm::Text},
      {"", 0, StlForm::Text},  // empty counts as unset
      {"text", 0, StlForm::Text},
      {"exact", 0, StlForm::Exact},
      {"binary", 0, StlForm::Binary},
      {"BINARY", 120, StlForm::Exact},   // words are lower case
      {"binary ", 120, StlForm::Exact},  // nothing after the word
      {"bin", 120, StlForm::Exact},
      {"ascii", 120, StlForm::Exact},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "(unset)" : c.value);
    // A value that selects nothing leaves the form as it was.
    StlForm form = StlForm::Exact;
    EXPECT_EQ(StlFormFromValue(c.value, &form), c.result);
    EXPECT_EQ(form, c.form);
  }
}

}  // namespace
