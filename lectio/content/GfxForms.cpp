// Forms: form XObjects, transparency groups, soft-mask groups and annotation
// appearances all run through runForm.
#include <cmath>
#include <memory>

#include "content/AnnotationBorderStyle.h"
#include "content/GfxInterpreter.h"
#include "content/GfxState.h"
#include "content/ScopedObject.h"
#include "content/colour/GfxColorSpace.h"
#include "content/shading/GfxPattern.h"
#include "core/ErrorReport.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "core/Stream.h"

namespace {

// Stands in for a form's missing "Matrix": points keep their coordinates.
const double identityMatrix[6] = {1, 0, 0, 1, 0, 0};

// Reads up to count numbers of an array; elements that are not numbers read as 0.
void readNumbers(PdfArray* array, int count, double* out) {
  // Every output is written, however short the array is: six numbers read from [2 0 0 2] give 2 0
  // 0 2 0 0.
  for (int i = 0; i < count; ++i) {
    out[i] = 0;
    if (i >= array->count()) continue;
    ScopedObject element;
    if (array->get(i, element.out())->isNum()) out[i] = element->getNum();
  }
}

// "Matrix", or the identity when absent or not an array.
void readFormMatrix(PdfDict* dict, double matrix[6]) {
  ScopedObject obj;
  if (dict->lookup("Matrix", obj.out())->isArray()) {
    readNumbers(obj->getArray(), 6, matrix);
  } else {
    for (int i = 0; i < 6; ++i) matrix[i] = identityMatrix[i];
  }
}

// Only reports. A form type other than 1 is still drawn, and an absent one is accepted.
void reportFormType(PdfDict* dict, int pos) {
  ScopedObject type;
  dict->lookup("FormType", type.out());
  if (!type->isNull() && !(type->isInt() && type->getInt() == 1)) {
    reportError(errSyntaxError, pos, "Unknown form type");
  }
}

}  // namespace

// The numbers a form XObject or soft-mask group carries; false (reported)
// without a usable bounding box.
bool GfxInterpreter::readFormFrame(PdfDict* dict, double bbox[4], double matrix[6]) {
  reportFormType(dict, position());
  ScopedObject box;
  // On this failure neither bbox nor matrix is written, so callers must stop when the result is
  // false.
  if (!dict->lookup("BBox", box.out())->isArray()) {
    reportError(errSyntaxError, position(), "Bad form bounding box");
    return false;
  }
  readNumbers(box->getArray(), 4, bbox);
  readFormMatrix(dict, matrix);
  return true;
}

void GfxInterpreter::runFormXObject(PdfObject* ref, PdfObject* stream) {
  // Nesting beyond the one limit ends silently; display() enforces it too.
  if (nesting_ >= maxNesting) return;
  // Hidden content can be skipped only if the device does not count characters; otherwise the form
  // has to run for its text.
  if (!visible_ && !out_->needsCharCount()) return;
  // A form that draws itself ends before its frame is set up.
  if (isContentLoop(*ref)) {
    reportError(errSyntaxError, -1, "Loop in content streams");
    return;
  }
  PdfDict* dict = stream->getStream()->getDict();
  double bbox[4], matrix[6];
  if (!readFormFrame(dict, bbox, matrix)) return;
  ScopedObject resources, group;
  dict->lookup("Resources", resources.out());
  FormGroup frame;
  if (dict->lookup("Group", group.out())->isDict()) {
    PdfDict* groupDict = group->getDict();
    ScopedObject v;
    // Only a group of subtype Transparency changes the frame. "I" and "K" count as false unless
    // they are the boolean true.
    if (groupDict->lookup("S", v.out())->isName("Transparency")) {
      frame.transparency = true;
      frame.isolated = groupDict->lookup("I", v.out())->isBool() && v->getBool();
      frame.knockout = groupDict->lookup("K", v.out())->isBool() && v->getBool();
    }
  }
  runForm(ref, stream, resources->isDict() ? resources->getDict() : nullptr, matrix, bbox, frame);
}

void GfxInterpreter::applySoftMask(PdfObject* group, PdfObject* groupRef, bool alpha,
                                   bool knockout, Function* transfer, PdfObject* backdrop) {
  // A soft mask deep inside nested content is dropped without a word.
  if (nesting_ > maxSoftMaskNesting) return;
  PdfDict* dict = group->getStream()->getDict();
  double bbox[4], matrix[6];
  if (!readFormFrame(dict, bbox, matrix)) return;
  ScopedObject resources;
  dict->lookup("Resources", resources.out());
  FormGroup frame;
  frame.transparency = true;
  // Set together with transparency: runForm draws the content as a group, then turns the result
  // into a mask instead of painting it.
  frame.softMask = true;
  // Isolation is fixed for a mask group, whatever its own "I" entry says.
  frame.isolated = true;
  frame.knockout = knockout;
  frame.alpha = alpha;
  // Borrowed, like the backdrop: both belong to applySoftMaskEntry, which keeps them until this
  // call returns.
  frame.transfer = transfer;
  frame.backdrop = backdrop;
  runForm(groupRef, group, resources->isDict() ? resources->getDict() : nullptr, matrix, bbox,
          frame);
}

