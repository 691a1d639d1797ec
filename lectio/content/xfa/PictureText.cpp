// Text picture clauses: each of 9, 0, A, O and X takes the value's next byte.
#include <cstring>

#include "content/xfa/PictureClause.h"
#include "content/xfa/PictureTokens_p.h"

GString* formatTextPicture(const GString* value, const GString* picture) {
  if (value->length() == 0) return value->copy();
  std::string out;
  int next = 0;
  for (const PictureToken& token : splitPictureClause(picture)) {
    const char c = token.literal ? '\0' : token.text[0];
    if (token.literal || (c && std::strchr(" ,-./:", c))) {
      out += token.text;
    } else if (c && std::strchr("90AOX", c)) {
      // The letters do not check what kind of byte they take.
      if (next >= value->length()) return value->copy();
      out += value->byteAt(next++);
    }
  }
  return newGString(out);
}
