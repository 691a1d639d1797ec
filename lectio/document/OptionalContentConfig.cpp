/*
 * Reads a document's optional content setup and answers whether content tied to a group or
 * membership dictionary is visible. The constructor first collects the groups and indexes them by
 * reference, then applies the default configuration to their states, and finally builds the
 * display tree. Visibility queries later read those states, either straight from a group, through
 * a policy over several groups, or through a nested expression. Groups are recognised by reference
 * alone, so array elements and dictionary values are fetched raw wherever one may appear. Depth
 * limits and records of visited references keep looping or shared structures finite.
 */
#include "document/OptionalContentConfig.h"

#include "content/ScopedObject.h"
#include "core/ErrorReport.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "core/PdfTextString.h"
#include "document/PdfCatalog.h"
#include "document/PdfDocument.h"

namespace {

// Depth 50 is still processed and 51 is refused. It bounds both the order tree and visibility
// expressions.
constexpr int kMaxNesting = 50;

enum VisibilityPolicy { policyAllOn = 1, policyAnyOn, policyAnyOff, policyAllOff };

// "ON" 0, another name 1, none 2, from usage[category][stateKey].
int readUsageState(PdfDict* usage, const char* category, const char* stateKey) {
  ScopedObject entry, state;
  if (!usage->lookup(category, entry.out())->isDict()) return ocUsageUnset;
  if (!entry->getDict()->lookup(stateKey, state.out())->isName()) return ocUsageUnset;
  return state->isName("ON") ? ocUsageOn : ocUsageOff;
}

}  // namespace

OptionalContentGroup::OptionalContentGroup(PdfRef ref, PdfTextString* name, int viewState,
                                           int printState)
    : ref_(ref), name_(name), viewState_(viewState), printState_(printState) {}

OptionalContentGroup::~OptionalContentGroup() { delete name_; }

// A group without a string "Name" is refused, while "Usage" is optional and leaves both states
// unset. The new group owns the text string made for it.
OptionalContentGroup* OptionalContentGroup::parse(PdfRef ref, PdfDict* dict) {
  ScopedObject name;
  if (!dict->lookup("Name", name.out())->isString()) {
    reportError(errSyntaxError, -1, "Missing or invalid Name in OCG");
    return nullptr;
  }
  int viewState = ocUsageUnset, printState = ocUsageUnset;
  ScopedObject usage;
  if (dict->lookup("Usage", usage.out())->isDict()) {
    viewState = readUsageState(usage->getDict(), "View", "ViewState");
    printState = readUsageState(usage->getDict(), "Print", "PrintState");
  }
  return new OptionalContentGroup(ref, new PdfTextString(name->getString()), viewState,
                                  printState);
}

// Takes ownership of name and replaces null with an empty text, so name_ can be used without a
// test, as buildOrder does. The group is only pointed to.
OptionalContentOrderNode::OptionalContentOrderNode(PdfTextString* name, OptionalContentGroup* group)
    : name_(name ? name : new PdfTextString()), group_(group) {}

OptionalContentOrderNode::~OptionalContentOrderNode() {
  children_.clear();
  delete name_;
}

OptionalContentConfig::OptionalContentConfig(PdfDocument* doc) : xref_(doc->getXRef()) {
  PdfObject* properties = doc->getCatalog()->getOCProperties();
  ScopedObject ocgs;
  if (properties->isDict() && properties->getDict()->lookup("OCGs", ocgs.out())->isArray()) {
    // All groups must be registered before anything else is read, as the lists below and the order
    // tree find them through the index. Entries that aren't references to dictionaries, or that
    // don't parse, are skipped.
    for (int i = 0; i < ocgs->getArray()->count(); ++i) {
      ScopedObject ref, dict;
      if (!ocgs->getArray()->getRaw(i, ref.out())->isRef()) continue;
      if (!ref->fetch(xref_, dict.out())->isDict()) continue;
      OptionalContentGroup* group = OptionalContentGroup::parse(ref->getRef(), dict->getDict());
      if (!group) continue;
      groups_.emplace_back(group);
      groupsByRef_.emplace(std::make_pair(group->getRef().num, group->getRef().gen), group);
    }
    ScopedObject defaults;
    if (!properties->getDict()->lookup("D", defaults.out())->isDict()) {
      reportError(errSyntaxError, -1, "Missing or invalid default viewing OCCD");
    } else {
      PdfDict* d = defaults->getDict();
      ScopedObject as;
      if (d->lookup("AS", as.out())->isArray()) {
        for (int i = 0; i < as->getArray()->count(); ++i) {
          ScopedObject usage, event, list;
          if (!as->getArray()->get(i, usage.out())->isDict()) continue;
          // Only usage entries for the "View" event count; they mark groups whose own view state
          // is to be applied further down.
          if (!usage->getDict()->lookup("Event", event.out())->isName("View")) continue;
          if (!usage->getDict()->lookup("OCGs", list.out())->isArray()) continue;
          for (int j = 0; j < list->getArray()->count(); ++j) {
            ScopedObject ref;
            OptionalContentGroup* group = findGroup(list->getArray()->getRaw(j, ref.out()));
            if (group) group->setInViewUsage();
          }
        }
      }
      ScopedObject off;
      if (d->lookup("OFF", off.out())->isArray()) {
        for (int i = 0; i < off->getArray()->count(); ++i) {
          ScopedObject ref;
          if (!off->getArray()->getRaw(i, ref.out())->isRef()) continue;
          OptionalContentGroup* group = findGroup(ref.get());
          if (group) {
            group->setState(false);
          } else {
            reportError(errSyntaxError, -1,
                        "Invalid OCG reference in OFF array in default viewing OCCD");
          }
        }
      }
      // Runs after "OFF" so that a group's view state wins: a group listed in "OFF" but marked for
      // view usage with the state "ON" ends up on.
      for (auto& group : groups_) {
        if (group->getInViewUsage() && group->getViewState() != ocUsageUnset) {
          group->setState(group->getViewState() == ocUsageOn);
        }
      }
      ScopedObject order;
      if (d->lookup("Order", order.out())->isArray()) {
        // One set for the whole tree, so a list reached from two places is built just once.
        RefSet built;
        orderRoot_ = buildOrder(order.get(), 0, &built);
      }
    }
  }
  // The root is never null after construction, even with no properties or an unusable "Order", so
  // users of the tree need no check.
  if (!orderRoot_) orderRoot_ = std::make_unique<OptionalContentOrderNode>(nullptr, nullptr);
}