namespace {

// The soft mask's backdrop: "BC" as 16.16 values, else the blending space's
// default colour, else black.
void backdropColour(PdfObject* bc, GfxColorSpace* blending, ColorValue* out) {
  // Cleared first so that components a short "BC" array lacks, or gives as something other than a
  // number, stay 0.
  for (int i = 0; i < gfxColorMaxComps; ++i) out->c[i] = 0;
  if (bc && bc->isArray()) {
    PdfArray* array = bc->getArray();
    for (int i = 0; i < gfxColorMaxComps && i < array->count(); ++i) {
      ScopedObject element;
      // In 16.16 form 1.0 is 65536, so a component of 0.5 is stored as 32768.
      if (array->get(i, element.out())->isNum()) out->c[i] = dblToCol(element->getNum());
    }
  } else if (blending) {
    blending->getDefaultColor(out);
  }
}

}  // namespace

// Sets up resources, state, matrix and clip, displays the content, then undoes the setup. For a
// group, the device calls begin and end bracket the content, and the finished group is painted or
// made a mask only after the outer state is back.
void GfxInterpreter::runForm(PdfObject* ref, PdfObject* stream, PdfDict* resources,
                             const double matrix[6], const double bbox[4],
                             const FormGroup& group) {
  // Nothing has been pushed or saved yet, so a refused run can return without any undoing.
  if (!startFormRun()) return;
  pushResources(resources);
  saveState();
  // The caller's unfinished path must not become part of the form's clip or drawing.
  state_->clearPath();

  // The matrix goes in before the clip because the bounding box is given in the form's own
  // coordinates.
  state_->concatCTM(matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]);
  out_->updateCTM(state_, matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]);

  clipToRectangle(bbox[0], bbox[1], bbox[2], bbox[3]);

  // Declared outside the group block because backdropColour needs the space again after the
  // content has run.
  std::unique_ptr<GfxColorSpace> blending;
  if (group.transparency) {
    ScopedObject groupDict, cs;
    if (stream->isStream() &&
        stream->getStream()->getDict()->lookup("Group", groupDict.out())->isDict() &&
        !groupDict->getDict()->lookup("CS", cs.out())->isNull()) {
      blending = GfxColorSpace::parse(cs.get());
    }
    if (out_->drawsTransparencyGroups()) {
      // The group's own drawing starts from normal blending at full opacity; the group as
      // a whole gets the outer values when it is painted.
      state_->setBlendMode(gfxBlendNormal);
      state_->setFillOpacity(1);
      state_->setStrokeOpacity(1);
      out_->updateBlendMode(state_);
      out_->updateFillOpacity(state_);
      out_->updateStrokeOpacity(state_);
    }
    // A mask set outside must not act on each object inside the group. The saveState above lets
    // restoreState bring the outer state back.
    out_->clearSoftMask(state_);
    out_->beginTransparencyGroup(state_, bbox, blending.get(), group.isolated, group.knockout,
                                 group.softMask);
  }

  double savedBase[6];
  for (int i = 0; i < 6; ++i) {
    // While the content runs, the base matrix is the CTM at the form's start; nested forms save
    // and replace it in the same way.
    savedBase[i] = baseMatrix_[i];
    baseMatrix_[i] = state_->getCTM()[i];
  }
  GfxState* previous = saveStateChain();
  // A direct stream has no reference to guard against loops; display gets it whole.
  display(ref->isRef() ? ref : stream);
  restoreStateChain(previous);

  // The group is closed while the form's own state is still current, before restoreState below.
  if (group.transparency) out_->endTransparencyGroup(state_);

  for (int i = 0; i < 6; ++i) baseMatrix_[i] = savedBase[i];
  restoreState();
  popResources();

  // Tested before transparency, since a mask group has both flags set and would otherwise be
  // painted on the page. Coming after restoreState, the mask is set on the outer state and is not
  // lost with the form's.
  if (group.softMask) {
    ColorValue backdrop;
    backdropColour(group.backdrop, blending.get(), &backdrop);
    out_->setSoftMask(state_, bbox, group.alpha, group.transfer, &backdrop);
  } else if (group.transparency) {
    out_->paintTransparencyGroup(state_, bbox);
  }
}

// ---- Annotation appearances

