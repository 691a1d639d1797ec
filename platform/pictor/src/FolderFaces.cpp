/*
 * Collects the scalable faces of given font folders through a private fontconfig configuration and
 * picks one of them by family name and style. ScanFolderFaces lists the fonts and FaceOf turns
 * each pattern into a record with folded names. BestFolderFace folds the wanted name the same way
 * before it compares. Its answer points into the caller's vector, so it holds only while that
 * vector lives unchanged.
 */
#include "FolderFaces_p.h"

#include <cctype>
#include <cstdlib>

#include <tessel/LocaleFreeText.h>

#include "fontlookup/FontconfigHandles.h"
#include "tessel/File.h"

namespace NSFonts {
namespace {

// Family names compare as fontconfig compares them: blanks and case ignored.
std::string Folded(const std::string& name) {
  // "DejaVu Sans" becomes "dejavusans"; only the space character is dropped, so hyphens and tabs
  // still tell names apart.
  std::string out;
  for (unsigned char c : name)
    if (c != ' ') out += NSLocaleFree::AsciiLower(static_cast<char>(c));
  return out;
}

bool FaceOf(FcPattern* font, CFolderFace* face) {
  FcChar8* file = nullptr;
  FcBool scalable = FcFalse;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return false;
  // Only an explicit false rejects the font; one that does not state the property is kept.
  if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable) return false;
  FcChar8* family = nullptr;
  // A font can carry several family names, for example one per language, and a match on any one of
  // them counts.
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &family) == FcResultMatch; ++i)
    face->families.push_back(Folded(reinterpret_cast<const char*>(family)));
  if (face->families.empty()) return false;
  int slant = FC_SLANT_ROMAN;
  // A property the pattern lacks leaves its variable untouched, so the defaults must be set before
  // the reads.
  face->weight = FC_WEIGHT_REGULAR;
  FcPatternGetInteger(font, FC_INDEX, 0, &face->index);
  FcPatternGetInteger(font, FC_WEIGHT, 0, &face->weight);
  FcPatternGetInteger(font, FC_SLANT, 0, &slant);
  // Oblique counts as italic too.
  face->italic = slant != FC_SLANT_ROMAN;
  face->path = NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(reinterpret_cast<const char*>(file));
  return true;
}

}  // namespace

std::vector<CFolderFace> ScanFolderFaces(const std::vector<std::wstring>& folders) {
  std::vector<CFolderFace> faces;
  if (folders.empty()) return faces;
  kel::fontlookup::Config config(FcConfigCreate());
  if (!config) return faces;
  for (const std::wstring& folder : folders) {
    const std::string path = NSFile::CUtf8Converter::GetUtf8StringFromUnicode(folder);
    FcConfigAppFontAddDir(config.get(), reinterpret_cast<const FcChar8*>(path.c_str()));
  }
  // An empty pattern matches every font. The object set must name each property FaceOf reads,
  // because fontconfig returns only the listed ones.
  kel::fontlookup::Pattern pattern(FcPatternCreate());
  kel::fontlookup::ObjectSet objects(FcObjectSetBuild(
      FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_SCALABLE, nullptr));
  kel::fontlookup::FontSet fonts(
      FcFontList(config.get(), pattern.get(), objects.get()));
  if (!fonts) return faces;
  for (int i = 0; i < fonts->nfont; ++i) {
    CFolderFace face;
    if (FaceOf(fonts->fonts[i], &face)) faces.push_back(std::move(face));
  }
  return faces;
}

const CFolderFace* BestFolderFace(const std::vector<CFolderFace>& faces, const std::wstring& family,
                                  bool bold, bool italic) {
  const std::string wanted = Folded(NSFile::CUtf8Converter::GetUtf8StringFromUnicode(family));
  if (wanted.empty()) return nullptr;
  const int weight = bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
  const CFolderFace* best = nullptr;
  long bestScore = 0;
  for (const CFolderFace& face : faces) {
    bool named = false;
    for (const std::string& name : face.families) named = named || name == wanted;
    if (!named) continue;
    // A slant that differs weighs more than any weight difference (weights run 0 to 215).
    const long score = (face.italic != italic ? 1000 : 0) + std::labs(long(face.weight) - weight);
    // Asked for bold italic, an upright bold scores 1000 and a regular italic 120, so the italic
    // wins. On equal scores the earlier face stays.
    if (!best || score < bestScore) best = &face, bestScore = score;
  }
  return best;
}

}  // namespace NSFonts