OptionalContentConfig::~OptionalContentConfig() {
  // The tree and the index hold plain pointers to groups, so both go before the groups themselves.
  orderRoot_.reset();
  groupsByRef_.clear();
  groups_.clear();
}

OptionalContentGroup* OptionalContentConfig::findGroup(PdfRef ref) const {
  // Counts each lookup by reference, found or not.
  ++groupLookupSteps_;
  auto found = groupsByRef_.find({ref.num, ref.gen});
  return found == groupsByRef_.end() ? nullptr : found->second;
}

// A direct object is never a group, even if it is a dictionary with a group's contents, so callers
// must pass the raw element.
OptionalContentGroup* OptionalContentConfig::findGroup(PdfObject* obj) const {
  return obj->isRef() ? findGroup(obj->getRef()) : nullptr;
}

// Builds the node for one entry of the order and, for a list, its subtree. Null means that the
// entry is to be left out, and the caller goes on with the next one.
std::unique_ptr<OptionalContentOrderNode> OptionalContentConfig::buildOrder(PdfObject* obj,
                                                                            int depth,
                                                                            RefSet* built) {
  if (depth > kMaxNesting) {
    reportError(errSyntaxError, -1, "Loop detected in optional content order");
    return nullptr;
  }
  // Tested before the set of built references, so the same group may appear at several places in
  // the tree.
  if (OptionalContentGroup* group = findGroup(obj)) {
    return std::make_unique<OptionalContentOrderNode>(new PdfTextString(group->getName()), group);
  }
  // Recorded before the descent, so a list that contains itself is dropped when it is met again.
  // Direct lists have no reference to record and rely on the depth limit.
  if (obj->isRef() && !built->insert({obj->getRefNum(), obj->getRefGen()}).second) return nullptr;
  ScopedObject array;
  if (!obj->fetch(xref_, array.out())->isArray()) return nullptr;
  PdfArray* entries = array->getArray();
  int firstEntry = 0;
  PdfTextString* label = nullptr;
  if (entries->count() > 0) {
    ScopedObject first;
    // A string in first place labels the list and is not an entry. Strings further on are neither
    // groups nor lists, so they give no child.
    if (entries->get(0, first.out())->isString()) {
      label = new PdfTextString(first->getString());
      firstEntry = 1;
    }
  }
  auto node = std::make_unique<OptionalContentOrderNode>(label, nullptr);
  for (int i = firstEntry; i < entries->count(); ++i) {
    ScopedObject entry;
    entries->getRaw(i, entry.out());
    std::unique_ptr<OptionalContentOrderNode> child = buildOrder(entry.get(), depth + 1, built);
    if (!child) continue;
    // Groups and labelled lists become children of their own. An unlabelled list does so only when
    // it comes first, as there is no earlier entry to take its contents: in [A [B C] D], B and C
    // go under A, and D follows A.
    if (child->group_ || child->name_->length() > 0 || node->children_.empty()) {
      child->parent_ = node.get();
      node->children_.push_back(std::move(child));
    } else {
      // A nested list without a label belongs to the entry before it.
      OptionalContentOrderNode* last = node->children_.back().get();
      for (auto& grandchild : child->children_) {
        // Both links must change together, since the node they came from is destroyed at the end
        // of this pass.
        grandchild->parent_ = last;
        last->children_.push_back(std::move(grandchild));
      }
    }
  }
  return node;
}

