/*
 * Executes PDF content streams: display checks the contents, runNested puts a parser over them,
 * and runContent gathers operands until a command arrives, which dispatchOperator matches, checks
 * and hands to its handler. Handlers change the shared state_ and visible_, look names up through
 * the resources_ chain and tell the device out_. Nested content comes back through runNested, so
 * parser_, contentStack_ and nesting_ behave as a stack. Saves, state chains and resource scopes
 * must be opened and closed in matching order. Page-wide counters together with stopped_ bound the
 * work of one drawing.
 */
#include "content/GfxInterpreter.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "content/GfxOperatorEntry_p.h"
#include "content/GfxState.h"
#include "content/OptionalContentVisibility.h"
#include "content/ScopedObject.h"
#include "content/font/GfxFont.h"
#include "content/shading/GfxPattern.h"
#include "content/shading/GfxShading.h"
#include "core/ErrorReport.h"
#include "core/GlobalSettings.h"
#include "core/Lexer.h"
#include "core/Parser.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "core/PdfRectangle.h"
#include "core/PdfTextString.h"
#include "core/Stream.h"

// ---- Resource scopes

GfxResourceScope::GfxResourceScope(XRefTable* xref, PdfDict* resources, GfxResourceScope* next)
    : next_(next) {
  // Without resources the members stay null objects, which lookupResource skips, so names resolve
  // in the outer scopes.
  if (!resources) return;
  ScopedObject raw, fonts;
  // Read raw, because a font dictionary that is an indirect object passes its reference on to
  // GfxFontDict; the other categories are stored already fetched.
  resources->lookupRaw("Font", raw.out());
  if (raw->isRef()) {
    raw->fetch(xref, fonts.out());
    if (fonts->isDict()) {
      const PdfRef ref = raw->getRef();
      fonts_ = std::make_unique<GfxFontDict>(xref, &ref, fonts->getDict());
    }
  } else if (raw->isDict()) {
    fonts_ = std::make_unique<GfxFontDict>(xref, nullptr, raw->getDict());
  }
  resources->lookup("XObject", &xObjects_);
  resources->lookup("ColorSpace", &colorSpaces_);
  resources->lookup("Pattern", &patterns_);
  resources->lookup("Shading", &shadings_);
  resources->lookup("ExtGState", &extGStates_);
  resources->lookup("Properties", &properties_);
}

GfxResourceScope::~GfxResourceScope() {
  xObjects_.free();
  colorSpaces_.free();
  patterns_.free();
  shadings_.free();
  extGStates_.free();
  properties_.free();
  // Deletes the rest of the chain too. A scope that must go alone has to be detached with takeNext
  // first.
  delete next_;
}

GfxResourceScope* GfxResourceScope::takeNext() {
  GfxResourceScope* next = next_;
  next_ = nullptr;
  return next;
}

// ---- Construction

namespace {

// Read once per interpreter, at construction; with no global settings the trace is off.
bool printCommandsSetting() { return globalSettings && globalSettings->getPrintCommands(); }

}  // namespace

GfxInterpreter::GfxInterpreter(XRefTable* xref, const OptionalContentVisibility* optionalContent,
                               OutputDev* out, int pageNum, PdfDict* resources, double hDPI,
                               double vDPI, const PdfRectangle* box, const PdfRectangle* cropBox,
                               int rotate, AbortCheckCallback abortCheck, void* abortCheckData)
    : xref_(xref),
      optionalContent_(optionalContent),
      out_(out),
      pageNum_(pageNum),
      printCommands_(printCommandsSetting()),
      abortCheck_(abortCheck),
      abortCheckData_(abortCheckData) {
  resources_ = new GfxResourceScope(xref, resources, nullptr);
  const double pageBox[4] = {box->x1, box->y1, box->x2, box->y2};
  state_ = new GfxState(hDPI, vDPI, pageBox, rotate, out_->isUpsideDown());
  out_->startPage(pageNum, state_);
  out_->setDefaultCTM(state_->getCTM());
  // Copied before any content runs, since cm changes the state's CTM afterwards while patterns
  // still need the page's initial one.
  for (int i = 0; i < 6; ++i) baseMatrix_[i] = state_->getCTM()[i];
  out_->updateAll(state_);
  // Applied before the first saveState, so no Q in the contents can restore to a wider clip.
  if (cropBox) clipToRectangle(cropBox->x1, cropBox->y1, cropBox->x2, cropBox->y2);
}

