// CPdfRenderer: Scribo's renderer. Drawing calls through IRenderer become the content
// streams of the pages of one PDF document, which SaveToFile writes.
//
// Owner: the creator holds the first reference (IGrObject); the renderer owns its document
// and every object in it, and a working folder it creates itself and removes when it goes.
// Thread: one thread at a time; nothing is locked.
// Failure: operations answer 0 or 1 as IRenderer says and never throw. When the document
// cannot be started, or a page cannot be added, the renderer is in its error state for
// good: pages, painting and clips then answer 1 and write nothing.
// Text is written with subset Type 0 fonts of the files the application fonts resolve; it is
// queued and written in runs when anything else reaches the page.
// Brushes paint solid colours, linear and radial gradients (alphas through soft masks),
// textures and hatches; pictures become JPEG image XObjects with soft masks of their alpha,
// JPEG and JPEG 2000 textures are embedded as they stand, and 1-bit pictures go through
// JBIG2. Pictures named by an address are fetched only after SetDownloadAllowed(true).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pictor/GrObjectPtr.h"
#include "pictor/IRenderer.h"
#include "scribo/ScriboExport.h"

namespace Aggplus {
class CImage;
}
class ICertificate;
namespace NSFonts {
class IApplicationFonts;
class IFontManager;
}
namespace NSImages {
class CPixJbig2;
}
namespace MetaFile {
class IMetaFile;
}
namespace Scribo {
class CDocument;
class CExtGrState;
class CFontCidTrueType;
class CImageDict;
class CPage;
class CShading;
struct TGlyphRun;
}

struct CConvertFromBinParams;

class SCRIBO_EXPORT CPdfRenderer : public IRenderer {
 public:
  // `fonts` is kept, not owned (null: no fonts, so no text). `pdfa` writes PDF/A-1b.
  explicit CPdfRenderer(NSFonts::IApplicationFonts* fonts, bool pdfa = false);
  ~CPdfRenderer() override;

  // Replaces the working folder by a new "PDF" folder (or "PDF_n" when that exists) inside
  // `folder`; the previous one, which the renderer made, is removed.
  void SetTempFolder(const std::wstring& folder);
  std::wstring GetTempDirectory() const { return m_wsTempFolder; }
  // A new empty file named "PDF..." in the working folder; empty when none could be made.
  std::wstring GetTempFile();
  NSFonts::IApplicationFonts* GetApplicationFonts() const { return m_pAppFonts; }
  // Writes the document with any pending text: 0 when the file was written whole, 1 when it
  // was not (error state, file not created, a write failed, protection refused).
  int SaveToFile(const std::wstring& path);
  // Protection and identification (PdfRendererProtection.cpp); ignored in the error state.
  // The password becomes both the owner and the user password of an AES-256 protection. A
  // renderer made for PDF/A refuses it: its saves then fail (PDF/A forbids encryption).
  void SetPassword(const std::wstring& password);
  // Written as a comment line "%DocumentID <text>" (UTF-8) after the file header, where
  // readers take the text up to its first blank. False, and the identifier set before kept,
  // in the error state or for an identifier that line cannot carry whole: one holding a NUL,
  // CR, LF, TAB or space or a lone surrogate, or longer than 4,000 bytes of UTF-8.
  bool SetDocumentID(const std::wstring& id);
  // Queues a visible signature over the rectangle (mm) of the current page, with the picture
  // file as its appearance when one is given and readable. Only while an existing file is
  // edited in place: the signing pass then follows the update. The certificate is borrowed
  // and must stay alive until the edit has been closed. Outside an edit nothing is queued.
  // Without a current page it goes on the file's first page when the edit has read that
  // page; a signature left without a page (and no declared field to fill) makes EditClose
  // answer false, the file unchanged.
  void Sign(const double& x, const double& y, const double& w, const double& h,
            const std::wstring& picture, ICertificate* certificate);