// Returns false when obj says nothing about visibility, and *visible is then left untouched, so
// the caller has to supply its own default. True means that *visible was set.
bool OptionalContentConfig::evaluateVisibility(PdfObject* obj, bool* visible) const {
  if (obj->isNull()) return false;
  if (OptionalContentGroup* group = findGroup(obj)) {
    *visible = group->getState();
    return true;
  }
  ScopedObject dict;
  if (!obj->fetch(xref_, dict.out())->isDict("OCMD")) return false;
  ScopedObject expression;
  // A visibility expression takes precedence: when it is an array, the policy and the group list
  // are not read at all.
  if (dict->getDict()->lookup("VE", expression.out())->isArray()) {
    ScopedObject stored;
    dict->getDict()->lookupRaw("VE", stored.out());
    // Made anew for each query, so a changed group state is never hidden by an old result.
    RefValues evaluated;
    *visible = evaluateExpression(stored.get(), 0, &evaluated);
    return true;
  }
  ScopedObject policyName;
  dict->getDict()->lookup("P", policyName.out());
  // Used when "P" is missing or has a name not tested below.
  int policy = policyAnyOn;
  if (policyName->isName("AllOn")) {
    policy = policyAllOn;
  } else if (policyName->isName("AnyOff")) {
    policy = policyAnyOff;
  } else if (policyName->isName("AllOff")) {
    policy = policyAllOff;
  }
  ScopedObject ocgs;
  dict->getDict()->lookupRaw("OCGs", ocgs.out());
  if (OptionalContentGroup* group = findGroup(ocgs.get())) {
    bool on = group->getState();
    *visible = policy == policyAllOn || policy == policyAnyOn ? on : !on;
    return true;
  }
  // The "all" policies start true and can only fall; the "any" policies start false and can only
  // rise. For one group on and one off, AllOn gives false and AnyOff gives true.
  bool result = policy == policyAllOn || policy == policyAllOff;
  bool matched = false;
  ScopedObject list;
  if (ocgs->fetch(xref_, list.out())->isArray()) {
    for (int i = 0; i < list->getArray()->count(); ++i) {
      ScopedObject ref;
      OptionalContentGroup* group = findGroup(list->getArray()->getRaw(i, ref.out()));
      if (!group) continue;
      matched = true;
      bool on = group->getState();
      switch (policy) {
        case policyAllOn: result = result && on; break;
        case policyAnyOn: result = result || on; break;
        case policyAnyOff: result = result || !on; break;
        case policyAllOff: result = result && !on; break;
      }
    }
  }
  // If no entry was a known group, result is still just its starting value, so it is withheld and
  // the query counts as undecided.
  if (matched) *visible = result;
  return matched;
}

bool OptionalContentConfig::evaluateExpression(PdfObject* obj, int depth,
                                               RefValues* evaluated) const {
  if (depth > kMaxNesting) {
    reportError(errSyntaxError, -1, "Loop detected in optional content visibility expression");
    // An expression that is too deep counts as true, as malformed ones do in evaluateArray.
    return true;
  }
  if (OptionalContentGroup* group = findGroup(obj)) return group->getState();
  if (!obj->isRef()) return evaluateArray(obj, depth, evaluated);
  // The depth is part of the key because the limit makes the result depend on it: an array that
  // fits at depth 10 may be cut off at 45. A shared array is thus worked out at most once per
  // depth, which keeps the work from doubling at each level.
  const std::tuple<int, int, int> key(obj->getRefNum(), obj->getRefGen(), depth);
  auto known = evaluated->find(key);
  if (known != evaluated->end()) return known->second;
  bool result = evaluateArray(obj, depth, evaluated);
  // Stored only after the evaluation, so a loop finds no entry for itself; it ends because each
  // round goes deeper until the limit is hit.
  evaluated->emplace(key, result);
  return result;
}

// Works out one operator array, whose first element names the operator and whose others are terms.
// It calls evaluateExpression for each term, one level deeper, so the limit and the stored results
// apply there too.
bool OptionalContentConfig::evaluateArray(PdfObject* obj, int depth, RefValues* evaluated) const {
  ScopedObject array, op;
  if (!obj->fetch(xref_, array.out())->isArray() || array->getArray()->count() < 1 ||
      !array->getArray()->get(0, op.out())->isName()) {
    reportError(errSyntaxError, -1, "Invalid optional content visibility expression");
    return true;
  }
  PdfArray* terms = array->getArray();
  if (op->isName("Not")) {
    // The operator itself is counted, so 2 means exactly one term.
    if (terms->count() != 2) {
      reportError(errSyntaxError, -1, "Invalid optional content visibility expression");
      return true;
    }
    ScopedObject term;
    return !evaluateExpression(terms->getRaw(1, term.out()), depth + 1, evaluated);
  }
  if (op->isName("And") || op->isName("Or")) {
    bool isAnd = op->isName("And");
    bool result = isAnd;
    // Stops as soon as the outcome is fixed: And goes on while the result is true, Or while it is
    // false. For And over on, off, on the third term isn't evaluated. With no terms, And gives
    // true and Or gives false.
    for (int i = 1; i < terms->count() && result == isAnd; ++i) {
      ScopedObject term;
      result = evaluateExpression(terms->getRaw(i, term.out()), depth + 1, evaluated);
    }
    return result;
  }
  reportError(errSyntaxError, -1, "Invalid optional content visibility expression");
  return true;
}