// The rectangle (x0, y0) (x1, y0) (x1, y1) (x0, y1), closed, is intersected
// with the clip; the path is left empty.
void GfxInterpreter::clipToRectangle(double x0, double y0, double x1, double y1) {
  state_->moveTo(x0, y0);
  state_->lineTo(x1, y0);
  state_->lineTo(x1, y1);
  state_->lineTo(x0, y1);
  state_->closePath();
  // Both the state's clip and the device call need the path still in state_, so clearPath comes
  // last.
  state_->clipToPath();
  out_->clip(state_);
  state_->clearPath();
}

GfxInterpreter::~GfxInterpreter() {
  out_->endPage();
  while (state_->hasSaves()) restoreState();
  delete state_;
  delete resources_;
  for (PdfObject& object : contentStack_) object.free();
}

void GfxInterpreter::endOfPage() {
  while (state_->hasSaves()) restoreState();
  // A q refused in the page contents must not make a Q of an annotation drawn later be refused.
  refusedSaves_ = 0;
  while (!markedContent_.empty()) popMarkedContent();
}

// ---- State stack

void GfxInterpreter::saveState() {
  // The device saves while state_ is still the outer state; restoreState mirrors this by switching
  // back first and telling the device last.
  out_->saveState(state_);
  state_ = state_->save();
  ++saveDepth_;
}

void GfxInterpreter::restoreState() {
  // Guarded so that a restore with nothing saved cannot drive saveDepth_ below the true number of
  // saves.
  if (state_->hasSaves()) --saveDepth_;
  state_ = state_->restore();
  out_->restoreState(state_);
}

GfxState* GfxInterpreter::saveStateChain() {
  out_->saveState(state_);
  GfxState* previous = state_;
  // The copy has no saves of its own, so hasSaves turns false at this level and a surplus Q in
  // nested content cannot reach the caller's state. The caller keeps the returned pointer and must
  // hand it to restoreStateChain.
  state_ = state_->copy(true).release();
  refusedAtChain_.push_back(refusedSaves_);
  return previous;
}

void GfxInterpreter::restoreStateChain(GfxState* previous) {
  while (state_->hasSaves()) restoreState();
  // q refused inside the nested content end with it.
  if (!refusedAtChain_.empty()) {
    // With 2 refusals outstanding outside and 3 more inside, the count of 5 falls back to 2 here.
    refusedSaves_ = refusedAtChain_.back();
    refusedAtChain_.pop_back();
  }
  // The saves above the detached copy are already unwound, so only the copy itself is left to
  // delete before the caller's state returns. The device restore below pairs with the save in
  // saveStateChain.
  delete state_;
  state_ = previous;
  out_->restoreState(state_);
}

void GfxInterpreter::pushResources(PdfDict* resources) {
  resources_ = new GfxResourceScope(xref_, resources, resources_);
}

void GfxInterpreter::popResources() {
  // Detaching comes before the delete, because the destructor would otherwise take the outer
  // scopes along.
  GfxResourceScope* next = resources_->takeNext();
  if (!next) return;  // the page's own scope stays
  delete resources_;
  resources_ = next;
}

// ---- Running content

int GfxInterpreter::position() const {
  // There is no parser before the content starts or while a recording is replayed; errors then
  // carry no position.
  if (!parser_) return -1;
  return parser_->lexer()->position();
}

