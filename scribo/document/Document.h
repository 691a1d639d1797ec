// The PDF file Scribo is writing. The document owns the chain of cross-reference sections in
// which every indirect object lives, keeps the objects that many writers share (catalog, page
// tree, current page, Info, trailer) and the caches that make equal requests give the same
// object, and writes the file.
//
// Everything the document hands out (pages, annotations, destinations, states, patterns)
// belongs to it and is freed with it. One thread at a time; nothing is locked.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct FT_LibraryRec_;
class ICertificate;
class KelFileChangeLock;

namespace Scribo {

class CCatalog;
class CCheckBoxField;
class CChoiceField;
class CFieldBase;
class CPictureField;
class CSignatureDict;
class CSignatureField;
class CRadioGroupField;
class CResourcesDict;
class CTextField;
class CDestination;
class CDictObject;
class CObjectBase;
class CEncryptDict;
class CExtGrState;
class CFontCidTrueType;
class CFontTrueType;
class CFreeTypeLibrary;
class CImageDict;
class CImageTilePattern;
class CInfoDict;
class CJbig2Global;
class CHeldFile;
class CHeldFiles;
class CAnnotation;
class CPage;
class CPageTree;
class CShading;
class CStream;
class CXref;
struct TRect;

// Compression mode bit: page content streams get the Flate filter.
constexpr unsigned int COMPRESS_PAGE_CONTENTS = 1;

class CDocument {
 public:
  CDocument();
  CDocument(const CDocument&) = delete;
  CDocument& operator=(const CDocument&) = delete;
  ~CDocument();

  // Starts a new document: a section from object 0, catalog, page tree, Info with dates and
  // producer, XMP metadata, and in PDF/A mode a file ID. False when a part cannot be made.
  bool CreateNew();
  // Deletes every section and object and resets the state (the PDF/A flag is kept).
  void Close();

  void SetPDFA(bool value) { m_bPDFA = value; }
  bool IsPDFA() const { return m_bPDFA; }
  void SetCompressionMode(unsigned int mode) { m_unCompressMode = mode; }
  unsigned int GetCompressionMode() const { return m_unCompressMode; }
  // Written after "%DocumentID " in a comment line after the header, as UTF-8; empty: no
  // line. Readers take the text up to the first blank within the file's first 4096 bytes,
  // so an identifier that line cannot carry whole (a NUL, CR, LF, TAB or space, a lone
  // surrogate, more than kDocumentIdMax bytes) is refused: false, the one before kept.
  static constexpr size_t kDocumentIdMax = 4000;
  bool SetDocumentID(const std::wstring& id);
  // Write the cross-reference data as a stream instead of a table.
  void SetCrossReferenceStream(bool value) { m_bXrefStream = value; }

  // A new page appended to the page tree, made current; null without a document.
  CPage* AddPage();
  // A new page inserted before `index` (appended at or past the end), made current.
  CPage* AddPage(int index);
  // The page at the 0-based index, or null.
  CPage* GetPage(int index);
  // (object number, generation) of the page, (0, 0) when there is none.
  std::pair<uint32_t, uint32_t> GetPageRef(int index);
  int GetPagesCount() const;
  CPage* GetCurPage() const { return m_pCurPage; }

  CCatalog* GetCatalog() const { return m_pCatalog; }
  CInfoDict* GetInfo() const { return m_pInfo; }
  CDictObject* GetTrailer() const;
  CXref* GetXref() const { return m_pXref; }

  // [page /Fit] for the page at the index; null past the last page.
  CDestination* CreateDestination(int pageIndex);
  // Link annotations appended to the page's Annots; null on failure.
  CAnnotation* CreateLinkAnnot(CPage* page, const TRect& rect, CDestination* destination);
  CAnnotation* CreateUriLinkAnnot(CPage* page, const TRect& rect, const char* uri);

