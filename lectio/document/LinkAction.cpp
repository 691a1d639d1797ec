/*
 * Turns PDF action dictionaries and destination objects into typed actions. A factory picks the
 * class by the "S" name, the constructor copies what it needs out of the looked-up values, and
 * isOk then decides whether the object is returned or deleted. Constructors signal failure only by
 * leaving their main field empty, so that test must follow each construction. Destinations are
 * read in a fixed order, page, kind, then coordinates, because the kind decides which elements are
 * coordinates. File names pass through one shared conversion to Windows paths.
 */
#include "document/LinkAction.h"

#include <cstring>

#include "content/ScopedObject.h"
#include "core/ErrorReport.h"
#include "core/GString.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "core/Stream.h"

namespace {

struct DestinationKindName {
  const char* name;
  LinkDestinationKind kind;
};
// Pairs each name that may stand in element 1 of a destination array with its kind; readKind
// searches it, and a name absent here makes the destination invalid.
constexpr DestinationKindName kDestinationKinds[] = {
    {"XYZ", destXYZ}, {"Fit", destFit},   {"FitH", destFitH},   {"FitV", destFitV},
    {"FitR", destFitR}, {"FitB", destFitB}, {"FitBH", destFitBH}, {"FitBV", destFitBV},
};

// Element i as a coordinate: a number sets *value and *changed, null leaves
// both; false for anything else.
bool readCoordinate(PdfArray* array, int i, double* value, bool* changed) {
  ScopedObject element;
  array->get(i, element.out());
  if (element->isNull()) return true;
  if (!element->isNum()) return false;
  *value = element->getNum();
  *changed = true;
  return true;
}

}  // namespace

LinkDestination::LinkDestination(PdfArray* array) {
  // The page and the kind are the least a destination needs; how many coordinates must follow
  // depends on the kind and is checked later.
  if (array->count() < 2) {
    reportError(errSyntaxWarning, -1, "Annotation destination array is too short");
    return;
  }
  // The order matters: readPosition switches on the kind_ that readKind stores. ok_ is set only
  // when all three succeed, so an early return leaves the object invalid.
  if (!readPage(array) || !readKind(array) || !readPosition(array)) return;
  ok_ = true;
}

// A page number (counted from 0 in the array) or a page object.
bool LinkDestination::readPage(PdfArray* array) {
  ScopedObject page;
  // Read raw, because resolving would turn a page reference into the page's dictionary and lose
  // the reference that is needed to find the page.
  array->getRaw(0, page.out());
  if (page->isInt()) {
    // Moves to counting from 1, so 0 becomes page 1. The largest int stays as it is, since adding
    // 1 would overflow.
    pageNum_ = page->getInt() < 2147483647 ? page->getInt() + 1 : page->getInt();
  } else if (page->isRef()) {
    pageIsRef_ = true;
    pageRef_ = page->getRef();
  } else {
    reportError(errSyntaxWarning, -1, "Bad annotation destination");
    return false;
  }
  return true;
}

bool LinkDestination::readKind(PdfArray* array) {
  ScopedObject kindName;
  array->get(1, kindName.out());
  const DestinationKindName* found = nullptr;
  for (const auto& entry : kDestinationKinds) {
    if (kindName->isName(entry.name)) found = &entry;
  }
  if (!found) {
    reportError(errSyntaxWarning, -1, "Unknown annotation destination type");
    return false;
  }
  kind_ = found->kind;
  return true;
}

// The coordinates the kind takes; a bad one makes the destination fit the page.
bool LinkDestination::readPosition(PdfArray* array) {
  switch (kind_) {
    case destXYZ:
      return readXYZPosition(array);
    case destFit:
    case destFitB:
      return true;
    case destFitH:
    case destFitBH:
    case destFitV:
    case destFitBV:
      return readFitLinePosition(array);
    case destFitR:
      return readFitRectangle(array);
  }
  return true;
}

// Each coordinate is optional: [0 /XYZ 100 null 2] sets left to 100 and zoom to 2, and leaves top
// unset with its flag false. Unlike the fit kinds, a coordinate of the wrong type rejects the
// whole destination.
bool LinkDestination::readXYZPosition(PdfArray* array) {
  if ((array->count() > 2 && !readCoordinate(array, 2, &left_, &changeLeft_)) ||
      (array->count() > 3 && !readCoordinate(array, 3, &top_, &changeTop_)) ||
      (array->count() > 4 && !readCoordinate(array, 4, &zoom_, &changeZoom_))) {
    reportError(errSyntaxWarning, -1, "Bad annotation destination position");
    return false;
  }
  return true;
}

