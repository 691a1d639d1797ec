// scribo-sequences: random, seeded call sequences through Scribo's renderer and Lectio's
// editing bridge. Each seed writes one PDF (a new document, or an edit of one of the input
// files) and a manifest of what the calls answered and what the file must therefore hold;
// bench/scribo-sequences/judge.py checks the files with qpdf, pikepdf and mutool.
//
//   scribo-sequences OUT_FOLDER INPUT_FOLDER FIRST_SEED COUNT
//
// The input folder holds files "NAME.pdf" with "NAME.txt" beside them (the password on the
// first line, the page count on the second); its pictures "*.png" serve picture fields. A
// file "seedN.pdf" is edited by seed N (bench/scribo-variants makes one per seed).
// The manifest OUT/SEED.txt is line based, texts as hex of their UTF-8:
//   mode new|edit, input NAME, password HEX, page ID MARKER... (final order),
//   link PAGE_ID kind target_at_call target_index, field PAGE_ID kind answer NAME_HEX GROUP_HEX,
//   call NAME ARG ANSWER, save FILE ANSWER, reader_pages N, fieldtime MS MAXLEN COMB,
//   probe arc PAGE_ID LEFT TOP RIGHT BOTTOM (the filled ellipse's box, mm from the top left),
//   probe text PAGE_ID WORD X Y (where the word's baseline starts, mm from the top left),
//   sign ROUND HAS_PAGE PAGES (a signature queued by CPdfRenderer::Sign in that edit round,
//   with or without a current page, and the pages the document had). A round whose close
//   failed keeps only its EditPdf, sign and EditClose lines.
// The input folder's "cert.pem" and "key.pem", when there, sign.
// Run by hand (see bench/README.md); not a test.
#include <lectio/Lectio.h>
#include <pictor/FormFieldInfo.h>
#include <pictor/Fonts.h>
#include <pictor/GrObjectPtr.h>
#include <pictor/IRenderer.h>
#include <pictor/Image.h>
#include <scribo/PdfRenderer.h>
#include <sealkit/Certificate.h>
#include <tessel/StringExt.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Hex(const std::wstring& text) {
  const std::string utf8 = NSStringExt::WideToUtf8(text);
  static const char digits[] = "0123456789abcdef";
  std::string out = "x";  // never empty, so fields stay separated
  for (unsigned char c : utf8) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

struct TModelPage {
  std::string id;
  std::vector<std::string> markers;
  bool checked = true;  // its text can be read back (a page big enough for the marker)
  bool fromFile = false;  // a page of the file the current edit started from
};

class CSequence {
 public:
  CSequence(uint64_t seed, const fs::path& out, const fs::path& inputs,
            NSFonts::IApplicationFonts* fonts, const std::vector<std::string>& fontFiles)
      : m_rng(seed), m_seed(seed), m_out(out), m_inputs(inputs), m_fonts(fonts),
        m_fontFiles(fontFiles) {}

  void Run() {
    if (PickOwnInput()) {
      RunEdit();
    } else if (Chance(0.3) || !PickInput()) {
      RunNew();
    } else {
      RunEdit();
    }
    WriteManifest();
  }

