// Not part of the interface: a picture clause split into picture letters and
// literal text, shared by the three formatters.
#ifndef LECTIO_CONTENT_XFA_PICTURETOKENS_P_H
#define LECTIO_CONTENT_XFA_PICTURETOKENS_P_H

#include <memory>
#include <string>
#include <vector>

#include "content/xfa/PictureNode.h"

struct PictureToken {
  bool literal;      // quoted or escaped text
  std::string text;  // one letter when not literal
};

// The clause's tokens; a category prefix ("date{...}") is dropped with its braces.
std::vector<PictureToken> splitPictureClause(const GString* picture);

typedef std::vector<std::unique_ptr<PictureNode>> PictureNodes;

// Appends a literal node.
void addPictureLiteral(PictureNodes* nodes, const std::string& text);

// A new GString of the text's bytes.
inline GString* newGString(const std::string& text) {
  return new GString(text.data(), static_cast<int>(text.size()));
}

#endif  // LECTIO_CONTENT_XFA_PICTURETOKENS_P_H
