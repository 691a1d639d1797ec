// Actions and destinations of links and outline items: typed objects made from
// PDF action dictionaries and destination arrays.
//
// Ownership: created by LinkAction::createFromAction or createFromDestination for
// the caller, who deletes them; every action owns its strings and objects.
// Thread: the document's thread. Failure: malformed input is reported and gives
// no action (null); an invalid action is never handed out.
#ifndef LECTIO_DOCUMENT_LINKACTION_H
#define LECTIO_DOCUMENT_LINKACTION_H

#include "core/PdfObject.h"

class GString;

// Each value is returned by getKind of exactly one subclass, so code that has tested the kind may
// static_cast to that class. A new action type needs a value here and a branch in
// createFromAction.
enum LinkActionKind {
  actionGoTo,
  actionGoToR,
  actionLaunch,
  actionURI,
  actionNamed,
  actionMovie,
  actionJavaScript,
  actionSubmitForm,
  actionHide,
  actionUnknown,
};

// The kind tells which coordinates count: XYZ uses left, top and zoom, FitH and FitBH the top,
// FitV and FitBV the left, FitR all four sides, and Fit and FitB none.
enum LinkDestinationKind {
  destXYZ,
  destFit,
  destFitH,
  destFitV,
  destFitR,
  destFitB,
  destFitBH,
  destFitBV,
};

// A place in a document, read once from its array and fixed after construction. It holds plain
// values, so nothing points back into the array. The other getters mean something only when isOk
// is true.
class LinkDestination {
 public:
  explicit LinkDestination(PdfArray* array);

  bool isOk() const { return ok_; }
  LinkDestinationKind getKind() const { return kind_; }
  // Chooses between the two page forms: true means getPageRef is set, false means getPageNum is.
  bool isPageRef() const { return pageIsRef_; }
  int getPageNum() const { return pageNum_; }  // 1-based, when !isPageRef
  PdfRef getPageRef() const { return pageRef_; }
  double getLeft() const { return left_; }
  double getBottom() const { return bottom_; }
  double getRight() const { return right_; }
  double getTop() const { return top_; }
  double getZoom() const { return zoom_; }
  // False when the coordinate was absent or null, which tells "not given" apart from a given 0.
  // FitR sets none of these flags, as its four sides are required.
  bool getChangeLeft() const { return changeLeft_; }
  bool getChangeTop() const { return changeTop_; }
  bool getChangeZoom() const { return changeZoom_; }

 private:
  bool readPage(PdfArray* array);
  bool readKind(PdfArray* array);
  bool readPosition(PdfArray* array);
  bool readXYZPosition(PdfArray* array);
  bool readFitLinePosition(PdfArray* array);
  bool readFitRectangle(PdfArray* array);

  // May differ from the name in the array: a fit kind with a bad coordinate is changed to destFit
  // while it is read.
  LinkDestinationKind kind_ = destXYZ;
  bool pageIsRef_ = false;
  int pageNum_ = 0;
  PdfRef pageRef_ = {-1, -1};
  // Coordinates that the kind doesn't use stay 0.
  double left_ = 0, bottom_ = 0, right_ = 0, top_ = 0, zoom_ = 0;
  bool changeLeft_ = false, changeTop_ = false, changeZoom_ = false;
  // Set as the last step of the constructor, so false covers every way of failing.
  bool ok_ = false;
};

// Base of all actions. Code gets one from a factory, asks getKind and casts to the subclass.
// Pointers returned by the subclasses' getters stay owned by the action and end with it.
class LinkAction {
 public:
  // action is resolved; baseURI (may be null) completes relative URIs.
  static LinkAction* createFromAction(PdfObject* action, const GString* baseURI);
  // A GoTo from a name, a string or a destination array.
  static LinkAction* createFromDestination(PdfObject* dest);
  // The file a /F entry names, in Windows path form; new, or null.
  static GString* fileSpecToPath(PdfObject* fileSpec);

  // Virtual because callers and the factories delete actions through a base pointer.
  virtual ~LinkAction() = default;
  // The factories call this right after construction and delete the action when it is false, so a
  // subclass must be able to answer it after a failed read.
  virtual bool isOk() const = 0;
  virtual LinkActionKind getKind() const = 0;

 protected:
  LinkAction() = default;
  // Subclasses hold raw owning pointers, and a copy would delete them a second time.
  LinkAction(const LinkAction&) = delete;
  LinkAction& operator=(const LinkAction&) = delete;
};

// A destination given either explicitly or by name, shared by GoTo and GoToR.
class LinkTarget {
 public:
  ~LinkTarget();
  void read(PdfObject* dest);
  bool has() const { return dest_ || namedDest_; }
  LinkDestination* getDest() const { return dest_; }
  GString* getNamedDest() const { return namedDest_; }

 private:
  // After read at most one of these two is set; both null means that the destination was unusable.
  LinkDestination* dest_ = nullptr;
  GString* namedDest_ = nullptr;
};

