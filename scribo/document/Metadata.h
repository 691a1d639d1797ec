// The XMP metadata stream of the catalog, built once from the Info dictionary.
#pragma once

#include <string>

#include "objects/Objects.h"

namespace Scribo {

class CInfoDict;
class CXref;

class CMetadata : public CDictObject {
 public:
  // Registers itself with Type /Metadata and Subtype /XML and writes the packet (uncompressed)
  // into its stream. The Info dictionary is only read.
  CMetadata(CXref* xref, CInfoDict* info);
  int GetDictType() const override { return dict_type_METADATA; }

  // The packet for the given producer, creator tool and dates. `pdfa` adds the PDF/A
  // identification (part 1, level B: no structure tree is written).
  static std::string BuildPacket(const std::string& producer, const std::string& creatorTool,
                                 const std::string& xmpDate, bool pdfa);
};

// The creator tool and producer name: APPLICATION_NAME (UTF-8) or "Vantor", "/", version.
std::string ProducerName();

}  // namespace Scribo