bool GfxInterpreter::isContentLoop(const PdfObject& contents) const {
  // Streams are recognised by object number and generation only, so a direct object never counts
  // as a loop.
  if (!contents.isRef()) return false;
  const PdfRef ref = contents.getRef();
  auto same = [&ref](const PdfObject& o) {
    return o.isRef() && o.getRefNum() == ref.num && o.getRefGen() == ref.gen;
  };
  for (const PdfObject& running : contentStack_) {
    if (same(running)) return true;
    // A running array is stacked as the array itself, so its elements are compared one by one: a
    // form that draws a stream listed in the page's contents array is caught.
    if (!running.isArray()) continue;
    PdfArray* array = running.getArray();
    for (int i = 0; i < array->count(); ++i) {
      ScopedObject element;
      array->getRaw(i, element.out());
      if (same(*element.get())) return true;
    }
  }
  return false;
}

void GfxInterpreter::display(PdfObject* contents, ContentRun* run) {
  ScopedObject fetched;
  contents->fetch(xref_, fetched.out());
  PdfObject running;  // what goes on the content-stream stack
  if (fetched->isArray()) {
    PdfArray* array = fetched->getArray();
    for (int i = 0; i < array->count(); ++i) {
      ScopedObject element;
      // Raw, because fetching would lose the reference that isContentLoop compares.
      array->getRaw(i, element.out());
      if (isContentLoop(*element.get())) {
        reportError(errSyntaxError, -1, "Loop in content streams");
        return;
      }
    }
    // The whole array is validated before anything runs: one element that is not a stream rejects
    // all of it, and nothing is drawn from the good ones.
    for (int i = 0; i < array->count(); ++i) {
      ScopedObject element;
      array->get(i, element.out());
      if (!element->isStream()) {
        reportError(errSyntaxError, -1, "Invalid object type for content stream");
        return;
      }
    }
    fetched->copy(&running);
  } else if (fetched->isStream()) {
    if (isContentLoop(*contents)) {
      reportError(errSyntaxError, -1, "Loop in content streams");
      return;
    }
    // The unfetched object is stacked, so its reference stays visible to later loop checks.
    contents->copy(&running);
  } else {
    reportError(errSyntaxError, -1, "Invalid object type for content stream");
    return;
  }
  runNested(contents, &running, new PdfLexer(xref_, fetched.get()), run);
}

void GfxInterpreter::runNested(PdfObject* contents, PdfObject* running, PdfLexer* lexer,
                               ContentRun* run) {
  // One count for every kind of nested content, so that no mix of forms,
  // glyphs, patterns, masks and appearances can nest without bound.
  if (nesting_ >= maxNesting) {
    reportError(errSyntaxError, -1, "Content streams nested too deeply");
    running->free();
    delete lexer;
    return;
  }
  ++nesting_;
  // Content the page runs again (a form drawn many times) adds nothing to the work bounds.
  const bool enclosingCounting = countingContent_;
  // The insert succeeds only the first time a reference runs on this page. Direct contents have no
  // identity to remember and count as new each time.
  countingContent_ = !contents->isRef() ||
                     contentRun_.insert({contents->getRefNum(), contents->getRefGen()}).second;
  // Ownership moves to the stack by plain assignment: running is reset without being freed, and
  // the stacked object is freed after the run.
  contentStack_.push_back(*running);
  *running = PdfObject();
  // A nested run hands the enclosing run its parser back.
  PdfParser* enclosing = parser_;
  parser_ = lexer ? new PdfParser(xref_, lexer, false) : nullptr;
  runContent(run);
  delete parser_;
  parser_ = enclosing;
  contentStack_.back().free();
  contentStack_.pop_back();
  // Restored because the enclosing content may be in its first run while this one was a repeat, or
  // the other way round.
  countingContent_ = enclosingCounting;
  --nesting_;
}

bool GfxInterpreter::abortRequested() {
  if (stopped_) return true;
  // The callback is asked on the 101st call, then the count starts again from 0. A true answer
  // sticks in stopped_, which also ends the enclosing runs at their next object.
  if (!abortCheck_ || ++operationCount_ <= 100) return false;
  operationCount_ = 0;
  stopped_ = abortCheck_(abortCheckData_);
  return stopped_;
}

void GfxInterpreter::stopDrawing(const char* why) {
  // Only the first cause is reported; after an abort by the callback this stays silent.
  if (!stopped_) {
    reportError(errSyntaxError, -1, why);
    out_->pageCutShort(why);
  }
  stopped_ = true;
}