class LinkGoTo : public LinkAction {
 public:
  explicit LinkGoTo(PdfObject* dest) { target_.read(dest); }
  bool isOk() const override { return target_.has(); }
  LinkActionKind getKind() const override { return actionGoTo; }
  LinkDestination* getDest() const { return target_.getDest(); }
  GString* getNamedDest() const { return target_.getNamedDest(); }

 private:
  LinkTarget target_;
};

class LinkGoToR : public LinkAction {
 public:
  LinkGoToR(PdfObject* fileSpec, PdfObject* dest);
  ~LinkGoToR() override;
  // Both parts are required: a file without a destination is rejected, and so is a destination
  // without a file.
  bool isOk() const override { return fileName_ && target_.has(); }
  LinkActionKind getKind() const override { return actionGoToR; }
  GString* getFileName() const { return fileName_; }
  LinkDestination* getDest() const { return target_.getDest(); }
  GString* getNamedDest() const { return target_.getNamedDest(); }

 private:
  // Has no default because the constructor's initializer sets it in every case, to null when the
  // file spec is unusable.
  GString* fileName_;
  LinkTarget target_;
};

class LinkLaunch : public LinkAction {
 public:
  explicit LinkLaunch(PdfDict* action);
  ~LinkLaunch() override;
  bool isOk() const override { return fileName_ != nullptr; }
  LinkActionKind getKind() const override { return actionLaunch; }
  GString* getFileName() const { return fileName_; }
  GString* getParameters() const { return parameters_; }

 private:
  GString* fileName_ = nullptr;
  // Filled only from the "Win" dictionary, so it is null when the file came from the action's own
  // "F".
  GString* parameters_ = nullptr;
};

class LinkURI : public LinkAction {
 public:
  LinkURI(PdfObject* uri, const GString* baseURI);
  ~LinkURI() override;
  bool isOk() const override { return uri_ != nullptr; }
  LinkActionKind getKind() const override { return actionURI; }
  GString* getURI() const { return uri_; }

 private:
  // The completed URI, after any scheme or base has been added, and not always the text in the
  // file.
  GString* uri_ = nullptr;
};

class LinkNamed : public LinkAction {
 public:
  explicit LinkNamed(PdfObject* name);
  ~LinkNamed() override;
  bool isOk() const override { return name_ != nullptr; }
  LinkActionKind getKind() const override { return actionNamed; }
  GString* getName() const { return name_; }

 private:
  GString* name_ = nullptr;
};

class LinkMovie : public LinkAction {
 public:
  explicit LinkMovie(PdfDict* action);
  ~LinkMovie() override;
  // Either way of naming the movie is enough. The reference starts with the number -1, so 0 or
  // more means that one was read.
  bool isOk() const override { return annotRef_.num >= 0 || title_; }
  LinkActionKind getKind() const override { return actionMovie; }
  PdfRef getAnnotRef() const { return annotRef_; }
  GString* getTitle() const { return title_; }

 private:
  PdfRef annotRef_ = {-1, -1};
  GString* title_ = nullptr;
};

class LinkJavaScript : public LinkAction {
 public:
  explicit LinkJavaScript(PdfObject* script);
  ~LinkJavaScript() override;
  // An empty script passes, since only a null pointer marks a failed read.
  bool isOk() const override { return script_ != nullptr; }
  LinkActionKind getKind() const override { return actionJavaScript; }
  GString* getScript() const { return script_; }

 private:
  GString* script_ = nullptr;
};

class LinkSubmitForm : public LinkAction {
 public:
  LinkSubmitForm(PdfObject* url, PdfObject* fields, PdfObject* flags);
  ~LinkSubmitForm() override;
  bool isOk() const override { return url_ != nullptr; }
  LinkActionKind getKind() const override { return actionSubmitForm; }
  GString* getURL() const { return url_; }
  PdfObject* getFields() { return &fields_; }
  int getFlags() const { return flags_; }

 private:
  GString* url_ = nullptr;
  // An array, or null when the form names no fields.
  PdfObject fields_;
  int flags_ = 0;
};

class LinkHide : public LinkAction {
 public:
  explicit LinkHide(PdfDict* action);
  ~LinkHide() override;
  bool isOk() const override { return !target_.isNull(); }
  LinkActionKind getKind() const override { return actionHide; }
  PdfObject* getTarget() { return &target_; }
  bool getHide() const { return hide_; }

 private:
  // A string, an array or an unresolved reference; null marks an invalid action. Whoever uses it
  // must resolve a reference first.
  PdfObject target_;
  bool hide_ = false;
};

class LinkUnknown : public LinkAction {
 public:
  explicit LinkUnknown(const char* actionType);
  ~LinkUnknown() override;
  // There is nothing to fail: the action only records the type name it was given.
  bool isOk() const override { return true; }
  LinkActionKind getKind() const override { return actionUnknown; }
  GString* getAction() const { return action_; }

 private:
  GString* action_;
};

#endif  // LECTIO_DOCUMENT_LINKACTION_H
