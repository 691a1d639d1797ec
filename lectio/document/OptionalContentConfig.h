// The document's optional-content groups with their default states, the display
// order tree, and the visibility test for "OC" entries.
//
// Ownership: the document builds it after the catalog and deletes it with
// itself; it owns its groups and order tree. Thread: the document's thread;
// read-only after construction. Failure: malformed entries are reported and
// skipped; content whose visibility cannot be evaluated is visible.
#ifndef LECTIO_DOCUMENT_OPTIONALCONTENTCONFIG_H
#define LECTIO_DOCUMENT_OPTIONALCONTENTCONFIG_H

#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "content/OptionalContentVisibility.h"
#include "core/PdfObject.h"

class PdfDocument;
class PdfDict;
class PdfTextString;
class XRefTable;

enum OptionalContentUsageState { ocUsageOn = 0, ocUsageOff = 1, ocUsageUnset = 2 };

class OptionalContentGroup {
 public:
  // Null unless dict has a "Name" string.
  static OptionalContentGroup* parse(PdfRef ref, PdfDict* dict);
  ~OptionalContentGroup();
  OptionalContentGroup(const OptionalContentGroup&) = delete;
  OptionalContentGroup& operator=(const OptionalContentGroup&) = delete;

  PdfRef getRef() const { return ref_; }
  const PdfTextString* getName() const { return name_; }
  int getViewState() const { return viewState_; }
  int getPrintState() const { return printState_; }
  bool getState() const { return state_; }
  void setState(bool on) { state_ = on; }
  bool getInViewUsage() const { return inViewUsage_; }
  void setInViewUsage() { inViewUsage_ = true; }

 private:
  OptionalContentGroup(PdfRef ref, PdfTextString* name, int viewState, int printState);

  PdfRef ref_;
  PdfTextString* name_;
  int viewState_;
  int printState_;
  bool state_ = true;
  bool inViewUsage_ = false;
};

class OptionalContentOrderNode {
 public:
  OptionalContentOrderNode(PdfTextString* name, OptionalContentGroup* group);
  ~OptionalContentOrderNode();
  OptionalContentOrderNode(const OptionalContentOrderNode&) = delete;
  OptionalContentOrderNode& operator=(const OptionalContentOrderNode&) = delete;

  const PdfTextString* getName() const { return name_; }
  OptionalContentGroup* getGroup() const { return group_; }
  OptionalContentOrderNode* getParent() const { return parent_; }
  const std::vector<std::unique_ptr<OptionalContentOrderNode>>& getChildren() const {
    return children_;
  }

 private:
  friend class OptionalContentConfig;
  PdfTextString* name_;          // owned, empty for an unlabelled node
  OptionalContentGroup* group_;  // not owned, null for a label
  OptionalContentOrderNode* parent_ = nullptr;
  std::vector<std::unique_ptr<OptionalContentOrderNode>> children_;
};

class OptionalContentConfig : public OptionalContentVisibility {
 public:
  explicit OptionalContentConfig(PdfDocument* doc);
  ~OptionalContentConfig() override;
  OptionalContentConfig(const OptionalContentConfig&) = delete;
  OptionalContentConfig& operator=(const OptionalContentConfig&) = delete;

  bool evaluateVisibility(PdfObject* obj, bool* visible) const override;

  const std::vector<std::unique_ptr<OptionalContentGroup>>& getGroups() const { return groups_; }
  OptionalContentGroup* findGroup(PdfRef ref) const;
  OptionalContentOrderNode* getOrderRoot() const { return orderRoot_.get(); }
  // Groups looked at by the lookups so far, to bound their work in tests.
  long long getGroupLookupSteps() const { return groupLookupSteps_; }

 private:
  // Arrays reached by reference are built once and expressions reached by
  // reference evaluated once, so shared entries cannot make the work exponential.
  using RefSet = std::set<std::pair<int, int>>;
  // Keyed by object number, generation and depth: a value cut by the nesting
  // bound holds only at the depth where it was cut.
  using RefValues = std::map<std::tuple<int, int, int>, bool>;
  std::unique_ptr<OptionalContentOrderNode> buildOrder(PdfObject* obj, int depth, RefSet* built);
  bool evaluateExpression(PdfObject* obj, int depth, RefValues* evaluated) const;
  bool evaluateArray(PdfObject* array, int depth, RefValues* evaluated) const;
  OptionalContentGroup* findGroup(PdfObject* obj) const;

  XRefTable* xref_;
  std::vector<std::unique_ptr<OptionalContentGroup>> groups_;
  // Each group by its reference; the first group listed holds a reference named twice.
  std::map<std::pair<int, int>, OptionalContentGroup*> groupsByRef_;
  mutable long long groupLookupSteps_ = 0;
  std::unique_ptr<OptionalContentOrderNode> orderRoot_;
};

#endif  // LECTIO_DOCUMENT_OPTIONALCONTENTCONFIG_H