  // Editing an existing file in place (PdfRendererEdit.cpp), called by the reader's editing
  // bridge with the file's objects as PdfObjectXml. EditPdf starts the edit (false, and no
  // edit, when the catalog is unusable or the password does not open an encrypted file);
  // the others answer false outside an edit. EditClose appends one incremental update (and
  // the queued signatures) behind the file's bytes; the file is replaced only when the
  // update was written whole. Sizes of edited pages come from their MediaBox, in mm.
  bool EditPdf(const std::wstring& path, int previousXref, int firstFree,
               const std::wstring& catalogXml, int catalogNumber,
               const std::wstring& encryptXml, const std::wstring& password, int cipher,
               int signatureBase);
  bool CreatePageTree(const std::wstring& xml, int number);
  bool EditPage(const std::wstring& xml, int number);
  bool AddPage(int index);
  bool DeletePage(int index);
  // A root field name of the edited file (its form's Fields' T): new fields never repeat it.
  void ReserveFieldName(const std::wstring& name);
  // One more of the file's dictionaries or arrays written again at its own number (see
  // CDocument::EditObject).
  bool EditObject(const std::wstring& xml, int number);
  // Adds the angle to the current page's rotation when it is a positive multiple of 90.
  void PageRotate(int angle);
  // (object number, generation) of the page at the index; (0, 0) when there is none.
  std::pair<int, int> GetPageRef(int index);
  std::wstring GetEditPdfPath() const;
  bool EditClose(const std::wstring& trailerXml, const std::wstring& infoXml);

  // Converts a drawing-command file (PdfRendererConvert.cpp): pictor's player replays it onto
  // this renderer, after any pages it already has, and the document is saved to `output`
  // unless that is empty. The input holds Base64 text of the commands, or (FromBinary) the
  // command bytes. `params` may be null; an empty media folder in it becomes the input's
  // folder. Answers 0 on success, 1 when the input cannot be read or decoded (nothing is
  // saved) or the save failed. A damaged command stream keeps the pages played before it.
  int OnlineWordToPdf(const std::wstring& input, const std::wstring& output,
                      CConvertFromBinParams* params = nullptr);
  int OnlineWordToPdfFromBinary(const std::wstring& input, const std::wstring& output,
                                CConvertFromBinParams* params = nullptr);

  // Turns the brush rectangle on for any value but 0; answers 0.
  long EnableBrushRect(const long& enabled);
  // Kept for callers of the text path of older drivers; they do nothing.
  long CommandDrawTextPdf(const std::wstring& text, const unsigned int* gids,
                          const unsigned int count, const std::wstring& source, const double& x,
                          const double& y, const double& w, const double& h);
  long PathCommandTextPdf(const std::wstring& text, const unsigned int* gids,
                          const unsigned int count, const std::wstring& source, const double& x,
                          const double& y, const double& w, const double& h);

  // Brushes and images (PdfRendererBrush.cpp, PdfRendererImage.cpp).
  // The gradient geometry in millimetres; each sets the brush type (8001 linear, 8002
  // radial) and answers 0.
  long SetLinearGradient(const double& x0, const double& y0, const double& x1, const double& y1);
  long SetRadialGradient(const double& x0, const double& y0, const double& r0, const double& x1,
                         const double& y1, const double& r1);
  // A 1-bit picture (ink black) of width x height pixels drawn into the rectangle (mm),
  // encoded as JBIG2. Answers 0, and draws nothing without a page or a picture, or when
  // the sizes disagree with the picture's.
  long DrawImage1bpp(NSImages::CPixJbig2* pix, const unsigned int& width,
                     const unsigned int& height, const double& x, const double& y,
                     const double& w, const double& h);
  // `image` (an Aggplus::CImage) drawn through the 1-bit stencil `pix` (ink shows the image).
  long DrawImageWith1bppMask(IGrObject* image, NSImages::CPixJbig2* pix,
                             const unsigned int& width, const unsigned int& height,
                             const double& x, const double& y, const double& w,
                             const double& h);
  // Pictures and textures named by an address ("http://", "https://", "ftp://", "www.") are
  // downloaded only when this is on. Off by default: a document's picture path must not
  // make the writer reach the network unless its caller wants that.
  void SetDownloadAllowed(bool allowed) { m_bDownloadAllowed = allowed; }

  long get_Type(long* type) override;
  long NewPage() override;
  long get_Height(double* value) override;
  long put_Height(const double& value) override;
  long get_Width(double* value) override;
  long put_Width(const double& value) override;
  long get_DpiX(double* value) override;
  long get_DpiY(double* value) override;