  // Shared ExtGStates for an alpha (clamped to 0..1), reused within 0.001; null in PDF/A mode.
  CExtGrState* GetFillAlpha(double alpha);
  CExtGrState* GetStrokeAlpha(double alpha);

  // A new empty image XObject; it joins its section when a loader gives it data.
  CImageDict* CreateImage();
  // The picture file at the path, held from now until the document is written, so that the
  // bytes drawn are the bytes saved; every draw of one unchanged file shares it. Null when the
  // file cannot be opened.
  std::shared_ptr<CHeldFile> PinPicture(const std::wstring& path);
  // The open group of 1-bit images: a group that holds five is flushed and a new one begun.
  // Null without a document.
  CJbig2Global* GetJbig2Global();
  // Flushes the open group (saving does so first); the next image begins a new one.
  void FlushJbig2Global();

  // Gradients (DocumentShading.cpp). Stops: RGB byte triples, alpha bytes, positions in
  // 0..1. The colour shading is answered; when a stop is not opaque (and outside PDF/A
  // mode) *softMask receives an ExtGState with a luminosity soft mask of the alphas, drawn
  // over the page's box, that the caller selects before painting. Null when the shading
  // cannot be made.
  CShading* CreateLinearGradientShading(CPage* page, double x0, double y0, double x1, double y1,
                                        const uint8_t* colors, const uint8_t* alphas,
                                        const double* positions, int count,
                                        CExtGrState** softMask);
  CShading* CreateRadialGradientShading(CPage* page, double x0, double y0, double r0, double x1,
                                        double y1, double r1, const uint8_t* colors,
                                        const uint8_t* alphas, const double* positions,
                                        int count, CExtGrState** softMask);
  // Cached shadings: equal geometry (within 0.01) and equal stops give the same object.
  CShading* CreateAxialShading(double x0, double y0, double x1, double y1, const uint8_t* colors,
                               const double* positions, int count);
  CShading* CreateRadialShading(double x0, double y0, double r0, double x1, double y1, double r1,
                                const uint8_t* colors, const double* positions, int count);
  // A 6 x 6-style tiling pattern of the named 8 x 8 hatch bitmap: cells 0 in the first colour,
  // cells 1 in the second, with a soft mask of the two alphas when either is below 255 (not
  // in PDF/A mode, which has no soft masks). An unknown name draws "cross".
  CImageTilePattern* CreateHatchPattern(double width, double height, uint8_t r1, uint8_t g1,
                                        uint8_t b1, uint8_t alpha1, uint8_t r2, uint8_t g2,
                                        uint8_t b2, uint8_t alpha2, const std::wstring& name);

  // A tiling pattern that repeats the image XObject (matrix: six values or null).
  CImageTilePattern* CreateImageTilePattern(double width, double height, CDictObject* image,
                                            const double* matrix, int mode, double gapX,
                                            double gapY);

  // Fonts, one per (file path, face index). A new CID font has code 0 for glyph 0 at once.
  // Null when the font cannot be made.
  CFontCidTrueType* CreateCidTrueTypeFont(const std::wstring& path, int faceIndex);
  CFontCidTrueType* FindCidTrueTypeFont(const std::wstring& path, int faceIndex) const;
  CFontTrueType* CreateTrueTypeFont(const std::wstring& path, int faceIndex);
  // The simple font of a CID font of this document (made when needed); null for another font.
  CFontTrueType* FindTrueTypeFont(CFontCidTrueType* font);
  // A CID font reports that it uses its FreeType face. At most 30 faces stay open: the least
  // recently used beyond them are closed (a font among the 10 most recent is not moved).
  void AddFreeTypeFont(CFontCidTrueType* font);
  // The FreeType library of the fonts, started on first use; null when it cannot start.
  FT_LibraryRec_* GetFreeTypeLibrary();

  // The subset tag: "BAAAAA+" first, then advanced like an odometer on each call.
  const char* GetTTFontTag();

