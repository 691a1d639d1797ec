// The document's interactive form: the AcroForm's field tree flattened into its
// terminal fields, each with its full name, type, flags and value, and the
// drawing of their widgets on a page (the stored appearance, or one generated
// when the form asks for it or the widget has none).
//
// Ownership: the catalog owns the form it loads and deletes it with itself; the
// form owns its fields. Thread: the document's thread. Failure: problems in the
// form are reported through reportError and the node or widget is skipped; a widget of a
// field the XFA description holds, drawn after the XFA datasets lookups were cut, tells the
// page's output device that the page is drawn in part (pageCutShort).
#ifndef LECTIO_DOCUMENT_INTERACTIVEFORM_H
#define LECTIO_DOCUMENT_INTERACTIVEFORM_H

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/PdfObject.h"

class GfxFontDict;
class GfxInterpreter;
class PdfCatalog;
class PdfDict;
class PdfDocument;
class PdfTextString;
class XFAScanner;
struct XFAFieldInfo;
class XRefTable;

// The integer values are fixed: callers outside the reader keep them.
enum InteractiveFormFieldType {
  formFieldPushButton = 0,
  formFieldRadioButton = 1,
  formFieldCheckbox = 2,
  formFieldFileSelect = 3,
  formFieldMultilineText = 4,
  formFieldText = 5,
  formFieldBarcode = 6,
  formFieldComboBox = 7,
  formFieldListBox = 8,
  formFieldSignature = 9,
};

// Field flag bits ("Ff") the form reads.
constexpr int kFieldFlagMultiline = 0x1000;
constexpr int kFieldFlagRadio = 0x8000;
constexpr int kFieldFlagPushButton = 0x10000;
constexpr int kFieldFlagCombo = 0x20000;
constexpr int kFieldFlagFileSelect = 0x100000;
constexpr int kFieldFlagComb = 0x1000000;

class InteractiveForm;

class InteractiveFormField {
 public:
  // fieldRef: the node as it was reached (a reference or the dictionary). Null
  // when the node has no usable field type (reported).
  static InteractiveFormField* load(InteractiveForm* form, PdfObject* fieldRef);
  // The same with the node already fetched (a dictionary), which is not parsed again.
  static InteractiveFormField* load(InteractiveForm* form, PdfObject* fieldRef, PdfObject* field);
  // The field type of a node (fetched dictionary): its own "FT" when that is a name, else
  // the nearest ancestor's; *own tells which. A null object when there is none.
  static PdfObject* inheritedType(PdfDict* field, PdfObject* ft, bool* own);
  // Whether a field of that type can be made; reports why not.
  static bool isUsableType(PdfObject* ft);
  // A text field with no entries, standing in for a field whose node no longer reads as
  // one.
  static InteractiveFormField* unusable(InteractiveForm* form, PdfObject* fieldRef);
  ~InteractiveFormField();
  InteractiveFormField(const InteractiveFormField&) = delete;
  InteractiveFormField& operator=(const InteractiveFormField&) = delete;

  InteractiveFormFieldType getType() const { return type_; }
  int getFlags() const { return flags_; }
  // The full name as code points: a new array the caller frees with memFree.
  unsigned* getName(int* length) const;
  const PdfTextString* getFullName() const { return name_.get(); }
  // The value generated appearances show: the XFA record's value when the field
  // has a record, else the inherited "V"; false when there is none.
  bool getValue(std::vector<unsigned>* codePoints) const;
  // The entry on the field, else on the nearest ancestor that has it, else on
  // the AcroForm dictionary.
  PdfObject* fieldLookup(const char* key, PdfObject* out) const;
  PdfObject* getFieldRef() { return &fieldRef_; }
  PdfDict* getFieldDict() const { return fieldObj_.getDict(); }
  InteractiveForm* getForm() const { return form_; }
  // The XFA record of the field's name, or null.
  XFAFieldInfo* getXFAField() const { return xfaField_; }

  // Draws one widget (as reached, and fetched) when it lies on the 1-based page.
  void draw(int pageNum, GfxInterpreter* gfx, bool printing, PdfObject* widgetRef,
            PdfObject* widget);
  // The content of the appearance generated for the widget in a width x height
  // box, and its resources (a new dictionary) in *resources.
  std::string generateAppearance(PdfDict* widget, double width, double height,
                                 PdfObject* resources);
  // The form-wide "DR" merged with the field's own: a new dictionary.
  PdfObject buildDefaultResources() const;

 private:
  InteractiveFormField(InteractiveForm* form, PdfObject* fieldRef, PdfObject* fieldObj,
                       InteractiveFormFieldType type, PdfTextString* name, int flags,
                       XFAFieldInfo* xfaField);
  void drawExistingAppearance(GfxInterpreter* gfx, PdfDict* widget, double xMin, double yMin,
                              double xMax, double yMax);
  void drawNewAppearance(GfxInterpreter* gfx, PdfDict* widget, double xMin, double yMin,
                         double xMax, double yMax);
  bool hasSignatureValue() const;
  void reportXFADataCut(GfxInterpreter* gfx) const;

  InteractiveForm* form_;
  PdfObject fieldRef_;
  PdfObject fieldObj_;
  InteractiveFormFieldType type_;
  std::unique_ptr<PdfTextString> name_;
  int flags_;
  XFAFieldInfo* xfaField_;  // owned by the form's scanner
};