void GfxInterpreter::reportCutOnce(bool* reported, const char* why) {
  if (*reported) return;
  reportError(errSyntaxError, position(), why);
  out_->pageCutShort(why);
  *reported = true;
}

bool GfxInterpreter::startFormRun() {
  // With 2000 new content objects so far, the form run numbered 102001 stops the drawing. Once
  // stopped, the count no longer moves.
  if (!stopped_ && ++formRuns_ > maxPageForms + newContentObjects_)
    stopDrawing("Too many forms drawn on one page - drawing stopped");
  return !stopped_;
}

// The trace line: a head, then each operand after a space.
void GfxInterpreter::printOperands(const char* head, PdfObject args[], int numArgs) const {
  printf("%s", head);
  for (int i = 0; i < numArgs; ++i) {
    printf(" ");
    args[i].print(stdout);
  }
  printf("\n");
  // Flushed per operator so that the trace is complete up to the last one if the process dies.
  fflush(stdout);
}

void GfxInterpreter::readObject(ContentRun* run, PdfObject* obj) {
  if (run && run->replay) {
    // A recording holds no end marker, so the end is made up from its count. ended is set only
    // here and at the parser's end of data; a run broken off by a bound or by errors leaves it
    // false.
    if (run->next == run->replay->Count()) {
      obj->initEOF();
      run->ended = true;
    } else if (run->replay->At(run->next).isCmd()) {
      *obj = run->replay->At(run->next++);
    } else {
      // Operands are copied because runContent and the handlers' caller free them; commands are
      // lent and must not be freed.
      run->replay->At(run->next++).copy(obj);
    }
    return;
  }
  if (!parser_) {
    obj->initEOF();
    return;
  }
  parser_->parseObject(obj);
  if (!run) return;
  if (obj->isEOF()) {
    run->ended = true;
    return;
  }
  if (!run->record) return;
  PdfObject kept;
  obj->copy(&kept);
  // A refused object is still ours to free. Recording then stops for good, but the content itself
  // runs on.
  if (!run->record->Add(&kept)) {
    kept.free();
    run->record = nullptr;
  }
}

bool GfxInterpreter::type3WorkSpent() const {
  // With 1000 new objects the bound is 5000000 + 4 * 1000 = 5004000.
  return type3Work_ > maxType3Work + type3WorkPerNewObject * newContentObjects_;
}

void GfxInterpreter::runContent(ContentRun* run) {
  PdfObject args[maxOperands];
  int numArgs = 0;
  int errors = 0;
  bool aborted = false;
  PdfObject obj;
  const bool replaying = run && run->replay;
  // A replayed command is the recording's: let go of it, never freed.
  auto release = [replaying](PdfObject* o) {
    if (replaying && o->isCmd()) {
      *o = PdfObject();
    } else {
      o->free();
    }
  };
  for (;;) {
    readObject(run, &obj);
    if (obj.isEOF()) break;
    // The reference becomes an error object and still takes an operand slot, so the operands after
    // it keep their positions and the operator is rejected by its type check.
    if (obj.isRef()) {
      reportError(errSyntaxError, position(), "Indirect reference in content stream");
      obj.free();
      obj.initError();
    }
    // Work is charged only inside glyph procedures and pattern cells that are read, not replayed.
    // Running out ends this run without setting stopped_, so the page around it goes on.
    if (abortRequested() || ((type3Depth_ > 0 || patternDepth_ > 0) && !replaying &&
                             (++type3Work_, type3WorkSpent()))) {
      aborted = true;
      break;
    }
    // Counted before the operator bound is tested, so first-run content can never exhaust it: "1 0
    // 0 rg" raises the bound by 4 and the operator count by 1. Only repeated content eats into the
    // allowance.
    if (countingContent_) ++newContentObjects_;
    if (obj.isCmd()) {
      if (++pageOperators_ > maxPageOperators + newContentObjects_) {
        stopDrawing("Too many operators on one page - drawing stopped");
        aborted = true;
        break;
      }
      if (printCommands_) printOperands(obj.getCmd(), args, numArgs);
      if (type3Depth_ > 0) noteType3Operator(obj.getCmd());
      const bool ok = dispatchOperator(obj.getCmd(), args, numArgs);
      release(&obj);
      // Handlers borrow their operands; one that keeps a value beyond its call needs its own copy.
      for (int i = 0; i < numArgs; ++i) args[i].free();
      numArgs = 0;
      // errors belongs to this run, so a form's failures do not count against the content that
      // draws it. The 501st failure gives up.
      if (!ok && ++errors > maxErrors) {
        reportError(errSyntaxError, -1, "Too many errors - giving up on this content stream");
        break;
      }
    } else if (numArgs < maxOperands) {
      // The operand moves into its slot, and obj is reset so that it is not freed twice.
      args[numArgs++] = obj;
      obj = PdfObject();
    } else {
      // From the 34th operand on, the new ones are discarded and the first 33 stay.
      reportError(errSyntaxError, position(), "Too many args in content stream");
      if (printCommands_) {
        printf("throwing away arg: ");
        obj.print(stdout);
        printf("\n");
        fflush(stdout);
      }
      obj.free();
    }
  }
  release(&obj);
  // An aborted run was cut between operands and operator, so what is left over is no error of the
  // content.
  if (numArgs > 0 && !aborted) {
    reportError(errSyntaxError, position(), "Leftover args in content stream");
    if (printCommands_) {
      const std::string head = std::to_string(numArgs) + " leftovers:";
      printOperands(head.c_str(), args, numArgs);
    }
  }
  for (int i = 0; i < numArgs; ++i) args[i].free();
}