// The top of a horizontal fit or the left of a vertical one.
bool LinkDestination::readFitLinePosition(PdfArray* array) {
  if (array->count() < 3) {
    reportError(errSyntaxWarning, -1, "Annotation destination array is too short");
    return false;
  }
  // Both horizontal kinds use element 2 as the top, both vertical kinds as the left, so one read
  // serves all four.
  const bool horizontal = kind_ == destFitH || kind_ == destFitBH;
  if (!readCoordinate(array, 2, horizontal ? &top_ : &left_,
                      horizontal ? &changeTop_ : &changeLeft_)) {
    reportError(errSyntaxWarning, -1, "Bad annotation destination position");
    // A value of the wrong type drops the line but keeps the page, so the link still works. A null
    // is accepted and leaves the kind alone with its change flag false.
    kind_ = destFit;
  }
  return true;
}

bool LinkDestination::readFitRectangle(PdfArray* array) {
  if (array->count() < 6) {
    reportError(errSyntaxWarning, -1, "Annotation destination array is too short");
    return false;
  }
  // In the order of the array, not of the fields: [0 /FitR 10 20 300 400] gives left 10, bottom
  // 20, right 300 and top 400.
  double* slots[] = {&left_, &bottom_, &right_, &top_};
  for (int i = 2; i < 6; ++i) {
    ScopedObject element;
    if (!array->get(i, element.out())->isNum()) {
      reportError(errSyntaxWarning, -1, "Bad annotation destination position");
      // Null counts as bad here, as a rectangle needs all four numbers. Slots filled before the
      // bad element keep their values, but the kind no longer uses them.
      kind_ = destFit;
      break;
    }
    *slots[i - 2] = element->getNum();
  }
  return true;
}

LinkTarget::~LinkTarget() {
  delete dest_;
  delete namedDest_;
}

// Expects an empty target, since it overwrites the pointers without deleting what they held. Names
// and strings are both kept as a named destination. Whatever fails leaves both pointers null,
// which has() reports as false.
void LinkTarget::read(PdfObject* dest) {
  if (dest->isName()) {
    namedDest_ = new GString(dest->getName());
  } else if (dest->isString()) {
    namedDest_ = dest->getString()->copy();
  } else if (dest->isArray()) {
    dest_ = new LinkDestination(dest->getArray());
    if (!dest_->isOk()) {
      // An invalid destination is dropped at once, so a non-null dest_ is one that was read in
      // full.
      delete dest_;
      dest_ = nullptr;
    }
  } else {
    reportError(errSyntaxWarning, -1, "Illegal annotation destination");
  }
}

LinkAction* LinkAction::createFromDestination(PdfObject* dest) {
  LinkAction* action = new LinkGoTo(dest);
  if (action->isOk()) return action;
  delete action;
  return nullptr;
}

LinkAction* LinkAction::createFromAction(PdfObject* action, const GString* baseURI) {
  if (!action->isDict()) {
    reportError(errSyntaxWarning, -1, "Bad annotation action");
    return nullptr;
  }
  PdfDict* dict = action->getDict();
  ScopedObject type;
  if (!dict->lookup("S", type.out())->isName()) {
    reportError(errSyntaxWarning, -1, "Bad annotation action");
    return nullptr;
  }
  // Separate holders, because up to three looked-up values must live at once until the constructor
  // has returned.
  ScopedObject a, b, c;
  LinkAction* result;
  if (type->isName("GoTo")) {
    result = new LinkGoTo(dict->lookup("D", a.out()));
  } else if (type->isName("GoToR")) {
    result = new LinkGoToR(dict->lookup("F", a.out()), dict->lookup("D", b.out()));
  } else if (type->isName("Launch")) {
    result = new LinkLaunch(dict);
  } else if (type->isName("URI")) {
    result = new LinkURI(dict->lookup("URI", a.out()), baseURI);
  } else if (type->isName("Named")) {
    result = new LinkNamed(dict->lookup("N", a.out()));
  } else if (type->isName("Movie")) {
    result = new LinkMovie(dict);
  } else if (type->isName("JavaScript")) {
    result = new LinkJavaScript(dict->lookup("JS", a.out()));
  } else if (type->isName("SubmitForm")) {
    result = new LinkSubmitForm(dict->lookup("F", a.out()), dict->lookup("Fields", b.out()),
                                dict->lookup("Flags", c.out()));
  } else if (type->isName("Hide")) {
    result = new LinkHide(dict);
  } else {
    // A type with no class of its own still gives a valid action that carries its name, so callers
    // can tell it from a malformed one.
    result = new LinkUnknown(type->getName());
  }
  if (result->isOk()) return result;
  delete result;
  return nullptr;
}