  long get_PenColor(long* value) override;
  long put_PenColor(const long& value) override;
  long get_PenAlpha(long* value) override;
  long put_PenAlpha(const long& value) override;
  long get_PenSize(double* value) override;
  long put_PenSize(const double& value) override;
  long get_PenDashStyle(unsigned char* value) override;
  long put_PenDashStyle(const unsigned char& value) override;
  long get_PenLineStartCap(unsigned char* value) override;
  long put_PenLineStartCap(const unsigned char& value) override;
  long get_PenLineEndCap(unsigned char* value) override;
  long put_PenLineEndCap(const unsigned char& value) override;
  long get_PenLineJoin(unsigned char* value) override;
  long put_PenLineJoin(const unsigned char& value) override;
  long get_PenDashOffset(double* value) override;
  long put_PenDashOffset(const double& value) override;
  long get_PenAlign(long* value) override;
  long put_PenAlign(const long& value) override;
  long get_PenMiterLimit(double* value) override;
  long put_PenMiterLimit(const double& value) override;
  long PenDashPattern(double* pattern, long count) override;

  long get_BrushType(long* value) override;
  long put_BrushType(const long& value) override;
  long get_BrushColor1(long* value) override;
  long put_BrushColor1(const long& value) override;
  long get_BrushAlpha1(long* value) override;
  long put_BrushAlpha1(const long& value) override;
  long get_BrushColor2(long* value) override;
  long put_BrushColor2(const long& value) override;
  long get_BrushAlpha2(long* value) override;
  long put_BrushAlpha2(const long& value) override;
  long get_BrushTexturePath(std::wstring* value) override;
  long put_BrushTexturePath(const std::wstring& value) override;
  long get_BrushTextureMode(long* value) override;
  long put_BrushTextureMode(const long& value) override;
  long get_BrushTextureAlpha(long* value) override;
  long put_BrushTextureAlpha(const long& value) override;
  long get_BrushLinearAngle(double* value) override;
  long put_BrushLinearAngle(const double& value) override;
  long BrushRect(const int& enabled, const double& left, const double& top, const double& width,
                 const double& height) override;
  long BrushBounds(const double& left, const double& top, const double& width,
                   const double& height) override;
  long put_BrushGradientColors(long* colors, double* positions, long count) override;

  long get_FontName(std::wstring* value) override;
  long put_FontName(const std::wstring& value) override;
  long get_FontPath(std::wstring* value) override;
  long put_FontPath(const std::wstring& value) override;
  long get_FontSize(double* value) override;
  long put_FontSize(const double& value) override;
  long get_FontStyle(long* value) override;
  long put_FontStyle(const long& value) override;
  long get_FontStringGID(int* value) override;
  long put_FontStringGID(const int& value) override;
  long get_FontCharSpace(double* value) override;
  long put_FontCharSpace(const double& value) override;
  long get_FontFaceIndex(int* value) override;
  long put_FontFaceIndex(const int& value) override;

  long CommandDrawTextCHAR(const long& code, const double& x, const double& y, const double& w,
                           const double& h) override;
  long CommandDrawText(const std::wstring& text, const double& x, const double& y,
                       const double& w, const double& h) override;
  long CommandDrawTextExCHAR(const long& unicode, const long& gid, const double& x,
                             const double& y, const double& w, const double& h) override;
  long CommandDrawTextEx(const std::wstring& text, const uint32_t* gids, uint32_t count,
                         const double& x, const double& y, const double& w,
                         const double& h) override;
  long CommandDrawTextCHAR2(uint32_t* unicodes, const uint32_t& count, const uint32_t& gid,
                            const double& x, const double& y, const double& w,
                            const double& h) override;

  long BeginCommand(const unsigned long& type) override;
  long EndCommand(const unsigned long& type) override;

  long PathCommandMoveTo(const double& x, const double& y) override;
  long PathCommandLineTo(const double& x, const double& y) override;
  long PathCommandLinesTo(double* points, const int& count) override;
  long PathCommandCurveTo(const double& x1, const double& y1, const double& x2,
                          const double& y2, const double& x3, const double& y3) override;
  long PathCommandCurvesTo(double* points, const int& count) override;
  long PathCommandArcTo(const double& x, const double& y, const double& w, const double& h,
                        const double& startAngle, const double& sweepAngle) override;
  long PathCommandClose() override;
  long PathCommandEnd() override;
  long DrawPath(const long& flags) override;
  long PathCommandStart() override;
  long PathCommandGetCurrentPoint(double* x, double* y) override;
  long PathCommandTextCHAR(const long& code, const double& x, const double& y, const double& w,
                           const double& h) override;
  long PathCommandText(const std::wstring& text, const double& x, const double& y,
                       const double& w, const double& h) override;
  long PathCommandTextExCHAR(const long& unicode, const long& gid, const double& x,
                             const double& y, const double& w, const double& h) override;
  long PathCommandTextEx(const std::wstring& text, const uint32_t* gids, uint32_t count,
                         const double& x, const double& y, const double& w,
                         const double& h) override;