bool GfxInterpreter::checkOperand(const PdfObject& arg, GfxOperandKind kind) {
  switch (kind) {
    case gfxOperandBool:
      return arg.isBool();
    case gfxOperandInt:
      return arg.isInt();
    case gfxOperandNum:
      return arg.isNum();
    case gfxOperandString:
      return arg.isString();
    case gfxOperandName:
      return arg.isName();
    case gfxOperandArray:
      return arg.isArray();
    // Marked content takes its properties either inline or as a name for the Properties resource.
    case gfxOperandProps:
      return arg.isDict() || arg.isName();
    case gfxOperandSCN:
      return arg.isNum() || arg.isName();
    case gfxOperandNone:
      // Nothing fits an empty slot, so an operand there fails the operator.
      return false;
  }
  return false;
}

// ---- Lookups

bool GfxInterpreter::lookupResource(PdfObject* (GfxResourceScope::*entry)(), const char* name,
                                    PdfObject* out, bool fetch) {
  // A null or missing entry falls through to the next outer scope. On a true return the caller
  // owns out; otherwise it is left empty.
  for (GfxResourceScope* scope = resources_; scope; scope = scope->getNext()) {
    PdfObject* dict = (scope->*entry)();
    if (!dict->isDict()) continue;
    if (fetch) {
      dict->getDict()->lookup(name, out);
    } else {
      dict->getDict()->lookupRaw(name, out);
    }
    if (!out->isNull()) return true;
    out->free();
  }
  return false;
}

bool GfxInterpreter::findXObjectRaw(const char* name, PdfObject* out) {
  if (lookupResource(&GfxResourceScope::getXObjects, name, out, false)) return true;
  reportError(errSyntaxError, -1, "XObject '{0:s}' is unknown", name);
  return false;
}

bool GfxInterpreter::findProperties(const char* name, PdfObject* out) {
  if (lookupResource(&GfxResourceScope::getProperties, name, out, false)) return true;
  reportError(errSyntaxError, -1, "Properties '{0:s}' is unknown", name);
  return false;
}

GfxFont* GfxInterpreter::findFontByRef(PdfRef ref) {
  for (GfxResourceScope* scope = resources_; scope; scope = scope->getNext()) {
    if (!scope->getFonts()) continue;
    if (GfxFont* font = scope->getFonts()->findByRef(ref)) return font;
  }
  reportError(errSyntaxError, -1, "Unknown font ref {0:d}.{1:d}", ref.num, ref.gen);
  return nullptr;
}

