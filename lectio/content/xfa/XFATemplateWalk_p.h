// Not part of the interface: the walk over an XFA template that makes the
// scanner's records, with the form-packet values and the datasets it reads them
// from.
#ifndef LECTIO_CONTENT_XFA_XFATEMPLATEWALK_P_H
#define LECTIO_CONTENT_XFA_XFATEMPLATEWALK_P_H

#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "content/xfa/XFAScanner.h"

// Work allowed for datasets lookups in one load, in data children indexed and path segments
// tried; past it the remaining fields keep their other values, an error says so and the
// scanner answers dataLookupsCut.
constexpr long kXFADataLookupBudget = 10000000;
// Longest full or binding name; deeper parts of a template with longer names are not read.
constexpr int kXFAMaxNameBytes = 16384;

// Form-packet values by full name; owns its keys and values.
class XFAFormValues {
 public:
  XFAFormValues() : table_(true) {}
  ~XFAFormValues();
  XFAFormValues(const XFAFormValues&) = delete;
  XFAFormValues& operator=(const XFAFormValues&) = delete;

  // Reads the values under the form packet's element.
  void scan(ZxElement* form);
  const GString* find(const GString* fullName) const;

 private:
  void scanChildren(ZxNode* node, const GString* name);

  GHashTable table_;
};

class XFATemplateWalk {
 public:
  // Records copy names and values: all of them together may take at most four times
  // the XFA text's size (and 1 MiB), so shared data or long names cannot multiply it.
  XFATemplateWalk(XFAScanner* scanner, ZxElement* dataNode, const XFAFormValues* formValues,
                  long textLength)
      : scanner_(scanner),
        dataNode_(dataNode),
        formValues_(formValues),
        copyBudget_(4 * textLength + (1 << 20)) {}

  // The names and counter tables of the parent; null at the top.
  void scanNode(ZxElement* element, const GString* bindName, const GString* fullName,
                GHashTable* bindCounters, GHashTable* fullCounters,
                const GString* exclGroupName);

 private:
  void makeFieldInfo(ZxElement* field, const GString* bindName, const GString* fullName,
                     const GString* exclGroupName);
  std::unique_ptr<GString> getFieldValue(ZxElement* field, const GString* bindName,
                                         const GString* fullName, const GString* exclGroupName);
  // The character data at a path of name[index] segments under the data node; null when
  // there is none.
  const GString* getDatasetsValue(const GString* path);
  const GString* lookupData(ZxNode* node, const char* path, int length);
  // False when this lookup has already tried the rest of the path from this node: each
  // such try fails (a success ends the lookup), so trying again only repeats work.
  bool firstTry(ZxNode* node, const char* rest);
  // The node's child elements by name, in document order, indexed the first time a lookup
  // reaches the node; null once the budget is spent.
  using ChildIndex = std::unordered_map<std::string, std::vector<ZxNode*>>;
  const ChildIndex* childrenByName(ZxNode* node);
  bool spend();

  XFAScanner* scanner_;
  ZxElement* dataNode_;
  const XFAFormValues* formValues_;
  long budget_ = kXFADataLookupBudget;
  std::unordered_map<ZxNode*, ChildIndex> childIndex_;
  std::set<std::pair<ZxNode*, const char*>> tried_;  // this lookup's node and path rest
  long copyBudget_;
};

// Parts of a field's record read from its template element.
std::unique_ptr<XFAFieldLayoutInfo> xfaLayoutInfo(ZxElement* field);
std::unique_ptr<XFAFieldPictureInfo> xfaPictureInfo(ZxElement* field);
std::unique_ptr<XFAFieldBarcodeInfo> xfaBarcodeInfo(ZxElement* field);
// The value of the element's attribute, or null.
const GString* xfaAttr(ZxElement* element, const char* name);
// The node's first child when it is character data, or null (also for no node).
const GString* xfaFirstCharData(ZxNode* node);
// A measurement ("0.5mm", "2in", "12pt", "2") in points.
double xfaMeasurement(const char* text);

#endif  // LECTIO_CONTENT_XFA_XFATEMPLATEWALK_P_H