  long DrawImage(IGrObject* image, const double& x, const double& y, const double& w,
                 const double& h) override;
  long DrawImageFromFile(const std::wstring& path, const double& x, const double& y,
                         const double& w, const double& h,
                         const unsigned char& alpha = 255) override;

  // Links (PdfRendererLinks.cpp): link annotations without a visible border on the current
  // page. A link to a page that does not exist yet waits until that page has ended; one whose
  // page never comes is dropped with the renderer. Every page below the page count is a
  // target, also a page of an edited file that was not read. Both answer 0, or 1 when the
  // link could not be put on its page (the page's annotation list is full) or its address
  // would not be written whole (a zero character, or past 65535 bytes of UTF-8).
  long AddHyperlink(const double& x, const double& y, const double& w, const double& h,
                    const std::wstring& url, const std::wstring& tooltip) override;
  long AddLink(const double& x, const double& y, const double& w, const double& h,
               const double& destX, const double& destY, const int& destPage) override;
  // Form fields (PdfRendererFields.cpp): text (one line or comb cells), combo-box, check-box
  // and radio fields on the current page, drawn in the current font. 0 when made or when
  // there is no page or font; 1 for another kind or a text or choice field without a value
  // (which keeps its widget), and 1 with nothing written when a name, value, option or other
  // text would not be written whole (a zero character, or past 65535 bytes of UTF-8).
  long AddFormField(const CFormFieldInfo& info) override;

  long SetTransform(const double& m11, const double& m12, const double& m21, const double& m22,
                    const double& dx, const double& dy) override;
  long GetTransform(double* m11, double* m12, double* m21, double* m22, double* dx,
                    double* dy) override;
  long ResetTransform() override;
  // While the coordinate conversion is on (a reader sending a text clip glyph by glyph), each
  // path command keeps the transform in force when it is given, not the one at the clip.
  long StartConvertCoordsToIdentity() override;
  long EndConvertCoordsToIdentity() override;
  long get_ClipMode(long* value) override;
  long put_ClipMode(const long& value) override;
  long CommandLong(const long& type, const long& value) override;
  long CommandDouble(const long& type, const double& value) override;
  long CommandString(const long& type, const std::wstring& value) override;

  // A colour with its red, green, blue and high bytes kept beside it.
  struct TColor {
    long lValue = 0;
    unsigned char r = 0, g = 0, b = 0, a = 0;
    void Set(long value);
  };

  class CPenState {
   public:
    void Reset();
    double m_dSize = 0;
    TColor m_oColor;
    unsigned char m_nAlpha = 255;
    unsigned char m_nStartCap = 2, m_nEndCap = 2, m_nJoin = 2;
    long m_lAlign = 0;
    double m_dMiter = 0;
    unsigned char m_nDashStyle = 0;
    double m_dDashOffset = 0;
    std::vector<double> m_vDashPattern;
    // Added to the offset: a trailing dash moved onto the first one starts the pattern late.
    double m_dDashPhase = 0;
  };

  class CBrushState {
   public:
    void Reset();
    long m_lType = c_BrushTypeSolid;
    TColor m_oColor1, m_oColor2;
    unsigned char m_nAlpha1 = 255, m_nAlpha2 = 255;
    std::wstring m_wsTexturePath;
    long m_lTextureMode = 0;
    unsigned char m_nTextureAlpha = 255;
    double m_dLinearAngle = 0;
    bool m_bRectEnabled = false;
    int m_nRectValue = 0;
    double m_dRectLeft = 0, m_dRectTop = 0, m_dRectWidth = 0, m_dRectHeight = 0;
    // Normalised stops (first at 0, last at 1, positions not decreasing).
    std::vector<TColor> m_vGradientColors;
    std::vector<double> m_vGradientPositions;
    // Linear: x0, y0, x1, y1; radial: x0, y0, r0, x1, y1, r1 (mm).
    double m_dGradient[6] = {0, 0, 0, 0, 0, 0};
  };

