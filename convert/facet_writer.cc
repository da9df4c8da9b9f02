// PLACEHOLDER until the facet writer lands.
#include "convert/facet_writer.h"

void WriteSolidHeader() {}
void WriteFacetPair() {}
void WriteSolidFooter() {}