std::unique_ptr<GfxPattern> GfxInterpreter::findPattern(const char* name) {
  ScopedObject obj;
  if (!lookupResource(&GfxResourceScope::getPatterns, name, obj.out(), true)) {
    reportError(errSyntaxError, -1, "Unknown pattern '{0:s}'", name);
    return nullptr;
  }
  // Null can come from here as well as from the unknown name above, so callers must test the
  // result in either case.
  return GfxPattern::parse(obj.get());
}

std::unique_ptr<GfxShading> GfxInterpreter::findShading(const char* name) {
  ScopedObject obj;
  if (!lookupResource(&GfxResourceScope::getShadings, name, obj.out(), true)) {
    reportError(errSyntaxError, -1, "Unknown shading '{0:s}'", name);
    return nullptr;
  }
  return GfxShading::parse(obj.get());
}

// ---- XObjects

void GfxInterpreter::opXObject(PdfObject args[], int) {
  // Hidden XObjects are still walked when the device needs character counts.
  if (!visible_ && !out_->needsCharCount()) return;
  const char* name = args[0].getName();
  ScopedObject xObject;
  if (!lookupResource(&GfxResourceScope::getXObjects, name, xObject.out(), true)) {
    reportError(errSyntaxError, -1, "XObject '{0:s}' is unknown", name);
    return;
  }
  if (!xObject->isStream()) {
    reportError(errSyntaxError, position(), "XObject '{0:s}' is wrong type", name);
    return;
  }
  PdfDict* dict = xObject->getStream()->getDict();
  // Kept for the end of the function. The returns above come before visible_ changes, and a new
  // return below would leave the XObject's visibility in force.
  const bool visibleBefore = visible_;
  ScopedObject oc;
  dict->lookupRaw("OC", oc.out());
  bool ocVisible = true;
  if (optionalContent_ && optionalContent_->evaluateVisibility(oc.get(), &ocVisible)) {
    // Only ever narrows: a visible group inside hidden content gives false && true, so it stays
    // hidden.
    visible_ = visible_ && ocVisible;
  }
  ScopedObject subtype;
  dict->lookup("Subtype", subtype.out());
  if (type3Depth_ > 0) noteType3XObject(name, subtype->isName("Image"));
  if (subtype->isName("Image")) {
    if (out_->needsNonText()) {
      ScopedObject ref;
      findXObjectRaw(name, ref.out());
      paintImageXObject(ref.get(), xObject.get());
    }
  } else if (subtype->isName("Form")) {
    ScopedObject ref;
    findXObjectRaw(name, ref.out());
    // A device that draws forms itself identifies them by reference; a direct form has none and is
    // run here instead.
    if (!out_->usesDrawForm() || !ref->isRef()) {
      runFormXObject(ref.get(), xObject.get());
    } else if (visible_) {
      out_->drawForm(ref->getRef());
    }
  } else if (subtype->isName("PS")) {
    if (visible_) {
      ScopedObject level1;
      dict->lookup("Level1", level1.out());
      out_->psXObject(xObject->getStream(),
                      level1->isStream() ? level1->getStream() : nullptr);
    }
  } else if (subtype->isName()) {
    reportError(errSyntaxError, position(), "Unknown XObject subtype '{0:s}'",
                subtype->getName());
  } else {
    reportError(errSyntaxError, position(), "XObject subtype is missing or wrong type");
  }
  visible_ = visibleBefore;
}

// ---- Marked content