class InteractiveForm {
 public:
  // acroForm is the catalog's "AcroForm" entry. A new form owned by the caller,
  // or null when the document has none.
  static InteractiveForm* load(PdfDocument* doc, PdfCatalog* catalog, PdfObject* acroForm);
  // The same form read in steps: open reads the AcroForm's field tree (null when its
  // "Fields" is not an array); readPage then makes fields of one page's widgets that the
  // tree does not reach, reading no other page. finish reads every page in page order,
  // giving the fields the order a whole load gives, and answers whether the document has
  // a form at all.
  static std::unique_ptr<InteractiveForm> open(PdfDocument* doc, PdfObject* acroForm);
  void readPage(PdfCatalog* catalog, int page);
  bool finish(PdfCatalog* catalog);
  ~InteractiveForm();
  InteractiveForm(const InteractiveForm&) = delete;
  InteractiveForm& operator=(const InteractiveForm&) = delete;

  int getNumFields() const { return static_cast<int>(slots_.size()); }
  // 0 <= i < getNumFields(). The field is made on first use.
  InteractiveFormField* getField(int i);
  bool getNeedAppearances() const { return needAppearances_; }
  PdfDict* getAcroForm() const { return acroForm_.getDict(); }
  PdfDocument* getDocument() const { return doc_; }
  // The AcroForm's XFA description, or null.
  XFAScanner* getXFAScanner() const { return xfaScanner_.get(); }
  XRefTable* getXRef() const;
  // Whether the widget (as reached, and its dictionary) is drawn on the 1-based page: the
  // page lists it in its Annots, and either the widget's "P" names that page or no page
  // before it lists the widget. Only the second case reads earlier pages.
  bool isWidgetOnPage(int page, PdfObject* widgetRef, PdfDict* widget);
  // Pages whose Annots were read to find where shared widgets first appear: tests bound
  // the work of drawing a page by it.
  int getPagesIndexed() const { return indexedPages_; }
  // Fields made so far (by getField or by drawing their widgets): tests bound the work of
  // drawing a page by it.
  int getFieldsMade() const { return fieldsMade_; }

  // Draws the widgets of every field on the 1-based page pageNum through gfx;
  // printing selects print visibility.
  void draw(int pageNum, GfxInterpreter* gfx, bool printing);
  // The fonts of the AcroForm's default resources ("DR"), made at the first call and kept
  // with the form: every field without resources of its own lays out its text in them.
  // Null when the form has no font resources.
  GfxFontDict* getDefaultFonts();

 private:
  explicit InteractiveForm(PdfDocument* doc);
  void scanAnnotPage(PdfCatalog* catalog, int page);
  void scanPageWidgets(PdfCatalog* catalog, int page);
  void scanField(PdfObject* nodeRef, int depth);
  void listPage(int page);
  bool listsAny(const std::vector<std::pair<int, int>>& refs) const;
  void dropSlotsFrom(size_t first);
  bool scanPlainLeaf(PdfObject* nodeRef);
  void addSlot(PdfObject* nodeRef, PdfDict* node);

  PdfDocument* doc_;
  PdfObject acroForm_;
  bool needAppearances_ = false;
  bool hasAcroForm_ = false;  // the catalog's entry is a dictionary
  bool finished_ = false;
  // Each reference in the Annots of pages 1..indexedPages_: the first page that lists it.
  std::map<std::pair<int, int>, int> firstPage_;
  int indexedPages_ = 0;
  // The references the page listedPage_ lists in its Annots (0: none read yet).
  std::set<std::pair<int, int>> listed_;
  int listedPage_ = 0;
  // A terminal field as the walk found it: the node as reached and the references among
  // its widget "Kids" (none when the node is its own widget). Drawing a page needs no more
  // than this of the fields that have no widget on it, so a field's name, type and
  // dictionary are read only when it is asked for or one of its widgets is drawn.
  struct FieldSlot {
    PdfObject ref;
    bool ownWidget = true;
    std::vector<std::pair<int, int>> kids;
    std::unique_ptr<InteractiveFormField> field;
  };
  // The field tree's fields come first; fields of pages' own widgets follow.
  std::vector<FieldSlot> slots_;
  size_t treeFields_ = 0;
  int fieldsMade_ = 0;
  std::set<int> readPages_;  // pages whose widgets readPage has made fields of
  std::unique_ptr<XFAScanner> xfaScanner_;
  std::unique_ptr<GfxFontDict> defaultFonts_;
  bool defaultFontsRead_ = false;
  // References marked by the walk; once the field tree is walked, the marks the pages'
  // widgets add are also listed, so that finish can take them back. Generation 0 (nearly
  // every reference) is a bit per object number.
  class RefMarks {
   public:
    // False when the reference was marked already.
    bool mark(int num, int gen);
    bool has(int num, int gen) const;
    void closeTree() { treeClosed_ = true; }
    void dropPageMarks();

   private:
    static bool inBits(int num, int gen);
    static std::uint64_t key(int num, int gen) {
      return std::uint64_t(std::uint32_t(num)) << 32 | std::uint32_t(gen);
    }
    std::vector<bool> firstGeneration_;
    std::unordered_set<std::uint64_t> others_;
    std::vector<std::pair<int, int>> pageMarks_;
    bool treeClosed_ = false;
  };
  // While loading: the tree nodes walked, and the references that became fields.
  RefMarks visited_;
  RefMarks fieldRefs_;
};

#endif  // LECTIO_DOCUMENT_INTERACTIVEFORM_H
