/*
 * Lists the fonts fontconfig finds, on the system if asked and in extra folders, and writes them
 * to the output directory as a log of file paths and a script of two arrays. Check gathers the
 * faces into m_arFaces, sorts them and writes both from that one list. CheckThumbnails sizes its
 * pictures by the list the last Check left, so it has to run after it.
 */
#include "pictor/ApplicationFontsWorker.h"

#include "pictor/BgraFrame.h"

#include "fontlookup/FontconfigHandles.h"

#include <tessel/File.h>
#include <tessel/FileReplace.h>
#include <tessel/LocaleFreeText.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <tuple>

namespace {

std::string Utf8(const std::wstring& text) {
  return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text);
}

// A JSON string literal (valid script too): quotes, backslashes, controls and the two
// line separators script does not allow in a literal are escaped.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because a UTF-8 byte of 0x80 or more would be negative in a signed char and pass
    // the test for controls below.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else if (c == 0xE2 && i + 2 < text.size() && text[i + 1] == '\x80' &&
               (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      // The separators are three bytes in UTF-8 (E2 80 A8 and E2 80 A9); the loop's own step
      // passes the first, this the other two.
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Judged by the extension alone, in any case: ".TTF" passes, a name without an extension does not.
bool IsFontFile(const std::string& path) {
  const std::string extension =
      NSLocaleFree::AsciiLower(std::filesystem::path(path).extension().string());
  return extension == ".ttf" || extension == ".ttc" || extension == ".otf" ||
         extension == ".pfb" || extension == ".woff";
}

bool WriteWhole(const std::wstring& path, const std::string& bytes) {
  return NSFile::ReplaceFileContent(path, bytes.data(), bytes.size()) == NSFile::EFileReplace::Done;
}

bool WriteStrips(const std::wstring& path, int count, int stripHeight) {
  const int width = 16;  // one plain strip per font: no glyphs yet
  // No faces still give one strip, so the picture is never empty; three faces at 28 give 16 x 84
  // pixels.
  const int height = std::max(1, count) * stripHeight;
  CBgraFrame frame;
  frame.put_Width(width);
  frame.put_Height(height);
  frame.put_Stride(4 * width);
  uint8_t* data = new uint8_t[static_cast<size_t>(4) * width * height];
  std::memset(data, 0xFF, static_cast<size_t>(4) * width * height);
  frame.put_Data(data);
  return frame.SaveFile(path, 4);
}

}  // namespace

bool CApplicationFontsWorker::Running() {
  // Without a breaker nothing can stop the work.
  return !m_pBreaker || m_pBreaker->IsFontsWorkerRunned();
}

// Null when fontconfig fails, the breaker stops the loop or a file cannot be written. A stop comes
// before the first write, so the files of an earlier run stay as they were.
NSFonts::IApplicationFonts* CApplicationFontsWorker::Check() {
  m_arFaces.clear();
  // A configuration of this check's own: extra folders never change the process's.
  kel::fontlookup::Config config(m_bIsUseSystemFonts ? FcInitLoadConfigAndFonts()
                                                                         : FcConfigCreate());
  if (!config) return nullptr;
  for (const std::wstring& folder : m_arAdditionalFolders)
    FcConfigAppFontAddDir(config.get(), reinterpret_cast<const FcChar8*>(Utf8(folder).c_str()));
  kel::fontlookup::Pattern pattern(FcPatternCreate());
  kel::fontlookup::ObjectSet objects(
      FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, nullptr));
  // The empty pattern matches every font of the configuration; the object set names the properties
  // each result carries.
  kel::fontlookup::FontSet fonts(
      FcFontList(config.get(), pattern.get(), objects.get()));
  if (!fonts) return nullptr;
  for (int i = 0; i < fonts->nfont; ++i) {
    if (!Running()) return nullptr;
    FcChar8 *family = nullptr, *file = nullptr;
    // These values stand when the font does not give the property.
    int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch ||
        FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
      continue;
    FcPatternGetInteger(fonts->fonts[i], FC_INDEX, 0, &index);
    FcPatternGetInteger(fonts->fonts[i], FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(fonts->fonts[i], FC_SLANT, 0, &slant);
    // Copied, since fontconfig's strings belong to the font set, which is freed on return.
    const std::string path = reinterpret_cast<const char*>(file);
    if (!IsFontFile(path)) continue;
    // Weights below bold, demibold included, count as regular; oblique counts as italic.
    m_arFaces.push_back(Face{reinterpret_cast<const char*>(family), path, index,
                             weight >= FC_WEIGHT_BOLD, slant != FC_SLANT_ROMAN});
  }
  // Path and index settle ties, so the output does not depend on the order fontconfig lists fonts
  // in.
  std::sort(m_arFaces.begin(), m_arFaces.end(), [](const Face& a, const Face& b) {
    return std::tie(a.family, a.bold, a.italic, a.path, a.index) <
           std::tie(b.family, b.bold, b.italic, b.path, b.index);
  });

  std::vector<std::string> files;
  std::string infos, log = "VANTOR_FONTS_VERSION_1\n";
  for (const Face& face : m_arFaces) {
    auto found = std::find(files.begin(), files.end(), face.path);
    // For a new path this is the old size of the list, the place push_back then gives it; `found`
    // is invalid after that. Faces from a.ttc, b.ttf and a.ttc again get 0, 1 and 0.
    const size_t fileIndex = static_cast<size_t>(found - files.begin());
    if (found == files.end()) {
      files.push_back(face.path);
      log += face.path + "\n";
    }
    if (!infos.empty()) infos += ",\n";
    infos += "[" + Quoted(face.family) + "," + std::to_string(fileIndex) + "," +
             std::to_string(face.index) + "," + (face.bold ? "1" : "0") + "," +
             (face.italic ? "1" : "0") + "]";
  }
  std::string script = "window[\"__fonts_files\"] = [";
  // The order must stay that of `files`, as the second array refers to files by position.
  for (size_t i = 0; i < files.size(); ++i) script += (i ? ",\n" : "\n") + Quoted(files[i]);
  script += "\n];\nwindow[\"__fonts_infos\"] = [\n" + infos + "\n];\n";
  const std::wstring& dir = m_sDirectory;
  // Written in turn up to the first failure; files already replaced by then keep their new
  // content.
  if (!WriteWhole(dir + L"/fonts.log", log) || !WriteWhole(dir + L"/AllFonts.js.1", script) ||
      !WriteWhole(dir + L"/AllFonts.js", script))
    return nullptr;
  return NSFonts::NSApplicationFontsWorker::Create(m_arAdditionalFolders);
}

bool CApplicationFontsWorker::CheckThumbnails() {
  const int count = static_cast<int>(m_arFaces.size());
  return WriteStrips(m_sDirectory + L"/fonts_thumbnail.png", count, 28) &&
         WriteStrips(m_sDirectory + L"/fonts_thumbnail@2x.png", count, 56);
}