void GfxInterpreter::opBeginMarkedContent(PdfObject args[], int numArgs) {
  if (printCommands_) {
    printf("  marked content: %s ", args[0].getName());
    if (numArgs == 2) args[1].print(stdout);
    printf("\n");
    fflush(stdout);
  }
  // Kind 2 is the default, also when the named properties are not found or ActualText is no
  // string; closing it undoes nothing.
  int kind = 2;
  if (numArgs == 2 && args[0].isName("OC") && args[1].isName()) {
    ScopedObject props;
    if (findProperties(args[1].getName(), props.out())) {
      bool ocVisible = true;
      if (optionalContent_ && optionalContent_->evaluateVisibility(props.get(), &ocVisible)) {
        visible_ = visible_ && ocVisible;
      }
      kind = 0;
    }
  } else if (numArgs == 2 && args[0].isName("Span") && args[1].isDict()) {
    ScopedObject actualText;
    if (args[1].getDict()->lookup("ActualText", actualText.out())->isString()) {
      PdfTextString text(actualText->getString());
      out_->beginActualText(state_, text.codePoints(), text.length());
      kind = 1;
    }
  }
  // Pushed for each kind, so that an EMC always closes its own BMC or BDC. The visibility stored
  // is the one in force inside this content.
  markedContent_.push_back({kind, visible_});
}

void GfxInterpreter::opEndMarkedContent(PdfObject[], int) {
  if (markedContent_.empty()) {
    reportError(errSyntaxWarning, position(), "Mismatched EMC operator");
    return;
  }
  popMarkedContent();
}

// Closes the innermost marked content: visibility returns to the enclosing
// one, an actual text span ends.
void GfxInterpreter::popMarkedContent() {
  // Copied, because pop_back destroys the element.
  const MarkedContent record = markedContent_.back();
  markedContent_.pop_back();
  if (record.kind == 0) {
    visible_ = markedContent_.empty() ? true : markedContent_.back().visible;
  } else if (record.kind == 1) {
    out_->endActualText(state_);
  }
}

void GfxInterpreter::opMarkPoint(PdfObject args[], int numArgs) {
  if (!printCommands_) return;
  printf("  mark point: %s ", args[0].getName());
  if (numArgs == 2) args[1].print(stdout);
  printf("\n");
  fflush(stdout);
}

void GfxInterpreter::opBeginIgnoreUndef(PdfObject[], int) { ++ignoreUndef_; }

void GfxInterpreter::opEndIgnoreUndef(PdfObject[], int) {
  // A stray EX is ignored; a count of -1 would make the next BX reach only 0 and have no effect.
  if (ignoreUndef_ > 0) --ignoreUndef_;
}

// ---- Inline images reached outside BI

void GfxInterpreter::opImageData(PdfObject[], int) {
  reportError(errInternal, position(), "Got 'ID' operator");
}

void GfxInterpreter::opEndImage(PdfObject[], int) {
  reportError(errInternal, position(), "Got 'EI' operator");
}

// ---- Dispatch

bool GfxInterpreter::dispatchOperator(const char* name, PdfObject args[], int numArgs) {
  const OperatorEntry* op = findOperator(name);
  if (!op) {
    // Counts as success, so unknown operators between BX and EX do not add to the run's errors.
    if (ignoreUndef_ > 0) return true;
    reportError(errSyntaxError, position(), "Unknown operator '{0:s}'", name);
    return false;
  }
  PdfObject* kept = args;
  // A table count of zero or more is exact, a negative one is a maximum: -4 accepts up to four
  // operands, and more than that draws a warning.
  if (op->numArgs >= 0) {
    if (numArgs < op->numArgs) {
      reportError(errSyntaxError, position(), "Too few ({0:d}) args to '{1:s}' operator", numArgs,
                  name);
      return false;
    }
    // Extra leading operands are dropped: the last ones count.
    kept = args + (numArgs - op->numArgs);
    // For an operator of 3 operands given 5 1 0 0, kept is args + 1 and the handler sees 1 0 0.
    // The argument number in the type error below counts from kept, not from the first operand
    // read.
    numArgs = op->numArgs;
  } else if (numArgs > -op->numArgs) {
    reportError(errSyntaxWarning, position(), "Too many ({0:d}) args to '{1:s}' operator", numArgs,
                name);
  }
  for (int i = 0; i < numArgs; ++i) {
    if (!checkOperand(kept[i], op->checks.kinds[i])) {
      reportError(errSyntaxError, position(), "Arg #{0:d} to '{1:s}' operator is wrong type ({2:s})",
                  i, name, kept[i].getTypeName());
      return false;
    }
  }
  (this->*op->handler)(kept, numArgs);
  return true;
}
