// Resource dictionaries and their name allocation: a free-standing resources dictionary (for
// field appearances and the form's default resources) and the naming rule pages share.
#pragma once

#include "objects/Objects.h"

namespace Scribo {

class CXref;

// The name of `object` in the sub-dictionary `category` of `resources` (created on first
// use): its present key when it is stored there already, else `prefix` + the next counter
// value that is not a key yet. A name that a dictionary already holds is never reused, so an
// existing resource is never replaced. Answers null when any argument is missing.
const char* NameResource(CDictObject* resources, const char* category, const char* prefix,
                         int& counter, CObjectBase* object);

class CResourcesDict : public CDictObject {
 public:
  // Registers itself unless `inline`; with `procSet` stores the usual ProcSet array.
  CResourcesDict(CXref* xref, bool isInline, bool procSet);

  const char* GetFontName(CObjectBase* font);
  const char* GetExtGrStateName(CObjectBase* state);
  // Stores the XObject under `name` in the XObject sub-dictionary.
  void AddXObjectWithName(const char* name, CObjectBase* xobject);

 private:
  int m_nFontsCount = 0;
  int m_nExtGrStatesCount = 0;
};

// Adds ProcSet [ /PDF /Text /ImageB /ImageC /ImageI ] to the dictionary.
void AddProcSet(CDictObject* resources);

}  // namespace Scribo