  // Protection (DocumentSecurity.cpp). Makes the Encrypt dictionary (AES-256, revision 6) on
  // first use and links it from the trailer; a second call replaces the passwords. In PDF/A
  // mode, which forbids encryption, the request is refused: every later save fails instead
  // of writing a file that is either unprotected or not PDF/A.
  void SetPasswords(const std::wstring& owner, const std::wstring& user);
  bool IsEncrypted() const { return m_bEncrypted; }
  // Takes over the protection of an existing file from the reader's XML of its Encrypt
  // dictionary (with the file's first ID element under "ID"): the key is recovered with the
  // password as owner and user password, the trailer gets Encrypt and ID, and the objects
  // written later are encrypted as the rest of that file. `mode` is the file's cipher
  // (ECryptMode), or -1 to take it from the dictionary. With `writeDictionary` the dictionary
  // is written as a new object of this document (a new file that shares another file's
  // protection); otherwise the file's own object is referenced by its number (an edit).
  // False, changing nothing, when the password does not open the file or there is no
  // document.
  bool AdoptEncryption(const std::wstring& encryptXml, const std::wstring& password, int mode,
                       bool writeDictionary);
  CEncryptDict* GetEncryptDict() const { return m_pEncryptDict; }

  // Signing (DocumentSigning.cpp). Queues a visible signature on the current page (the
  // first page when none is current; nothing without pages) with an optional appearance
  // image; the certificate is borrowed and must outlive the save. Nothing is written until
  // the signing pass that follows each save, which appends one incremental update per
  // queued signature, in queue order, each covering the whole file as it then stands. The
  // queue is kept, so a second save signs again. The first signatures fill the signature
  // fields the document declares, in the order they were made (their widgets, pages, names
  // and signer settings); the rest get fields of their own at the queued rectangles. An
  // edit's first page it never read is no page here: a signature left without one fails
  // the signing pass, and so the edit's close.
  void Sign(const TRect& rect, CImageDict* image, ICertificate* certificate) {
    Sign(rect, image, certificate, m_pCurPage);
  }
  // The same on the given page (the first page when null).
  void Sign(const TRect& rect, CImageDict* image, ICertificate* certificate, CPage* page);
  // The pass's own signature fields are named "Sig" + (base + position in the queue + 1),
  // or the next number the form's name registry does not know.
  void SetSignatureBase(int base) { m_nSignatureBase = base; }
  // The signing pass over the written file: `nextObjectNumber` is the first number the file
  // does not use. False when a signature could not be made (the file cannot be reopened,
  // the certificate makes no signature, the signature does not fit its reserved space): the
  // file must then be thrown away; the reason is written to the standard error stream and
  // kept for GetSigningError. A signature queued without a certificate leaves an unsigned
  // field.
  bool SignAll(const std::wstring& path, uint32_t nextObjectNumber, bool useXrefStream);
  // Why the last signing pass failed; empty after one that did not.
  const std::string& GetSigningError() const { return m_sSigningError; }