  class CFontState {
   public:
    // The values after a new page: ones no driver sends, so the next settings count as changes.
    void Reset();
    std::wstring m_wsName = L"Arial";
    std::wstring m_wsPath;
    double m_dSize = 10;
    bool m_bGid = false;
    int m_nFaceIndex = 0;
    long m_lStyle = 0;
    bool m_bBold = false, m_bItalic = false;
    double m_dCharSpace = 0;
  };

  struct CTransform {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
  };

  // The current path, in points of the PDF page (y upwards).
  class CPath {
   public:
    class CPathCommandBase;
    CPath() = default;
    CPath(const CPath&) = delete;
    CPath& operator=(const CPath&) = delete;
    ~CPath();
    // Takes the command; while a matrix is stamped, the command keeps it as its own.
    void Add(CPathCommandBase* command);
    void Clear();
    // Commands added from now on keep this page matrix as their own (null: none).
    void Stamp(const CTransform* matrix);
    // Whether a command keeps a matrix of its own.
    bool HasOwnMatrices() const;
    // The outline commands (the text on the path left out), each mapped through its own
    // matrix or else through `matrix` (null: as they are); true when any was written.
    bool DrawOutline(Scribo::CPage* page, const CTransform* matrix) const;
    // The text on the path as one text object in the rendering mode, each run under its own
    // matrix or else `matrix`; true when any was shown.
    bool ShowText(Scribo::CPage* page, int mode, const CTransform* matrix) const;
    // The current point in points; false when there is none.
    bool GetCurrentPoint(double* x, double* y) const;
    bool m_bHasCurrentPoint = false;
    std::vector<CPathCommandBase*> m_vCommands;

   private:
    bool m_bStamped = false;
    CTransform m_oStamp;
  };

  // The queued text of the current page (renderer/TextCommands_p.h).
  class CCommandManager;

 private:
  bool IsPageValid() const { return m_bValid && m_pPage; }
  bool ConvertCommandFile(const std::wstring& input, const std::wstring& output, bool binary,
                          CConvertFromBinParams* params);
  void PlayCommands(const uint8_t* data, size_t length, CConvertFromBinParams* params);
  void Reset();
  void RemoveTempFolder();
  void UpdateTransform();
  // Path commands given from now on keep the page transform in force as their own.
  void StampPath();
  // Intersects the clip with the current path: its outline with W (W* with `evenOdd`) and n,
  // its text through rendering mode 7; a path of neither clips everything away. Commands
  // with matrices of their own are drawn under an identity matrix, mapped through them.
  void ClipToPath(bool evenOdd);
  void UpdatePen();
  void UpdateBrush();
  double MmToPt(double value) const;
  double YToPt(double y) const;

  // Links (PdfRendererLinks.cpp): a link drawn before its target page exists.
  struct TPendingLink {
    Scribo::CPage* page;  // owned by the document
    double x, y, w, h, destX, destY;
    unsigned int destPage;
  };
  // False when the link could not be written.
  bool WriteLink(const TPendingLink& link);
  // Writes the pending links whose target page now exists; false when one of them could not
  // be written (it is dropped all the same).
  bool WritePendingLinks();
  // Brushes and images (PdfRendererBrush.cpp, PdfRendererImage.cpp).
  void UpdateGradientBrush();
  void PaintShading(bool evenOdd);
  void UpdateTextureBrush();
  // The path's bounds in points, from the current point widened by every command.
  bool GetPathBounds(double* left, double* bottom, double* right, double* top) const;
  // A JPEG image XObject of the picture with a soft mask of its alpha scaled by `alpha`
  // (a white matte in PDF/A mode); the picture is only read. Null when it cannot be made.
  Scribo::CImageDict* LoadImage(Aggplus::CImage* image, unsigned char alpha);
  // A picture file as an image XObject (JPEG and JPEG 2000 as they stand, read from the
  // file when the document is written unless it is `temporary`); its pixel size goes to
  // width and height.
  // Metafiles are rastered at 300 dpi of `metafileWidth` (points, at least 10); their size
  // is then that width at 96 dpi.
  Scribo::CImageDict* LoadTexture(const std::wstring& path, int* width, int* height,
                                  bool temporary = false, double metafileWidth = 0);
  // A WMF, EMF or SVG picture into the rectangle (mm); 1 when it cannot be read.
  long DrawMetafile(const std::wstring& path, double x, double y, double w, double h,
                    unsigned char alpha);
  // Plays the picture's records onto this renderer, the caller's state kept.
  void PlayMetafile(MetaFile::IMetaFile* meta, double x, double y, double w, double h);
  long DrawImageWithAlpha(Aggplus::CImage* image, double x, double y, double w, double h,
                          unsigned char alpha);
  // "q", the transform, the XObject into the rectangle (mm), "Q".
  void PlaceImage(Scribo::CImageDict* image, double x, double y, double w, double h);
  // The downloaded copy of an address in the working folder (the caller deletes it); empty
  // for a local path, when downloads are off, or when the download failed.
  std::wstring GetDownloadFile(const std::wstring& path);

