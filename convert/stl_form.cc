// convert/stl_form.cc
// Reading TESSEL_STL. Its static (stl_form.h) is written once, by
// ReadStlForm at start-up.
#include "convert/stl_form.h"

#include <cstring>

#include "diag/error_report.h"
#include "diag/message_numbers.h"
#include "platform/platform.h"

StlForm OutputStlForm = StlForm::Text;

int StlFormFromValue(const char* value, StlForm* form) {
  struct Word {
    const char* text;
    StlForm form;
  };
  // The words are compared byte for byte, as the terminator words are.
  constexpr Word words[] = {{"text", StlForm::Text},
                            {"exact", StlForm::Exact},
                            {"binary", StlForm::Binary}};
  if (value == nullptr || *value == '\0') {
    *form = StlForm::Text;
    return 0;
  }
  for (const Word& w : words) {
    if (std::strcmp(value, w.text) == 0) {
      *form = w.form;
      return 0;
    }
  }
  return MsgStlFormSyntax;
}

void ReadStlForm() {
  StlForm form = StlForm::Text;
  if (StlFormFromValue(EnvValue("TESSEL_STL"), &form) != 0) {
    IssueDiagnostic(MsgStlFormSyntax);
  }
  OutputStlForm = form;
}