void GfxInterpreter::drawAnnot(PdfObject* appearance, AnnotationBorderStyle* border, double xMin,
                               double yMin, double xMax, double yMax) {
  // A rectangle without width or height shows nothing, so neither appearance nor border is drawn.
  if (xMin == xMax || yMin == yMax) return;
  ScopedObject stream;
  appearance->fetch(xref_, stream.out());
  // An appearance that is not a stream is skipped, but the border below is still drawn.
  if (stream->isStream()) {
    PdfDict* dict = stream->getStream()->getDict();
    ScopedObject box;
    if (!dict->lookup("BBox", box.out())->isArray() || box->getArray()->count() != 4) {
      reportError(errSyntaxError, position(), "Bad form bounding box");
      return;
    }
    double bbox[4], m[6];
    readNumbers(box->getArray(), 4, bbox);
    readFormMatrix(dict, m);
    // The box as the matrix places it, fitted onto the rectangle.
    double fx0 = 0, fy0 = 0, fx1 = 0, fy1 = 0;
    const double corners[4][2] = {
        {bbox[0], bbox[1]}, {bbox[0], bbox[3]}, {bbox[2], bbox[1]}, {bbox[2], bbox[3]}};
    // All four corners are needed since the matrix may rotate or skew. Box [0 0 10 20] under [0 1
    // -1 0 0 0] spans x from -20 to 0 and y from 0 to 10.
    for (int i = 0; i < 4; ++i) {
      const double x = m[0] * corners[i][0] + m[2] * corners[i][1] + m[4];
      const double y = m[1] * corners[i][0] + m[3] * corners[i][1] + m[5];
      if (i == 0 || x < fx0) fx0 = x;
      if (i == 0 || x > fx1) fx1 = x;
      if (i == 0 || y < fy0) fy0 = y;
      if (i == 0 || y > fy1) fy1 = y;
    }
    // A box that collapses to zero extent keeps scale 1, which avoids a division by zero.
    const double sx = fx1 != fx0 ? (xMax - xMin) / (fx1 - fx0) : 1;
    const double sy = fy1 != fy0 ? (yMax - yMin) / (fy1 - fy0) : 1;
    // The form's matrix followed by the fit. With the box above and a rectangle from (100, 50) to
    // (140, 70), both scales are 2 and the result is [0 2 -2 0 140 50]; corner (10, 20) then lands
    // on (100, 70).
    const double fitted[6] = {m[0] * sx,          m[1] * sy,         m[2] * sx,
                              m[3] * sy,          (m[4] - fx0) * sx + xMin,
                              (m[5] - fy0) * sy + yMin};
    ScopedObject resources;
    dict->lookup("Resources", resources.out());
    runForm(appearance, stream.get(), resources->isDict() ? resources->getDict() : nullptr, fitted,
            bbox, FormGroup());
  }
  if (border) drawAnnotBorder(*border, xMin, yMin, xMax, yMax);
}

// Strokes the border on the current state; what it sets stays for the next annotation.
void GfxInterpreter::drawAnnotBorder(const AnnotationBorderStyle& border, double xMin,
                                     double yMin, double xMax, double yMax) {
  const int comps = border.getNumColorComps();
  // Written as a negated comparison so that a width that is not a number is refused along with
  // zero and negative ones.
  if (!(border.getWidth() > 0) || comps <= 0) return;
  GfxColorSpaceMode mode = state_->getStrokeColorSpace()->getMode();
  std::unique_ptr<GfxColorSpace> space;
  // The number of components picks the device space. A new space is made only when the current
  // stroke space is of another kind.
  if (comps == 1 && mode != csDeviceGray) space = std::make_unique<GfxDeviceGrayColorSpace>();
  if (comps == 3 && mode != csDeviceRGB) space = std::make_unique<GfxDeviceRGBColorSpace>();
  if (comps == 4 && mode != csDeviceCMYK) space = std::make_unique<GfxDeviceCMYKColorSpace>();
  if (space) {
    state_->setStrokePattern(nullptr);
    state_->setStrokeColorSpace(std::move(space));
    out_->updateStrokeColorSpace(state_);
  }
  // Starts from the current colour so that components past the first four keep defined values.
  ColorValue colour = *state_->getStrokeColor();
  for (int i = 0; i < 4; ++i) colour.c[i] = dblToCol(border.getColor()[i]);
  state_->setStrokeColor(&colour);
  out_->updateStrokeColor(state_);
  state_->setLineWidth(border.getWidth());
  out_->updateLineWidth(state_);
  if (border.getType() == annotBorderDashed && !border.getDash().empty()) {
    state_->setLineDash(border.getDash(), 0);
    out_->updateLineDash(state_);
  }
  state_->clearPath();
  state_->moveTo(xMin, yMin);
  state_->lineTo(xMax, yMin);
  // An underline border is just the bottom edge from (xMin, yMin) to (xMax, yMin); the other types
  // close the full rectangle.
  if (border.getType() != annotBorderUnderlined) {
    state_->lineTo(xMax, yMax);
    state_->lineTo(xMin, yMax);
    state_->closePath();
  }
  out_->stroke(state_);
  // Leaves no path behind for whatever is drawn next.
  state_->clearPath();
}