  // Form fields (PdfRendererFields.cpp): each character of a value in the current font, or,
  // where that font lacks it, in an installed font that has it. False, with a line on the
  // standard error stream, when a font has no code left for a character.
  bool EncodeFieldText(const std::wstring& text, Scribo::TGlyphRun* run);
  // The picture of a picture button or signature field; null without one or when it cannot
  // be read.
  Scribo::CImageDict* LoadFieldPicture(const std::wstring& path);
  // The font a check box's mark is drawn in: the named font (regular) when it has the
  // mark, else the current font; null for no mark (symbol 0).
  Scribo::CFontCidTrueType* FieldSymbolFont(const std::wstring& name, uint32_t symbol);

  // Text (PdfRendererText.cpp).
  struct TFontPath {
    std::wstring name;
    bool bold, italic;
    std::wstring path;
    int faceIndex;
  };
  void FlushCommands();
  void UpdateFont();
  bool GetFontPath(const std::wstring& name, bool bold, bool italic, std::wstring* path,
                   int* faceIndex);
  Scribo::CFontCidTrueType* GetFont(const std::wstring& path, int faceIndex);
  // Two code bytes a value: of the glyph indices when given, else of the Unicode values.
  // False, with a line on the standard error stream, when the font cannot give a value a
  // code of its own: drawing it as another code would change the text.
  bool EncodeString(const uint32_t* unicodes, size_t count, const uint32_t* gids,
                    std::vector<uint8_t>* codes);
  bool EncodeGID(uint32_t gid, const uint32_t* unicodes, size_t count,
                 std::vector<uint8_t>* codes);
  bool RefuseUncodable(const Scribo::CFontCidTrueType* font, const uint32_t* unicodes,
                       size_t count) const;
  bool DrawText(std::vector<uint8_t> codes, double x, double y);
  bool PathCommandDrawText(const uint32_t* unicodes, size_t count, double x, double y,
                           const uint32_t* gids);
  // The page matrix of queued text: the transform as UpdateTransform writes it.
  CTransform PageTransform() const;

  NSFonts::IApplicationFonts* m_pAppFonts;
  // Made from the application fonts; null without them.
  NSPictor::GrObjectPtr<NSFonts::IFontManager> m_pFontManager;
  std::wstring m_wsTempFolder;
  // Set only for a folder this renderer created, so only that one is ever removed.
  bool m_bOwnsTempFolder = false;
  Scribo::CDocument* m_pDocument = nullptr;
  Scribo::CPage* m_pPage = nullptr;
  CPenState m_oPen;
  CBrushState m_oBrush;
  CFontState m_oFont;
  unsigned int m_unFieldsCounter = 0;
  bool m_bNeedUpdateTextFont = true;
  Scribo::CFontCidTrueType* m_pFont = nullptr;  // owned by the document
  bool m_bFauxBold = false, m_bFauxItalic = false;
  std::vector<TFontPath> m_vFontPaths;
  std::unique_ptr<CCommandManager> m_pCommands;
  CPath m_oPath;
  CTransform m_oTransform;
  long m_lClipMode = 0;
  double m_dPageHeight = 297;
  double m_dPageWidth = 210;
  int m_nClipDepth = 0;
  bool m_bValid = false;
  std::vector<TPendingLink> m_vPendingLinks;
  // Set while an existing file is edited in place (from EditPdf until EditClose).
  bool m_bEditing = false;
  // The current page is one of the edited file's: its size is the file's.
  bool m_bExistingPage = false;
  // Left by the last brush update for a gradient; owned by the document.
  Scribo::CShading* m_pShading = nullptr;
  Scribo::CExtGrState* m_pShadingExtGrState = nullptr;
  bool m_bDownloadAllowed = false;
};