// Turns a PDF path into a Windows one in two steps: the start is rewritten by its form, then the
// remaining slashes are turned round from p onward. The caller deletes the result.
GString* LinkAction::fileSpecToPath(PdfObject* fileSpec) {
  GString* name = nullptr;
  if (fileSpec->isString()) {
    name = fileSpec->getString()->copy();
  } else if (fileSpec->isDict()) {
    ScopedObject value;
    // "DOS" is preferred and "F" is read only when it gives no string; value then holds whichever
    // matched.
    if (fileSpec->getDict()->lookup("DOS", value.out())->isString() ||
        fileSpec->getDict()->lookup("F", value.out())->isString()) {
      name = value->getString()->copy();
    }
  }
  if (!name) {
    reportError(errSyntaxWarning, -1, "Illegal file spec in link");
    return nullptr;
  }
  int p = 0;
  int n = name->length();
  if (n > 0 && name->byteAt(0) == '/') {
    char second = n > 1 ? name->byteAt(1) : 0;
    bool letter = (second >= 'a' && second <= 'z') || (second >= 'A' && second <= 'Z');
    if (n >= 2 && second == '/') {
      // Two leading slashes become one, so "//dir/f" ends as "\dir\f".
      name->erase(0, 1);
    } else if (letter && (n == 2 || name->byteAt(2) == '/')) {
      // A single letter between slashes is a drive: "/c/dir/f" becomes "c:/dir/f" here and
      // "c:\dir\f" after the loop below. "/c" alone gives "c:".
      name->setByteAt(0, second);
      name->setByteAt(1, ':');
      p = 2;
    } else {
      for (int i = 2; i < n; ++i) {
        // A further slash with no backslash before it means that the first part is a server:
        // "/srv/share" becomes "\\srv\share". With no such slash, as in "/name", the path just
        // ends as "\name".
        if (name->byteAt(i) == '/' && name->byteAt(i - 1) != '\\') {
          name->setByteAt(0, '\\');
          name->insert(0, '\\');
          p = 2;
          break;
        }
      }
    }
  }
  for (; p < name->length(); ++p) {
    if (name->byteAt(p) == '/') {
      name->setByteAt(p, '\\');
    } else if (name->byteAt(p) == '\\' && p + 1 < name->length() && name->byteAt(p + 1) == '/') {
      // An escaped slash is a literal one. Removing the backslash puts the slash at p, and the
      // loop's step then passes over it, so it is not converted: "a\/b/c" becomes "a/b\c".
      name->erase(p, 1);
    }
  }
  return name;
}

LinkGoToR::LinkGoToR(PdfObject* fileSpec, PdfObject* dest)
    : fileName_(fileSpecToPath(fileSpec)) {
  target_.read(dest);
}

LinkGoToR::~LinkGoToR() { delete fileName_; }

LinkLaunch::LinkLaunch(PdfDict* action) {
  ScopedObject file;
  // Any "F" that isn't null settles the matter: if it is malformed the action fails, and "Win" is
  // not tried.
  if (!action->lookup("F", file.out())->isNull()) {
    fileName_ = fileSpecToPath(file.get());
    return;
  }
  ScopedObject win;
  if (action->lookup("Win", win.out())->isDict()) {
    ScopedObject value;
    // The path is a new string, so value can be reused for "P" straight after.
    fileName_ = fileSpecToPath(win->getDict()->lookup("F", value.out()));
    if (win->getDict()->lookup("P", value.out())->isString()) {
      parameters_ = value->getString()->copy();
    }
    return;
  }
  reportError(errSyntaxWarning, -1, "Bad launch-type link action");
}

LinkLaunch::~LinkLaunch() {
  delete fileName_;
  delete parameters_;
}