  // Form fields (DocumentFields.cpp). Each new field is listed in the AcroForm's Fields
  // (AcroForm and its DR made on first use); null without a document.
  CTextField* CreateTextField();
  CChoiceField* CreateChoiceField();
  CCheckBoxField* CreateCheckBoxField();
  CPictureField* CreatePictureField();
  // A signature field waiting to be signed: no signature dictionary yet; the signing pass
  // fills it.
  CSignatureField* CreateSignatureField();
  // The radio group of that name, made (named and listed) on first use. A name that a field
  // of another kind holds gives the group a free name instead (`name`_1, ...).
  CRadioGroupField* CreateRadioGroupField(const std::wstring& name);
  // Whether a field (of any kind) has the name, in UTF-8.
  bool HasFieldName(const std::string& name) const { return m_mapFieldNames.count(name) != 0; }
  // The AcroForm's DR: the resources of field appearances.
  CResourcesDict* GetFieldsResources();
  // An edited file's DR (a dictionary in its form) becomes the field resources, kept whole.
  void AdoptFieldsResources();
  // Registers the name for the field; true when the field is named here: the name was
  // already a field's of the same kind, and both now sit under one shared parent that
  // carries it, or of another kind (or its shared parent is full), and the field takes a
  // free name (`name`_1, ...), or it held a period, which no partial name may hold ('_' takes
  // its place). One name never names two root fields, and fields of one kind that asked for
  // one name share the name written for the first of them, whatever came between.
  bool CheckFieldName(CFieldBase* field, const std::string& name);
  // A root field name of the edited file: a new field of that name takes a free one.
  void ReserveFieldName(const std::string& name);
  // `prefix` + the first number from `first` on that names no field of the registry. Not
  // registered: the signing pass, its one user, runs after every field is made, and its
  // fields live only as long as their update.
  std::string FreeFieldName(const std::string& prefix, int first) const;
  // Whether AcroForm's Fields can list one more field.
  bool CanListField();

  // Editing an existing file in place (DocumentEdit.cpp): the reader hands the objects that
  // change as PdfObjectXml, and EditClose appends one incremental update behind the file's
  // bytes, which stay as they are.
  //
  // Starts an edit of `path`, whose last cross-reference data is at `previousXref` and whose
  // objects are numbered below `firstFree`: resets the document and reads the catalog at its
  // own number. With a non-empty Encrypt XML the file's protection is taken over with the
  // password; a password that does not open the file answers false. False too for a catalog
  // without Pages or numbers out of range, and when the file cannot be locked for the edit:
  // another instance of our programs changing it in place past the wait, or a file that cannot
  // be opened for writing.
  bool EditPdf(const std::wstring& path, int64_t previousXref, uint32_t firstFree,
               const std::wstring& catalogXml, uint32_t catalogNumber,
               const std::wstring& encryptXml, const std::wstring& password, int cipher,
               int signatureBase);
  // One page-tree node at its own number: the first is the root, each later one takes the
  // place of its reference below the nodes already given. A node given twice (a Kids cycle
  // in the file) or a number the file does not use is refused; so is a node without a Kids
  // array, whose placeholder then names no page to GetPageRef or DeletePage.
  bool CreatePageTree(const std::wstring& xml, uint32_t number);
  // The node CreatePageTree rebuilt at that number and generation; null when there is none.
  CPageTree* FindTreeNode(uint32_t number, uint32_t generation) const;
  // The existing page at its own number becomes current and takes new content after its
  // own; the same page again answers the page already read. Null on failure and for a
  // text that is a tree node (Type /Pages).
  CPage* EditPage(const std::wstring& xml, uint32_t number);
  // Takes the page at the index out of the tree and frees its number in the update. A page
  // edited or added in this edit is not deleted (false): its object is already part of it;
  // neither is a tree node whose Kids could not be read.
  bool DeletePage(int index);
  // Another of the file's dictionaries or arrays (one that leads to a deleted page)
  // written again at its own number and generation; EditClose takes the destinations to
  // deleted pages off it. False for a number the file does not use, one already rewritten
  // in this edit, or XML that is no dictionary or array.
  bool EditObject(const std::wstring& xml, uint32_t number);
  // Appends the update to the edited file and runs the signing pass: the file's bytes are
  // copied to a temporary file, the update appended, the result signed, and only then does
  // it replace the file, so a failure leaves the file as it was. The trailer XML is the
  // file's trailer, the Info XML its Info dictionary (may be empty). False when nothing
  // replaced the file.
  bool EditClose(const std::wstring& trailerXml, const std::wstring& infoXml);
  // The file being edited; empty outside an edit.
  const std::wstring& GetEditPath() const { return m_wsEditPath; }

