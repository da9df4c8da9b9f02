// convert/facet_writer.cc
// The faces of the drawing in the output form the user chose: each face
// (corners 1, 2, 3, 4) becomes the facets (1, 2, 4) and (3, 4, 2), each
// written by the form with the normal of its corners as the form states
// them. Reads FaceCorners and the chosen form, keeps no state.
#include "convert/facet_writer.h"

#include "convert/binary_stl.h"
#include "convert/drawing_data.h"
#include "convert/exact_stl.h"
#include "convert/facet_form.h"
#include "convert/stl_form.h"
#include "convert/text_stl.h"
#include "recio/unit_hold.h"

namespace {

// The two facets of a face, by corner index: both share the diagonal from
// corner 2 to corner 4 and turn the same way as the corners run around the
// face.
struct FacetCorners {
  int a, b, c;
};
constexpr FacetCorners FaceFacets[] = {{0, 1, 3}, {2, 3, 1}};

// Writes the facets of the face in FaceCorners in form Form; with
// only_with_area, a facet without area is left out. Each corner is taken
// once and serves both facets and their normals.
template <class Form>
void WriteFace(bool only_with_area) {
  const typename Form::Corner corners[4] = {
      Form::TakeCorner(0), Form::TakeCorner(1), Form::TakeCorner(2),
      Form::TakeCorner(3)};
  // The face's statements go through one hold on the output.
  UnitHold output(OutputUnit);
  for (const FacetCorners& f : FaceFacets) {
    if (only_with_area && !FacetHasArea(f.a, f.b, f.c)) continue;
    const typename Form::Corner& a = corners[f.a];
    const typename Form::Corner& b = corners[f.b];
    const typename Form::Corner& c = corners[f.c];
    Form::WriteFacet(output, UnitNormal(a.stated, b.stated, c.stated), a, b, c);
  }
}

// The steps of each form, in the order of StlForm.
struct FormSteps {
  void (*header)();
  void (*face)(bool only_with_area);
  void (*footer)();
};
constexpr FormSteps Forms[] = {
    {TextStl::WriteHeader, WriteFace<TextStl>, TextStl::WriteFooter},
    {ExactStl::WriteHeader, WriteFace<ExactStl>, ExactStl::WriteFooter},
    {BinaryStl::WriteHeader, WriteFace<BinaryStl>, BinaryStl::WriteFooter},
};
static_assert(static_cast<int>(StlForm::Text) == 0 &&
              static_cast<int>(StlForm::Exact) == 1 &&
              static_cast<int>(StlForm::Binary) == 2);

const FormSteps& ChosenForm() { return Forms[static_cast<int>(OutputStlForm)]; }

}  // namespace

void WriteSolidHeader() { ChosenForm().header(); }

void WriteFacetPair() { ChosenForm().face(false); }

void WriteFacetsWithArea() { ChosenForm().face(true); }

void WriteSolidFooter() { ChosenForm().footer(); }