 private:
  // ---- random values
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
  double Real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(m_rng); }
  bool Chance(double p) { return Real(0, 1) < p; }
  template <typename T>
  const T& Pick(const std::vector<T>& values) {
    return values[static_cast<size_t>(Int(0, static_cast<int>(values.size()) - 1))];
  }

  double Coordinate(double extent) {
    switch (Int(0, 12)) {
      case 0: return Pick(std::vector<double>{0, -0.0, 1e-9, -1e-9, 1e9, -1e9, 1e30, -1e30});
      case 1: return Pick(std::vector<double>{std::numeric_limits<double>::infinity(),
                                              std::numeric_limits<double>::quiet_NaN(),
                                              std::numeric_limits<double>::max(),
                                              std::numeric_limits<double>::denorm_min()});
      case 2: return Real(-10 * extent, 10 * extent);
      default: return Real(0, extent);
    }
  }

  std::wstring RandomText() {
    static const std::vector<std::wstring> pieces = {
        L"hello", L" ", L"na\u00efve", L"caf\u00e8", L"\u03b1\u03b2\u03b3", L"\u0416\u0437",
        L"(x)", L"\\", L"\t", L"\u00a0", L"\U0001F600", L"\u200d",
        L"%", L"<>", L"\u0301", L"mm", L"0123"};
    std::wstring text;
    for (int i = Int(0, 4); i > 0; --i) text += Pick(pieces);
    // Rarely: characters only the large CJK fonts have (their files are embedded whole in
    // form resources, which makes a sequence slow).
    if (Chance(0.02)) text += L"\u4e2d\u6587";
    return text;
  }

  std::wstring RandomName() {
    static const std::vector<std::wstring> names = {
        L"", L"", L"G", L"G", L"Name", L"F1", L"F2", L"F3", L"Sig1", L"a.b", L"a.b.c", L"a", L"a.",
        L".x", L"na\u00efve", L"x y", L"(p)", L"Field", L"Radio", L"\u00c9t\u00e9", L"a..b",
        std::wstring(130, L'n')};
    return Pick(names);
  }

  // ---- drawing
  void SetRandomFont() {
    if (m_fontFiles.empty() || Chance(0.15)) {
      m_r->put_FontName(Pick(std::vector<std::wstring>{L"Arial", L"DejaVu Sans",
                                                       L"Liberation Mono", L"NoSuchFont"}));
      m_r->put_FontPath(L"");
    } else {
      const std::string& file = Pick(m_fontFiles);
      m_r->put_FontPath(NSStringExt::Utf8ToWide(file));
      m_r->put_FontFaceIndex(file.size() > 4 && file.substr(file.size() - 4) == ".ttc" ? Int(0, 2) : 0);
    }
    m_r->put_FontStyle(Int(0, 3));
    m_r->put_FontSize(Chance(0.1) ? Pick(std::vector<double>{0, -3, 1e-4, 5000, 1e12}) : Real(4, 40));
  }

  void DrawText() {
    SetRandomFont();
    m_r->put_BrushColor1(Int(0, 0xFFFFFF));
    const std::wstring text = RandomText();
    const double x = Coordinate(m_w), y = Coordinate(m_h);
    switch (Int(0, 3)) {
      case 0: m_r->CommandDrawText(text, x, y, Real(0, 50), Real(0, 10)); break;
      case 1: m_r->CommandDrawTextCHAR(Int(0, 0x10FFFF), x, y, 3, 3); break;
      case 2: {
        std::vector<uint32_t> gids(text.size());
        for (uint32_t& g : gids) g = static_cast<uint32_t>(Int(0, 70000));
        m_r->CommandDrawTextEx(text, gids.data(), static_cast<uint32_t>(gids.size()), x, y, 5, 5);
        break;
      }
      default:
        m_r->BeginCommand(c_nPathType);
        m_r->PathCommandStart();
        m_r->PathCommandText(text, x, y, 10, 10);
        m_r->DrawPath(Chance(0.5) ? c_nStroke : c_nWindingFillMode);
        m_r->PathCommandEnd();
        m_r->EndCommand(c_nPathType);
    }
  }

  void SetRandomPen() {
    m_r->put_PenSize(Chance(0.1) ? Coordinate(10) : Real(0, 3));
    m_r->put_PenColor(Int(0, 0xFFFFFF));
    m_r->put_PenAlpha(Int(0, 255));
    m_r->put_PenLineJoin(static_cast<unsigned char>(Int(0, 4)));
    m_r->put_PenLineStartCap(static_cast<unsigned char>(Int(0, 4)));
    m_r->put_PenDashStyle(static_cast<unsigned char>(Int(0, 6)));
    if (Chance(0.3)) {
      // Even lengths, so that an odd array in the file is a fault: an odd one repeats with
      // dash and gap swapped, and a request of odd length is written as it stands.
      std::vector<double> dash(2 * static_cast<size_t>(Int(0, 3)));
      for (double& d : dash) d = Chance(0.2) ? Pick(std::vector<double>{0, -1, 1e9}) : Real(0, 5);
      m_r->PenDashPattern(dash.empty() ? nullptr : dash.data(), static_cast<long>(dash.size()));
      m_r->put_PenDashOffset(Coordinate(10));
    }
    m_r->put_PenMiterLimit(Chance(0.1) ? -1 : Real(0, 20));
  }

  void SetRandomBrush() {
    m_r->put_BrushType(Pick(std::vector<long>{c_BrushTypeSolid, c_BrushTypeSolid,
                                              c_BrushTypePathGradient1, c_BrushTypePathGradient2,
                                              c_BrushTypeHatch1, 4020, 3008}));
    m_r->put_BrushColor1(Int(0, 0xFFFFFF));
    m_r->put_BrushColor2(Int(0, 0xFFFFFF));
    m_r->put_BrushAlpha1(Int(0, 255));
    m_r->put_BrushLinearAngle(Coordinate(720));
    if (Chance(0.3)) {
      const long n = Int(0, 5);
      std::vector<long> colours(static_cast<size_t>(n));
      std::vector<double> positions(static_cast<size_t>(n));
      for (long i = 0; i < n; ++i) {
        colours[static_cast<size_t>(i)] = Int(0, 0x7FFFFFFF);
        positions[static_cast<size_t>(i)] = Coordinate(1);
      }
      m_r->put_BrushGradientColors(colours.data(), positions.data(), n);
    }
    if (Chance(0.2)) m_r->put_BrushTexturePath(m_picture);
  }

  void AddPathCommand() {
    switch (Int(0, 5)) {
      case 0: m_r->PathCommandMoveTo(Coordinate(m_w), Coordinate(m_h)); break;
      case 1: m_r->PathCommandLineTo(Coordinate(m_w), Coordinate(m_h)); break;
      case 2:
        m_r->PathCommandCurveTo(Coordinate(m_w), Coordinate(m_h), Coordinate(m_w), Coordinate(m_h),
                                Coordinate(m_w), Coordinate(m_h));
        break;
      case 3:
        m_r->PathCommandArcTo(Coordinate(m_w), Coordinate(m_h), Coordinate(m_w), Coordinate(m_h),
                              Coordinate(720), Pick(std::vector<double>{360, -360, 720, -720, -450,
                                                                        90, 0, 1e-9, Real(-800, 800)}));
        break;
      case 4: {
        std::vector<double> points(static_cast<size_t>(2 * Int(0, 6)));
        for (double& p : points) p = Coordinate(m_w);
        m_r->PathCommandLinesTo(points.data(), static_cast<int>(points.size()));
        break;
      }
      default: m_r->PathCommandClose();
    }
  }

  void DrawPath() {
    SetRandomPen();
    SetRandomBrush();
    const bool clip = Chance(0.15);
    m_r->BeginCommand(clip ? c_nClipType : c_nPathType);
    m_r->PathCommandStart();
    for (int i = Int(0, 8); i > 0; --i) AddPathCommand();
    if (clip) {
      m_r->put_ClipMode(Int(0, 1));
      m_r->EndCommand(c_nClipType);
    } else {
      m_r->DrawPath(Pick(std::vector<long>{c_nStroke, c_nWindingFillMode, c_nEvenOddFillMode,
                                           c_nStroke | c_nWindingFillMode, 0}));
      m_r->EndCommand(c_nPathType);
    }
    m_r->PathCommandEnd();
  }

  void DrawPicture() {
    if (Chance(0.5) && !m_picture.empty()) {
      m_r->DrawImageFromFile(m_picture, Coordinate(m_w), Coordinate(m_h), Coordinate(m_w),
                             Coordinate(m_h), static_cast<unsigned char>(Int(0, 255)));
      return;
    }
    const uint32_t w = static_cast<uint32_t>(Int(1, 90)), h = static_cast<uint32_t>(Int(1, 90));
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    for (uint8_t& p : pixels) p = static_cast<uint8_t>(Int(0, 255));
    NSPictor::GrObjectPtr<Aggplus::CImage> image(new Aggplus::CImage());
    image->Create(pixels.data(), w, h, static_cast<int32_t>(4 * w), true);
    m_r->DrawImage(image.get(), Coordinate(m_w), Coordinate(m_h), Coordinate(m_w), Coordinate(m_h));
  }

  void RandomTransform() {
    if (Chance(0.4)) {
      m_r->ResetTransform();
      return;
    }
    const double a = Real(-M_PI, M_PI);
    if (Chance(0.7))
      m_r->SetTransform(std::cos(a), std::sin(a), -std::sin(a), std::cos(a), Real(0, m_w), Real(0, m_h));
    else
      m_r->SetTransform(Coordinate(2), Coordinate(2), Coordinate(2), Coordinate(2), Coordinate(m_w),
                        Coordinate(m_h));
  }

  // ---- links and fields, recorded against the current page
  void AddLink(int pagesNow) {
    if (m_current.empty()) return;
    if (Chance(0.3)) {
      m_r->AddHyperlink(Real(0, m_w), Real(0, m_h), Real(0, 30), Real(0, 10),
                        Pick(std::vector<std::wstring>{L"https://example.org/a b", L"mailto:x@y",
                                                       L"http://\u00e9x.org/\u00fc", L""}),
                        L"tip");
      m_log << "link " << m_current << " uri - -\n";
      return;
    }
    const int target = Chance(0.1) ? Pick(std::vector<int>{-1, 1000, 1 << 30}) : Int(0, pagesNow + 1);
    m_r->AddLink(Real(0, m_w), Real(0, m_h), Real(0, 30), Real(0, 10), Coordinate(m_w),
                 Coordinate(m_h), target);
    // A target the document already has is resolved now, a page of the file too.
    const bool exists = target >= 0 && target < static_cast<int>(m_pages.size());
    const TModelPage* now = exists ? &m_pages[static_cast<size_t>(target)] : nullptr;
    if (now) {
      m_log << "link " << m_current << " goto " << now->id << " " << target << " "
            << (now->fromFile ? 1 : 0) << "\n";
    } else {
      m_pendingLinks.push_back({m_current, target});
    }
  }

  void AddField() {
    CFormFieldInfo info;
    info.kind = Chance(0.05) ? Pick(std::vector<int>{0, 6, -1}) : Int(1, 5);
    info.x = Real(0, m_w);
    info.y = Real(0, m_h);
    info.w = Chance(0.1) ? Coordinate(m_w) : Real(1, 60);
    info.h = Chance(0.1) ? Coordinate(m_h) : Real(1, 20);
    info.baseline = Real(0, info.h);
    info.name = RandomName();
    info.value = Chance(0.2) ? L"" : RandomText();
    info.hasBorder = Chance(0.5);
    info.borderWidth = Real(0, 2);
    info.hasBackground = Chance(0.5);
    info.backgroundColor = static_cast<uint32_t>(Int(0, 0xFFFFFF));
    info.alignment = Int(0, 2);
    info.comb = Chance(0.2);
    info.maxLength = Chance(0.5) ? Int(0, 60) : 0;
    // Combs of a huge MaxLen must not draw a divider per cell.
    if (Chance(0.04)) info.maxLength = Pick(std::vector<int>{1 << 20, 3000000, INT_MAX});
    info.multiline = Chance(0.2);
    info.autoSize = Chance(0.2);
    info.placeholder = Chance(0.1);
    info.required = Chance(0.2);
    info.tooltip = Chance(0.3) ? RandomText() : L"";
    for (int i = Int(0, 4); i > 0; --i) info.options.push_back(RandomText());
    info.editable = Chance(0.5);
    info.formatKind = Int(0, 4);
    info.formatPattern = L"^[a-z]+$";
    info.on = Chance(0.5);
    if (info.kind == 3 && Chance(0.5)) info.groupName = RandomName() + L"";
    if (info.kind == 3 && Chance(0.3)) info.onFont = L"DejaVu Sans";
    if (info.kind == 4 || info.kind == 5) info.picturePath = Chance(0.7) ? m_picture : L"";
    info.signatureName = Chance(0.5) ? RandomText() : L"";
    info.signatureReason = Chance(0.3) ? RandomText() : L"";
    info.signatureContact = Chance(0.3) ? RandomText() : L"";
    info.signatureDate = Chance(0.5);
    if (Chance(0.7)) SetRandomFont();
    std::wstring font;
    m_r->get_FontPath(&font);
    if (font.empty()) m_r->get_FontName(&font);
    const auto started = std::chrono::steady_clock::now();
    const long answer = m_r->AddFormField(info);
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    m_log << "fieldtime " << spent.count() << " " << info.maxLength << " " << info.comb << "\n";
    m_log << "field " << (m_current.empty() ? "-" : m_current) << " " << info.kind << " "
          << answer << " " << Hex(info.name) << " " << Hex(info.groupName) << " " << m_round << " "
          << Hex(font) << "\n";
  }

  // Links whose target was no page the writer held yet: their target is the page at that
  // index when the document is closed (an edit's file pages count as such targets).
  void LogPendingLinks() {
    for (const auto& link : m_pendingLinks) {
      const bool exists = link.second >= 0 && link.second < static_cast<int>(m_pages.size());
      const TModelPage* page = exists ? &m_pages[static_cast<size_t>(link.second)] : nullptr;
      m_log << "link " << link.first << " goto " << (page ? page->id : "-") << " " << link.second
            << " " << (page && page->fromFile ? 1 : 0) << "\n";
    }
    m_pendingLinks.clear();
  }

  void RandomDrawing(int pagesNow) {
    for (int i = Int(0, 12); i > 0; --i) {
      switch (Int(0, 9)) {
        case 0: case 1: DrawText(); break;
        case 2: case 3: DrawPath(); break;
        case 4: DrawPicture(); break;
        case 5: RandomTransform(); break;
        case 6: AddLink(pagesNow); break;
        default: AddField(); break;
      }
    }
    m_r->ResetTransform();
  }

  // Writes the page's identity marker in DejaVu Sans, where a reader finds it.
  void Mark(TModelPage& page, const std::string& marker) {
    m_r->ResetTransform();
    m_r->put_FontPath(L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    m_r->put_FontFaceIndex(0);
    m_r->put_FontStyle(0);
    m_r->put_FontSize(8);
    m_r->put_BrushType(c_BrushTypeSolid);
    m_r->put_BrushColor1(0);
    m_r->put_BrushAlpha1(255);
    m_r->CommandDrawText(NSStringExt::Utf8ToWide(" " + marker + " "), 2, 6, 30, 4);
    page.markers.push_back(marker);
    m_current = page.id;
  }

  std::string NextMarker(const char* prefix) { return prefix + std::to_string(m_counter++); }

  // ---- probes: a page of its own whose drawing a judge can measure
  // A red ellipse filled by one arc of a full turn or more, either way round.
  void ProbeArc(const std::string& page) {
    const double left = Real(10, 30), top = Real(20, 40), w = Real(15, 40), h = Real(10, 30);
    m_r->ResetTransform();
    m_r->put_BrushType(c_BrushTypeSolid);
    m_r->put_BrushColor1(0x0000FF);  // BGR: red
    m_r->put_BrushAlpha1(255);
    m_r->BeginCommand(c_nPathType);
    m_r->PathCommandStart();
    m_r->PathCommandArcTo(left, top, w, h, Pick(std::vector<double>{0, 90, -45, 180}),
                          Pick(std::vector<double>{-360, -720, 360, 720, -1080}));
    m_r->PathCommandClose();
    m_r->DrawPath(c_nWindingFillMode);
    m_r->EndCommand(c_nPathType);
    m_r->PathCommandEnd();
    m_log << "probe arc " << page << " " << left << " " << top << " " << left + w << " "
          << top + h << "\n";
  }

  // Words drawn one after another under a turned transform (a quarter turn made with cos
  // and sin among them), so that later words are placed relative to earlier ones.
  void ProbeText(const std::string& page) {
    const double angle = Pick(std::vector<double>{M_PI / 2, -M_PI / 2, M_PI, M_PI / 6, 1.0});
    const double c = std::cos(angle), s = std::sin(angle), dx = Real(40, 60), dy = Real(50, 70);
    m_r->SetTransform(c, s, -s, c, dx, dy);
    m_r->put_FontPath(L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    m_r->put_FontFaceIndex(0);
    m_r->put_FontStyle(Int(0, 3));  // italic and bold are faked: a slanted text matrix
    m_r->put_FontSize(10);
    m_r->put_BrushType(c_BrushTypeSolid);
    m_r->put_BrushColor1(0);
    m_r->put_BrushAlpha1(255);
    for (int i = 0; i < 3; ++i) {
      const double x = Real(-25, 25), y = Real(-25, 25);
      const std::string word = "PQ" + std::to_string(m_counter++);
      m_r->CommandDrawText(NSStringExt::Utf8ToWide(word), x, y, 20, 4);
      m_log << "probe text " << page << " " << word << " " << x * c + y * -s + dx << " "
            << x * s + y * c + dy << "\n";
    }
    m_r->ResetTransform();
  }

  void ProbePage() {
    m_r->NewPage();
    m_r->put_Width(120);
    m_r->put_Height(130);
    m_w = 120;
    m_h = 130;
    TModelPage page;
    page.id = NextMarker("NP");
    m_pages.push_back(page);
    Mark(m_pages.back(), m_pages.back().id);
    if (Chance(0.5)) ProbeArc(page.id);
    ProbeText(page.id);
  }

  // ---- new documents
  void NewPage() {
    m_r->NewPage();
    if (Chance(0.08)) {
      m_w = Pick(std::vector<double>{0.01, 1e6, -5, 0, std::numeric_limits<double>::quiet_NaN()});
      m_h = Real(1, 50);
    } else {
      m_w = Real(30, 600);
      m_h = Real(30, 600);
    }
    m_r->put_Width(m_w);
    m_r->put_Height(m_h);
    double w = 0, h = 0;
    m_r->get_Width(&w);
    m_r->get_Height(&h);
    m_w = w;
    m_h = h;
    TModelPage page;
    page.id = NextMarker("NP");
    page.checked = w >= 30 && h >= 30 && w < 5000 && h < 5000;
    m_pages.push_back(page);
    Mark(m_pages.back(), m_pages.back().id);
  }

  void RunNew() {
    m_mode = "new";
    const bool pdfa = Chance(0.05);
    m_log << "pdfa " << pdfa << "\n";
    const NSPictor::GrObjectPtr<CPdfRenderer> renderer(new CPdfRenderer(m_fonts, pdfa));
    m_r = renderer.get();
    m_r->SetTempFolder((m_out / "tmp").wstring());
    if (Chance(0.25)) {
      m_password = RandomPassword();
      m_r->SetPassword(m_password);
    }
    if (Chance(0.1)) m_r->SetDocumentID(RandomText());
    for (int i = Int(1, 5); i > 0; --i) {
      if (Chance(0.15)) {
        ProbePage();
        continue;
      }
      NewPage();
      RandomDrawing(static_cast<int>(m_pages.size()));
    }
    LogPendingLinks();
    const fs::path first = m_out / (std::to_string(m_seed) + ".pdf");
    const fs::path second = m_out / (std::to_string(m_seed) + "-again.pdf");
    m_log << "save " << first.filename().string() << " " << m_r->SaveToFile(first.wstring()) << "\n";
    m_log << "save " << second.filename().string() << " " << m_r->SaveToFile(second.wstring()) << "\n";
    m_r = nullptr;
  }

  std::wstring RandomPassword() {
    return Pick(std::vector<std::wstring>{L"u", L"secret", L"na\u00efve", L"caf\u00e8",
                                          L"\u00fcber", L"p w", L"\u4e2d\u6587", L"x(1)\\",
                                          std::wstring(40, L'k')});
  }

  // ---- edits of existing files
  bool PickInput() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(m_inputs, error))
      if (entry.path().extension() == ".pdf") names.push_back(entry.path().stem().string());
    if (names.empty()) return false;
    std::sort(names.begin(), names.end());
    m_input = Pick(names);
    // Revisions 5 and 6 cost the reader's slow password hash three times a round: fewer.
    if ((m_input.find("-r5") != std::string::npos || m_input.find("-r6") != std::string::npos) &&
        Chance(0.5))
      m_input = Pick(names);
    ReadInputAbout();
    return true;
  }

  // An input named after the seed ("seedN", a structural variant made for it) is edited by
  // that seed alone.
  bool PickOwnInput() {
    const std::string own = "seed" + std::to_string(m_seed);
    std::error_code error;
    if (!fs::exists(m_inputs / (own + ".pdf"), error)) return false;
    m_input = own;
    ReadInputAbout();
    return true;
  }

  void ReadInputAbout() {
    std::ifstream about(m_inputs / (m_input + ".txt"));
    std::string password;
    std::getline(about, password);
    int count = 0;
    about >> count;
    m_password = NSStringExt::Utf8ToWide(password);
    for (int i = 0; i < count; ++i) m_pages.push_back({"IN" + std::to_string(i), {"IN" + std::to_string(i)}, true});
  }

  void EditOperation(Lectio::CLectio& reader) {
    const int count = static_cast<int>(m_pages.size());
    switch (Int(0, 5)) {
      case 0: case 1: {
        const int index = Int(-1, count);
        const bool ok = reader.EditPage(index);
        m_log << "call EditPage " << index << " " << ok << "\n";
        m_hasPage = ok;
        if (!ok) break;
        m_bExisting = true;
        m_r->get_Width(&m_w);
        m_r->get_Height(&m_h);
        if (index >= 0 && index < count) Mark(m_pages[static_cast<size_t>(index)], NextMarker("ED"));
        if (Chance(0.2)) m_r->PageRotate(Pick(std::vector<int>{90, 180, 45, -90}));
        break;
      }
      case 2: case 3: {
        const int index = Int(-1, count + 1);
        // The size goes to the current page too, so only before the round's first page.
        if (m_current.empty() && Chance(0.5)) {
          m_r->put_Width(Real(20, 400));
          m_r->put_Height(Real(20, 400));
        }
        const bool ok = reader.AddPage(index);
        m_log << "call AddPage " << index << " " << ok << "\n";
        m_hasPage = ok;
        if (!ok) break;
        m_r->get_Width(&m_w);
        m_r->get_Height(&m_h);
        TModelPage page;
        page.id = NextMarker("NP");
        page.checked = m_w >= 30 && m_h >= 30;
        const size_t at = index < 0 || index >= count ? m_pages.size() : static_cast<size_t>(index);
        m_pages.insert(m_pages.begin() + static_cast<long>(at), page);
        Mark(m_pages[at], page.id);
        break;
      }
      default: {
        const int index = Int(-1, count);
        const bool ok = reader.DeletePage(index);
        m_log << "call DeletePage " << index << " " << ok << "\n";
        if (ok && index >= 0 && index < count) {
          if (m_pages[static_cast<size_t>(index)].id == m_current) m_current.clear();
          m_pages.erase(m_pages.begin() + index);
        }
      }
    }
    RandomDrawing(static_cast<int>(m_pages.size()));
  }

  void EditRound(Lectio::CLectio& reader, const fs::path& file, bool freshRenderer) {
    if (freshRenderer || !m_keep) m_keep.reset(new CPdfRenderer(m_fonts));
    m_r = m_keep.get();
    m_r->SetTempFolder((m_out / "tmp").wstring());
    m_current.clear();
    m_hasPage = false;
    for (TModelPage& page : m_pages) page.fromFile = true;
    ++m_round;
    const bool started = reader.EditPdf(m_r, file.wstring(), m_password);
    m_log << "call EditPdf 0 " << started << "\n";
    if (!started) return;
    // A close that fails leaves the file as the round found it: the model goes back too.
    const std::vector<TModelPage> before = m_pages;
    const std::string logged = m_log.str();
    for (int i = Int(1, 6); i > 0; --i) EditOperation(reader);
    std::ostringstream signs;
    if (m_certificate && Chance(0.25)) {
      for (int i = Int(1, 2); i > 0; --i) {
        m_r->Sign(Real(0, m_w), Real(0, m_h), Real(5, 60), Real(5, 30),
                  Chance(0.3) ? m_picture : L"", m_certificate);
        signs << "sign " << m_round << " " << m_hasPage << " " << m_pages.size() << "\n";
      }
    }
    m_log << signs.str();
    const bool closed = reader.EditClose(Chance(0.5) ? m_password : L"");
    LogPendingLinks();
    if (!closed) {
      m_pages = before;
      m_log.str(logged);
      m_log.seekp(0, std::ios::end);
      m_log << signs.str();
    }
    m_log << "call EditClose 0 " << closed << "\n";
    m_log << "reader_pages " << reader.GetPagesCount() << "\n";
  }

  void RunEdit() {
    m_mode = "edit";
    const fs::path file = m_out / (std::to_string(m_seed) + ".pdf");
    std::error_code error;
    fs::copy_file(m_inputs / (m_input + ".pdf"), file, fs::copy_options::overwrite_existing, error);
    Lectio::CLectio reader(m_fonts);
    const bool loaded = reader.LoadFromFile(file.wstring(), L"", m_password, m_password);
    m_log << "call Load 0 " << loaded << "\n";
    if (!loaded) return;
    m_log << "reader_pages " << reader.GetPagesCount() << "\n";
    for (int round = Int(1, 3); round > 0; --round) EditRound(reader, file, Chance(0.5));
    m_r = nullptr;
  }

  void WriteManifest() {
    std::ofstream out(m_out / (std::to_string(m_seed) + ".txt"));
    out << "mode " << m_mode << "\ninput " << (m_input.empty() ? "-" : m_input) << "\npassword "
        << Hex(m_password) << "\n";
    for (const TModelPage& page : m_pages) {
      out << "page " << page.id << " " << (page.checked ? 1 : 0);
      for (const std::string& marker : page.markers) out << " " << marker;
      out << "\n";
    }
    out << m_log.str();
  }

  std::mt19937_64 m_rng;
  uint64_t m_seed;
  fs::path m_out, m_inputs;
  NSFonts::IApplicationFonts* m_fonts;
  const std::vector<std::string>& m_fontFiles;
  CPdfRenderer* m_r = nullptr;
  NSPictor::GrObjectPtr<CPdfRenderer> m_keep;
  std::string m_mode, m_input, m_current;
  std::wstring m_password, m_picture;
  std::vector<TModelPage> m_pages;
  std::vector<std::pair<std::string, int>> m_pendingLinks;
  std::ostringstream m_log;
  double m_w = 210, m_h = 297;
  bool m_bExisting = false;
  bool m_hasPage = false;  // the renderer has a current page
  ICertificate* m_certificate = nullptr;
  int m_counter = 0;
  int m_round = 0;

 public:
  void SetPicture(const std::wstring& picture) { m_picture = picture; }
  void SetCertificate(ICertificate* certificate) { m_certificate = certificate; }
};

