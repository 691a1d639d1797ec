// The renderer device's text: fonts loaded once per reader into the shared font list (the
// loading itself is FontLoader's), and each glyph drawn as a one-glyph text command under
// its own matrix.
#include <algorithm>
#include <cmath>

#include "content/GfxPath.h"
#include "content/GfxState.h"
#include "content/colour/GfxColorSpace.h"
#include "content/font/GfxFont.h"
#include "pictor/IRenderer.h"
#include "pictor/PictorRenderer.h"
#include "reader/FontLoader.h"
#include "reader/PdfFontList.h"
#include "reader/RendererOutputDev.h"
#include "reader/RendererUnits.h"
#include "tessel/File.h"

namespace Lectio {

// The font's entry in the shared list, loaded by the first device that asks for it; every
// update sends the size, and the font's file when it has one.
void RendererOutputDev::updateFont(GfxState* state) {
  GfxFont* font = state->getFont();
  if (!fontList_ || !font) return;
  renderer_->put_FontSize(state->getFontSize());
  PdfFontEntry* entry = nullptr;
  const PdfFontKey key = ListKey(*font);
  bool loaded = fontList_->FindOrReserve(key, &entry);
  // A file removed since (a cleaner in the temporary folder) is written again.
  if (loaded && FontFileGone(*entry)) {
    loaded = fontList_->Renew(key, entry, &entry);
    lastEntry_ = nullptr;
  }
  if (!loaded) {
    // Type 3 glyphs are drawn from their procedures: the entry stays empty.
    if (font->fontKind != fontType3)
      FontLoader(xref_, fontManager_, fontList_, tempFolder_, rendererType_, raster_ != nullptr)
          .Load(font, entry);
    fontList_->MarkReady(entry);
    fontFilesSeen_.insert(entry);
  }
  if (entry->path.empty()) return;
  if (raster_) {
    // A program in memory is read from the font again once no face holds it.
    std::shared_ptr<const unsigned char> program;
    size_t length = entry->programLength;
    if (length > 0 && !(program = entry->program.lock()))
      program = ReadEmbeddedProgram(font, xref_, &length);
    // Unreadable now: as a font without file.
    if (entry->programLength > 0 && (!program || length != entry->programLength)) return;
    raster_->put_FontProgram(std::move(program), length);
  }
  renderer_->put_FontPath(entry->path);
  if (raster_) raster_->put_FontFaceIndex(entry->faceIndex);
  renderer_->put_FontName(entry->name);
}

// Invisible text (render mode 3) paints nothing, so its glyph procedures are not run.
bool RendererOutputDev::beginType3Char(GfxState* state, double, double, double, double,
                                       unsigned code, const unsigned*, int) {
  const int render = state->getRender();
  if (render == 3) return true;
  const GfxFont* font = state->getFont();
  PdfFontKey key =
      font ? PdfFontKey(font->fontRef, font->directContentKey) : PdfFontKey(PdfRef{-1, -1});
  if (RepaintGlyph(state, key, code) || RefillGlyph(state, key, code)) return true;
  ++type3Depth_;
  // The interpreter saved the state for the glyph: the text's level is the one below.
  if (clipStack_.size() < 2) clipStack_.emplace_front();
  Type3Glyph glyph{std::move(key), code, 0, render, clipStack_.size() - 2, false, {}, {}, {},
                   false,          {}, false, false, true, {}};
  std::copy(state->getCTM(), state->getCTM() + 6, glyph.start.m);
  type3Glyphs_.push_back(std::move(glyph));
  return false;
}

int RendererOutputDev::Type3ClipRender() const {
  if (type3Glyphs_.empty() || type3Glyphs_.back().render < 4 || type3Glyphs_.back().coloured)
    return -1;
  return type3Glyphs_.back().render;
}

void RendererOutputDev::type3D0(GfxState* state, double, double) {
  if (Type3ClipRender() < 0) return;
  const GfxPath nothing;
  AddGlyphPathToTextClip(state, &nothing);
  type3Glyphs_.back().coloured = true;
}

// An uncoloured glyph is a shape painted in the text's colour: where the text is only
// filled, that is the fill colour for its strokes as well.
void RendererOutputDev::type3D1(GfxState*, double, double, double, double, double, double) {
  if (type3Glyphs_.empty()) return;
  Type3Glyph& glyph = type3Glyphs_.back();
  glyph.strokesInFill = glyph.render == 0 || glyph.render == 4;
  glyph.uncoloured = true;
}

void RendererOutputDev::AddGlyphPathToTextClip(GfxState* state, const GfxPath* path) {
  if (textOnly_ || !path || Type3ClipRender() < 0) return;
  TextClipGlyph glyph;
  glyph.path = path->copy();
  AddToGlyphTextClip(state, std::move(glyph));
}

void RendererOutputDev::AddGlyphMaskToTextClip(GfxState* state, const ImageCache::Picture& coverage,
                                               const GlyphMaskCache::Key* key) {
  if (textOnly_ || Type3ClipRender() < 0) return;
  TextClipGlyph glyph;
  if (key) {
    const auto found = glyphMaskRects_.find(*key);
    if (found != glyphMaskRects_.end()) glyph.mask = found->second;
  }
  if (!glyph.mask) {
    glyph.mask = ClipRectsOf(coverage);
    if (!glyph.mask) return;
    if (key) glyphMaskRects_.emplace(*key, glyph.mask);
  }
  AddToGlyphTextClip(state, std::move(glyph));
}

std::shared_ptr<const CoverageRects> RendererOutputDev::ClipRectsOf(
    const ImageCache::Picture& coverage) {
  if (clipWorkExhausted_) return nullptr;
  // Finding them is clip work as sending them is (a rectangle for five points): no more are
  // looked for than the page's clip work has room for.
  const size_t most = size_t((kMaxClipWork - clipWork_) / 5) + 1;
  auto rects = std::make_shared<const CoverageRects>(
      RectsOfCoverage(coverage.pixels.data(), coverage.width, coverage.height, most));
  const size_t found = rects->overflow ? most : rects->rects.size();
  if (!ChargeClipWork(5 * long(found))) return nullptr;
  return rects;
}

namespace {

// A glyph or stencil whose unit square the CTM places.
void PlaceByCtm(GfxState* state, TextClipGlyph* glyph) {
  const double* ctm = state->getCTM();
  const double m[6] = {ctm[0], -ctm[1], ctm[2], -ctm[3], ctm[4], state->getPageHeight() - ctm[5]};
  std::copy(m, m + 6, glyph->matrix);
}

}  // namespace

void RendererOutputDev::AddToGlyphTextClip(GfxState* state, TextClipGlyph glyph) {
  const size_t level = type3Glyphs_.back().textLevel;
  if (level >= clipStack_.size()) return;
  PlaceByCtm(state, &glyph);
  clipStack_[level].textClip.push_back(std::move(glyph));
  textClipPending_ = true;
}

// The stencil is one clip of its own on the newest level (the interpreter saved the state
// for it, so no text object's glyphs are gathering there).
void RendererOutputDev::ClipToStencil(GfxState* state, std::shared_ptr<const CoverageRects> rects) {
  if (clipStack_.empty()) clipStack_.emplace_back();
  ClipLevel& level = clipStack_.back();
  TextClipGlyph stencil;
  stencil.mask = std::move(rects);
  PlaceByCtm(state, &stencil);
  const size_t start = level.textClip.size();
  level.textClip.push_back(std::move(stencil));
  level.textClipEnds.push_back(level.textClip.size());
  // In step with the renderer, the stencil narrows the clip it holds; otherwise the whole
  // stack goes with the next drawing.
  if (clipChanged_ || Skip()) {
    clipChanged_ = true;
    return;
  }
  SendTextClipGlyphs(level, start, level.textClip.size());
}

// Each rectangle in the mask's unit square, whose top edge is the bitmap's first row.
void RendererOutputDev::AppendCoverageRects(const CoverageRects& mask) {
  const double w = mask.width, h = mask.height;
  for (const CoverageRect& r : mask.rects) {
    const double x0 = ToMm(r.x0 / w), x1 = ToMm(r.x1 / w);
    const double y0 = ToMm(1 - r.y0 / h), y1 = ToMm(1 - r.y1 / h);
    renderer_->PathCommandMoveTo(x0, y0);
    renderer_->PathCommandLineTo(x1, y0);
    renderer_->PathCommandLineTo(x1, y1);
    renderer_->PathCommandLineTo(x0, y1);
    renderer_->PathCommandClose();
  }
}

// In a knockout group the glyphs a text-showing operator paints are one object: held until
// the operator ends, then drawn onto a layer of their bounds (DrawHeldText); Type 3 glyphs,
// which run as content, onto one of the clip's.
void RendererOutputDev::beginStringOp(GfxState* state) {
  if (drawingSuppressed_) return;
  const int render = state->getRender();
  const GfxFont* font = state->getFont();
  if (render != 3 && render != 7 && font && font->fontKind != fontType3 && KnocksOutObjects()) {
    holdingText_ = true;
    heldGlyphs_.clear();
    return;
  }
  if (render != 3 && render != 7 && BeginKnockoutObject(state)) {
    knockoutStrokeText_ = render == 1 || render == 5;
    knockoutTextOpen_ = true;
  }
  renderer_->BeginCommand(c_nTextType);
}

void RendererOutputDev::endStringOp(GfxState* state) {
  if (drawingSuppressed_) return;
  if (holdingText_) return DrawHeldText(state);
  if (state->getRender() >= 4) updateFont(state);
  renderer_->EndCommand(c_nTextType);
  if (knockoutTextOpen_) {
    knockoutTextOpen_ = false;
    EndKnockoutObject(knockoutStrokeText_);
  }
}

// The object's glyphs end a text clip on each level they joined.
void RendererOutputDev::endTextObject(GfxState* state) {
  if (textClipPending_) {
    for (ClipLevel& level : clipStack_) {
      const size_t ended = level.textClipEnds.empty() ? 0 : level.textClipEnds.back();
      if (ended < level.textClip.size()) level.textClipEnds.push_back(level.textClip.size());
    }
    clipChanged_ = true;
  }
  textClipPending_ = false;
  ApplyClip(state);
}

namespace {

// Text rendering modes that fill, stroke or add to the clip (3 draws nothing).
bool fillsText(int render) {
  return render == 0 || render == 2 || render == 4 || render == 6;
}
bool strokesText(int render) {
  return render == 1 || render == 2 || render == 5 || render == 6;
}

struct GlyphIdentity {
  std::wstring text;
  unsigned gid = 0;
  bool hasGid = false;
};

// The character's text and glyph id as the font entry maps them.
GlyphIdentity identifyGlyph(const PdfFontEntry& entry, const GfxFont& font, unsigned code) {
  GlyphIdentity glyph;
  if (code < entry.codeToUnicode.size())
    glyph.text.assign(1, wchar_t(entry.codeToUnicode[code] & 0xFFFF));
  else if (font.isCIDFont())
    glyph.text.assign(1, wchar_t(code & 0xFFFF));
  if (code < entry.codeToGID.size()) {
    glyph.gid = unsigned(entry.codeToGID[code]);
    glyph.hasGid = glyph.gid != 0;
  } else if ((!font.isCIDFont() && glyph.text.empty()) || entry.identityGIDs) {
    glyph.gid = code == 0 ? 0xFFFE : code;
    glyph.hasGid = true;
  }
  return glyph;
}

}  // namespace

void RendererOutputDev::drawChar(GfxState* state, double x, double y, double dx, double dy,
                                 double originX, double originY, unsigned code, int,
                                 const unsigned*, int) {
  if (drawingSuppressed_ || clipWorkExhausted_ || !fontList_) return;
  if (holdingText_) {
    heldGlyphs_.push_back({x, y, dx, dy, originX, originY, code});
    return;
  }
  GfxFont* font = state->getFont();
  if (!font) return;
  const PdfFontEntry* entry = fontEntryFor(*font);
  if (!entry || font->fontKind == fontType3 || entry->path.empty()) return;
  const int render = state->getRender();
  if (render == 3) return;
  ApplyClip(state);

  double oldSize = 10;
  double m[6];
  double penScale = 1;
  // In vertical writing the current point is the glyph's vertical origin, which the
  // position vector (originX, originY) leads to from the horizontal origin the glyph is
  // drawn from.
  if (!placeGlyph(state, x - originX, y - originY, &oldSize, m, &penScale)) return;
  GlyphIdentity glyph = identifyGlyph(*entry, *font, code);
  const double wMm = ToMm(dx), hMm = ToMm(dy);
  // A colourant named None marks nothing; the glyph still joins a text clip.
  if (fillsText(render) && !state->getFillColorSpace()->isNonMarking())
    renderer_->CommandDrawTextEx(glyph.text, glyph.hasGid ? &glyph.gid : nullptr,
                                 glyph.hasGid ? 1 : 0, 0, 0, wMm, hMm);
  if (strokesText(render) && !state->getStrokeColorSpace()->isNonMarking())
    strokeGlyph(state, glyph.text, glyph.gid, wMm, hMm, penScale);
  if (render >= 4) addToTextClip(m, glyph.gid);
  renderer_->put_FontSize(oldSize);
}

PdfFontKey RendererOutputDev::ListKey(const GfxFont& font) const {
  PdfFontKey key(font.fontRef, font.directContentKey);
  key.programInMemory = raster_ != nullptr;
  return key;
}

bool RendererOutputDev::FontFileGone(const PdfFontEntry& entry) {
  if (entry.path.empty() || entry.programLength > 0 || !fontFilesSeen_.insert(&entry).second)
    return false;
  return !NSFile::CFileBinary::Exists(entry.path);
}

// Entries do not change once ready: the last one is kept for the glyphs that follow.
const PdfFontEntry* RendererOutputDev::fontEntryFor(const GfxFont& font) {
  if (!lastEntry_ || font.fontRef.num != lastKey_.ref.num || font.fontRef.gen != lastKey_.ref.gen ||
      font.directContentKey != lastKey_.content) {
    lastKey_ = ListKey(font);
    lastEntry_ = fontList_->Find(lastKey_);
  }
  return lastEntry_;
}

// The glyph's matrix: glyph space (y down, unit size) to the page in points, y down, sent
// to the renderer with the font size scaled to match; oldSize is the size before. False,
// with nothing changed, for a text matrix that draws nothing.
bool RendererOutputDev::placeGlyph(GfxState* state, double x, double y, double* oldSize,
                                   double m[6], double* penScale) {
  const double* tm = state->getTextMat();
  const double* ctm = state->getCTM();
  const double h = state->getHorizScaling();
  const double t0 = tm[0] * h, t1 = tm[1] * h, t2 = tm[2], t3 = tm[3];
  const double s = std::min(std::hypot(t0, t1), std::hypot(t2, t3));
  if (!(s > 0) || !std::isfinite(s)) return false;
  renderer_->get_FontSize(oldSize);
  const double size = *oldSize * s;
  // A negative size scales both glyph axes by -1 (the glyph turned half round), as the
  // renderer is sent the positive size.
  const double flip = size > 0 ? 1 : -1;
  renderer_->put_FontSize(size * flip);
  m[0] = flip * (t0 * ctm[0] + t1 * ctm[2]) / s;
  m[1] = -flip * (t0 * ctm[1] + t1 * ctm[3]) / s;
  m[2] = -flip * (t2 * ctm[0] + t3 * ctm[2]) / s;
  m[3] = flip * (t2 * ctm[1] + t3 * ctm[3]) / s;
  m[4] = ctm[0] * x + ctm[2] * y + ctm[4];
  m[5] = state->getPageHeight() - (ctm[1] * x + ctm[3] * y + ctm[5]);
  const double r = std::min(std::hypot(m[0], m[1]), std::hypot(m[2], m[3]));
  *penScale = 1;
  if (r > 0.001) {
    for (int i = 0; i < 4; ++i) m[i] /= r;
    // The transform is scaled by 1 / r; a stroke's width and dashes stay the user space's.
    *penScale = r;
    double current = 1;
    renderer_->get_FontSize(&current);
    renderer_->put_FontSize(current * r);
  }
  double sx = 0, sy = 0;
  ApplyTransform(m, &sx, &sy, true);
  return true;
}

void RendererOutputDev::strokeGlyph(GfxState* state, const std::wstring& text, unsigned gid,
                                    double wMm, double hMm, double penScale) {
  const bool scaled = penScale != 1;
  if (scaled) {
    renderer_->put_PenSize(ToMm(state->getLineWidth()) * penScale);
    SendLineDash(state, penScale);
  }
  renderer_->BeginCommand(c_nStrokeTextType);
  renderer_->PathCommandEnd();
  if (gid != 0)
    renderer_->PathCommandTextEx(text, &gid, 1, 0, 0, wMm, hMm);
  else
    renderer_->PathCommandText(text, 0, 0, wMm, hMm);
  DrawRendererPath(c_nStroke);
  renderer_->EndCommand(c_nStrokeTextType);
  // The outline stays the renderer's path after the stroke: a clip sent next would take it in.
  renderer_->PathCommandEnd();
  if (scaled) {
    updateLineWidth(state);
    SendLineDash(state, 1);
  }
}

// The glyph joins the text clip, drawn when the text object ends.
void RendererOutputDev::addToTextClip(const double m[6], unsigned gid) {
  TextClipGlyph glyph;
  renderer_->get_FontName(&glyph.fontName);
  renderer_->get_FontPath(&glyph.fontPath);
  renderer_->get_FontSize(&glyph.fontSize);
  renderer_->get_FontStyle(&glyph.fontStyle);
  std::copy(m, m + 6, glyph.matrix);
  glyph.gid = gid;
  if (clipStack_.empty()) clipStack_.emplace_back();
  clipStack_.back().textClip.push_back(glyph);
  textClipPending_ = true;
}

void RendererOutputDev::SendTextClip(const ClipLevel& level) {
  size_t start = 0;
  for (size_t end : level.textClipEnds) {
    SendTextClipGlyphs(level, start, end);
    start = end;
  }
}

void RendererOutputDev::SendTextClipGlyphs(const ClipLevel& level, size_t start, size_t end) {
  renderer_->BeginCommand(c_nClipType);
  renderer_->put_ClipMode(0);
  renderer_->StartConvertCoordsToIdentity();
  for (size_t i = start; i < end; ++i) {
    const TextClipGlyph& glyph = level.textClip[i];
    double sx = 0, sy = 0;
    if (glyph.path) {
      // Each glyph was charged one unit; its path's points are charged too.
      if (!ChargeClipWork(PathPoints(*glyph.path))) break;
      ApplyTransform(glyph.matrix, &sx, &sy, true);
      AppendPath(glyph.path.get(), 0, 0);
      continue;
    }
    if (glyph.mask) {
      if (!ChargeClipWork(5 * long(glyph.mask->rects.size()))) break;
      ApplyTransform(glyph.matrix, &sx, &sy, true);
      AppendCoverageRects(*glyph.mask);
      continue;
    }
    renderer_->put_FontName(glyph.fontName);
    renderer_->put_FontPath(glyph.fontPath);
    renderer_->put_FontSize(glyph.fontSize);
    renderer_->put_FontStyle(glyph.fontStyle);
    ApplyTransform(glyph.matrix, &sx, &sy, true);
    if (glyph.gid != 0) renderer_->PathCommandTextExCHAR(0, long(glyph.gid), 0, 0, 0, 0);
  }
  renderer_->EndCommand(c_nPathType);
  renderer_->EndCommand(c_nClipType);
  renderer_->PathCommandEnd();
  renderer_->EndConvertCoordsToIdentity();
}

}  // namespace Lectio
