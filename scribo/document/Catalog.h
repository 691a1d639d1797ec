// Document-level dictionaries: the catalog (with its PDF/A entries), the empty structure tree
// root of PDF/A files, and explicit destinations to pages. All register themselves in the
// section given to their constructor, which owns them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "objects/Objects.h"

namespace Scribo {

class CInfoDict;
class CPageTree;
class CXref;

enum EPageMode {
  PageModeUseNone = 0,
  PageModeUseOutlines = 1,
  PageModeUseThumbs = 2,
  PageModeFullScreen = 3,
  PageModeUseOC = 4,
  PageModeUseAttachments = 5,
};

enum EPageLayout {
  PageLayoutSinglePage = 0,
  PageLayoutOneColumn = 1,
  PageLayoutTwoColumnLeft = 2,
  PageLayoutTwoColumnRight = 3,
  PageLayoutTwoPageLeft = 4,
  PageLayoutTwoPageRight = 5,
};

class CCatalog : public CDictObject {
 public:
  // A new catalog with a new page tree; in PDF/A mode also MarkInfo, StructTreeRoot and an
  // sRGB output intent.
  explicit CCatalog(CXref* xref);
  // An existing file's catalog from the reader's XML, registered in the section (which the
  // editing document makes at the catalog's own number). Text that does not parse leaves
  // what was read before the fault and ReadWhole() false; the caller checks for Pages.
  CCatalog(CXref* xref, const std::wstring& xml);
  int GetDictType() const override { return dict_type_CATALOG; }
  bool ReadWhole() const { return m_bReadWhole; }

  // The page-tree root, or null.
  CPageTree* GetPages() const;
  void SetPageMode(EPageMode mode);
  void SetPageLayout(EPageLayout layout);
  // Makes the XMP metadata stream from the Info dictionary and stores it as Metadata.
  void AddMetadata(CXref* xref, CInfoDict* info);

 private:
  bool m_bReadWhole = true;
};

class CStructureTreeRoot : public CDictObject {
 public:
  explicit CStructureTreeRoot(CXref* xref);
};

// [page /Fit], or [page /XYZ left top zoom] after SetXYZ.
class CDestination : public CArrayObject {
 public:
  // `page` is a page dictionary, or the placeholder of a page of an edited file.
  CDestination(CObjectBase* page, CXref* xref);
  // True when the first element is a page (a dictionary or a page of an edited file) and
  // there are at least two elements.
  bool IsValid() const;
  // A zoom outside 0.08..32 becomes 0 (keep the viewer's zoom); negative left/top become 0.
  void SetXYZ(float left, float top, float zoom);
};

// The sRGB display profile (ICC version 2) embedded as the PDF/A output intent.
const std::vector<uint8_t>& SrgbIccProfile();

}  // namespace Scribo