std::vector<std::string> FontFiles() {
  std::vector<std::string> files;
  for (const char* folder : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation2",
                             "/usr/share/fonts/opentype/urw-base35"}) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      const std::string ext = entry.path().extension().string();
      if (ext == ".ttf" || ext == ".otf" || ext == ".ttc") files.push_back(entry.path().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s OUT_FOLDER INPUT_FOLDER FIRST_SEED COUNT\n", argv[0]);
    return 2;
  }
  const fs::path out = argv[1], inputs = argv[2];
  const uint64_t first = std::stoull(argv[3]), count = std::stoull(argv[4]);
  fs::create_directories(out / "tmp");
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create());
  const std::vector<std::string> fontFiles = FontFiles();
  const fs::path picture = inputs / "picture.png";
  const std::unique_ptr<ICertificate> certificate(
      fs::exists(inputs / "key.pem")
          ? NSCertificate::FromFiles((inputs / "key.pem").wstring(), "",
                                     (inputs / "cert.pem").wstring(), "")
          : nullptr);
  for (uint64_t seed = first; seed < first + count; ++seed) {
    fprintf(stdout, "seed %llu\n", static_cast<unsigned long long>(seed));
    fflush(stdout);
    CSequence sequence(seed, out, inputs, fonts.get(), fontFiles);
    sequence.SetPicture(fs::exists(picture) ? picture.wstring() : std::wstring());
    sequence.SetCertificate(certificate.get());
    sequence.Run();
    fprintf(stdout, "done %llu\n", static_cast<unsigned long long>(seed));
    fflush(stdout);
  }
  return 0;
}