LinkURI::LinkURI(PdfObject* uri, const GString* baseURI) {
  if (!uri->isString()) {
    reportError(errSyntaxWarning, -1, "Illegal URI-type link");
    return;
  }
  const GString* given = uri->getString();
  const char* text = given->cstr();
  // A colon ahead of any slash marks a scheme, so "mailto:x" is absolute while "a/b:c" is not. The
  // length test covers text with neither character, where the count stops at the end.
  size_t firstSeparator = strcspn(text, "/:");
  if (static_cast<int>(firstSeparator) < given->length() && text[firstSeparator] == ':') {
    uri_ = given->copy();
  } else if (given->length() >= 4 && !memcmp(text, "www.", 4)) {
    uri_ = new GString("http://");
    uri_->append(given);
  } else if (baseURI) {
    uri_ = baseURI->copy();
    int n = uri_->length();
    // Exactly one separator is wanted at the join: "docs" with "a.html" gives "docs/a.html", and
    // "docs/" with "/a.html" gives the same. A base that ends in "?" gets no slash, so the text
    // continues the query.
    if (n == 0 || (uri_->byteAt(n - 1) != '/' && uri_->byteAt(n - 1) != '?')) uri_->append('/');
    if (given->length() > 0 && text[0] == '/') {
      uri_->append(text + 1, given->length() - 1);
    } else {
      uri_->append(given);
    }
  } else {
    // With no base to complete it, the relative text is kept as given.
    uri_ = given->copy();
  }
}

LinkURI::~LinkURI() { delete uri_; }

LinkNamed::LinkNamed(PdfObject* name) {
  // A value of another type leaves name_ null, which makes the action invalid without a report of
  // its own.
  if (name->isName()) name_ = new GString(name->getName());
}

LinkNamed::~LinkNamed() { delete name_; }

LinkMovie::LinkMovie(PdfDict* action) {
  ScopedObject value;
  // Read raw, as the reference itself is what gets stored; the title is looked up only when there
  // is none.
  if (action->lookupRaw("Annot", value.out())->isRef()) {
    annotRef_ = value->getRef();
  } else if (action->lookup("T", value.out())->isString()) {
    title_ = value->getString()->copy();
  } else {
    reportError(errSyntaxError, -1, "Movie action is missing both the Annot and T keys");
  }
}

LinkMovie::~LinkMovie() { delete title_; }

LinkJavaScript::LinkJavaScript(PdfObject* script) {
  if (script->isString()) {
    script_ = script->getString()->copy();
  } else if (script->isStream()) {
    Stream* stream = script->getStream();
    // Created before the first read, so an empty stream gives an empty script and still a valid
    // action.
    script_ = new GString();
    stream->reset();
    char block[4096];
    int got;
    while ((got = stream->readBlock(block, sizeof block)) > 0) script_->append(block, got);
    stream->close();
  } else {
    reportError(errSyntaxError, -1, "JavaScript action JS key is wrong type");
  }
}

LinkJavaScript::~LinkJavaScript() { delete script_; }

// Only the URL decides whether the action is valid. Fields or flags of the wrong type are reported
// and replaced by null and 0, and the action is kept.
LinkSubmitForm::LinkSubmitForm(PdfObject* url, PdfObject* fields, PdfObject* flags) {
  if (url->isString()) {
    url_ = url->getString()->copy();
  } else {
    reportError(errSyntaxError, -1, "SubmitForm action URL is wrong type");
  }
  if (fields->isArray()) {
    fields->copy(&fields_);
  } else {
    if (!fields->isNull()) {
      reportError(errSyntaxError, -1, "SubmitForm action Fields value is wrong type");
    }
    // fields_ is set on both branches, because the destructor frees it in either case.
    fields_.initNull();
  }
  if (flags->isInt()) {
    flags_ = flags->getInt();
  } else if (!flags->isNull()) {
    reportError(errSyntaxError, -1, "SubmitForm action Flags value is wrong type");
  }
}

LinkSubmitForm::~LinkSubmitForm() {
  delete url_;
  fields_.free();
}

LinkHide::LinkHide(PdfDict* action) {
  // Kept raw so that a reference to an annotation stays a reference for the user of the target.
  action->lookupRaw("T", &target_);
  if (!(target_.isString() || target_.isArray() || target_.isRef())) {
    reportError(errSyntaxError, -1, "Hide action T value is wrong type");
    target_.free();
    // A null target is what isOk tests, so a value of the wrong type must not stay in the field.
    target_.initNull();
  }
  ScopedObject hide;
  if (action->lookup("H", hide.out())->isBool()) {
    hide_ = hide->getBool();
  } else {
    reportError(errSyntaxError, -1, "Hide action H value is wrong type");
  }
}

LinkHide::~LinkHide() { target_.free(); }

LinkUnknown::LinkUnknown(const char* actionType) : action_(new GString(actionType)) {}

LinkUnknown::~LinkUnknown() { delete action_; }