  // Writes the whole document to the file. With `create` the file is written to a temporary
  // file in the same folder and renamed over the path only when everything was written, so a
  // failed save never leaves a partial file where the caller's file was; a symbolic link is
  // followed and the file it points to replaced, keeping its permissions. Without `create` the
  // document is appended to the existing file, under the same lock as an edit (false when it
  // cannot be had). The signing pass follows. False when any
  // write failed or a signature did not fit its reserved space.
  bool SaveToFile(const std::wstring& path, bool create = true);
  // Header, document ID line, objects, cross-reference data and trailer. False when the
  // document must not be written (protection refused or its keys not made) or a cipher failed.
  // The signing pass is not run here: it needs the written file.
  bool SaveToStream(CStream* stream);

 private:
  bool WriteFile(const std::wstring& path, bool create);
  // Links a section made at an existing object's number in front of the chain.
  void LinkSection(CXref* section);
  bool IsEditedNumber(uint32_t number) const;
  // A leaf that is a placeholder of a tree node whose text gave no Kids to walk: no page.
  bool IsUnreadNode(const CObjectBase* leaf) const;
  // Takes every destination naming a deleted page off the objects of the edit: the entry
  // that holds it (Dest, A, OpenAction, a named destination) goes, or the pair of a name
  // tree's Names; a destination object of its own is emptied (DeletedPageTargets.cpp).
  void DropDestinationsToDeletedPages();
  CInfoDict* MakeEditInfo(CDictObject* trailer, const std::wstring& infoXml, CXref** section);
  bool AppendEdit(const std::wstring& temporary, bool xrefStream);
  struct TSignature {
    double rect[4];  // left, bottom, right, top
    CPage* page;
    CImageDict* image;
    ICertificate* certificate;
  };
  struct TSigningUpdate;
  bool AppendSignature(const TSignature& signature, int index, TSigningUpdate& update);
  // A copy of a declared field, at its own number, with the signature dictionary as V.
  CSignatureDict* SignDeclaredField(const TSignature& signature, CSignatureField* declared,
                                    CXref* fresh, CXref** section);
  // The pass's own field on a copy of the record's page (*page), listed in the catalog copy.
  CSignatureDict* AddSignatureField(const TSignature& signature, int index, CDictObject* catalog,
                                    TSigningUpdate& update, CXref** section, CDictObject** page);
  // Appends the update and signs it; false (with the reason kept) when either failed.
  bool WriteSigningUpdate(CXref* head, CSignatureDict* dict, const std::wstring& path,
                          bool useXrefStream);
  // Keeps the reason of a failed signing pass; answers false.
  bool SigningFailed(const char* reason);
  // Fills a new document's Encrypt dictionary and puts the file identifier in the trailer.
  bool PrepareEncryption();
  CAnnotation* PlaceLink(CPage* page, CAnnotation* annotation);
  // Axial geometry has 4 values, radial 6.
  CShading* CachedShading(const double* coords, int coordCount, const uint8_t* colors,
                          const double* positions, int count);
  CShading* CreateShading(CPage* page, const double* coords, int coordCount,
                          const uint8_t* colors, const uint8_t* alphas, const double* positions,
                          int count, CExtGrState** softMask);
  CExtGrState* CreateSoftMaskState(CPage* page, CShading* grey);
  CExtGrState* SharedAlpha(std::vector<CExtGrState*>& list, double alpha, bool fill);
  // The object when its section took it; one the section refused is deleted (null).
  template <typename T>
  T* Registered(T* object) {
    if (object && object->IsIndirect()) return object;
    delete object;
    return nullptr;
  }

  CCatalog* m_pCatalog = nullptr;
  CXref* m_pXref = nullptr;
  CXref* m_pLastXref = nullptr;
  CPageTree* m_pPageTree = nullptr;
  CPage* m_pCurPage = nullptr;
  int m_nCurPageNum = -1;
  CInfoDict* m_pInfo = nullptr;
  unsigned int m_unCompressMode = 0;
  std::vector<CExtGrState*> m_vFillAlpha;
  std::vector<CExtGrState*> m_vStrokeAlpha;
  char m_sTTFontTag[8] = {};
  bool m_bPDFA = false;
  bool m_bXrefStream = false;
  std::wstring m_wsDocumentID;
  // The Encrypt dictionary: a new document's is registered in the first section; one taken
  // from an existing file is held by m_pFileEncrypt and not written again.
  CEncryptDict* m_pEncryptDict = nullptr;
  std::unique_ptr<CEncryptDict> m_pFileEncrypt;
  bool m_bEncrypted = false;
  bool m_bFileProtection = false;
  bool m_bProtectionRefused = false;
  std::vector<TSignature> m_vSignatures;
  int m_nSignatureBase = 0;
  std::string m_sSigningError;
  std::wstring m_wsEditPath;
  // The edited file as the reader read it: its bytes go in front of the update.
  std::shared_ptr<CHeldFile> m_pEditSource;
  // The edited file's change lock, held from before it is read until the edit is written or
  // closed, so that two instances' in-place changes of one file take turns.
  std::shared_ptr<KelFileChangeLock> m_pEditLock;
  // Numbers of the existing objects read into sections of this edit.
  std::vector<uint32_t> m_vEditedNumbers;
  // (number, generation) of the file's pages this edit deleted.
  std::set<std::pair<uint32_t, uint32_t>> m_setDeletedPages;
  // Numbers of tree nodes the reader sent whose Kids were no array.
  std::vector<uint32_t> m_vUnreadNodes;
  template <typename T>
  struct TFontRecord {
    std::wstring path;
    int faceIndex;
    T* font;
  };
  std::vector<TFontRecord<CFontCidTrueType>> m_vCidFonts;
  std::vector<TFontRecord<CFontTrueType>> m_vTrueTypeFonts;
  std::vector<CFontCidTrueType*> m_vOpenFaces;  // most recently used first
  std::unique_ptr<CFreeTypeLibrary> m_pFreeType;
  // Images made but never loaded are not in any section; the document deletes them.
  std::vector<CImageDict*> m_vImages;
  std::unique_ptr<CHeldFiles> m_pPictureFiles;
  CJbig2Global* m_pJbig2 = nullptr;  // the open group, owned by its section
  std::vector<CShading*> m_vShadings;  // in creation order
  // Positions in m_vShadings by the stops' count and colours, then by the cells of their
  // coordinates: a request looks only at shadings near it, not at every earlier one.
  std::unordered_map<std::string, std::unordered_multimap<uint64_t, size_t>> m_mapShadingCells;
  size_t m_nUnindexedShadings = 0;
  CShading* FindShading(const double* coords, int coordCount, const uint8_t* colors,
                        const double* positions, int count, const std::string& kind) const;
  CDictObject* GetAcroForm();
  // Puts the field under the shared parent of `registered` (made from it on first use, and
  // then registered in its place) named `name`; false when no parent could be made.
  bool JoinField(CFieldBase*& registered, CFieldBase* field, const std::string& name);
  template <typename T>
  T* ListField(T* field);
  CDictObject* m_pAcroForm = nullptr;  // owned by its section
  CResourcesDict* m_pFieldsResources = nullptr;
  // Looked up for every named field: a form of many fields must not cost the square of them.
  std::unordered_map<std::string, CFieldBase*> m_mapFieldNames;
  // The written name of each asked name and kind ("kind\nname").
  std::unordered_map<std::string, std::string> m_mapAskedNames;
  std::unordered_map<std::wstring, CRadioGroupField*> m_mapRadioGroups;
  // The declared signature fields, in the order they were made: the signing pass fills them.
  std::vector<CSignatureField*> m_vSignatureFields;
};

// Whether the document a cross-reference section belongs to is written as PDF/A; false
// for a section of no document.
bool WritesPDFA(const CXref* xref);

}  // namespace Scribo
