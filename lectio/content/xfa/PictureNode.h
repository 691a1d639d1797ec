// The elements of an XFA picture clause, one object per picture letter or literal,
// made by the picture formatters for one call.
//
// Thread: any; nodes are not shared. Ownership: the formatter that parses a clause
// owns its nodes.
#ifndef LECTIO_CONTENT_XFA_PICTURENODE_H
#define LECTIO_CONTENT_XFA_PICTURENODE_H

#include "core/GString.h"

// The nodes a parsed picture is made of, held in one list through this base class. A formatter
// asks a node what it is through the is... methods, which answer false unless a subclass overrides
// them, and then uses static_cast to reach that subclass's data. A subclass must therefore answer
// true only to the question that matches its own type. Nodes hold what the picture says, not the
// value being formatted.
class PictureNode {
 public:
  PictureNode() = default;
  // Nodes are deleted through a PictureNode pointer, so the destructor must be virtual for
  // PictureLiteral to free its text.
  virtual ~PictureNode() = default;
  // A copied PictureLiteral would share its text pointer and delete it twice.
  PictureNode(const PictureNode&) = delete;
  PictureNode& operator=(const PictureNode&) = delete;

  virtual bool isLiteral() { return false; }
  virtual bool isSign() { return false; }
  virtual bool isDigit() { return false; }
  virtual bool isDecPt() { return false; }
  virtual bool isSeparator() { return false; }
  virtual bool isYear() { return false; }
  virtual bool isMonth() { return false; }
  virtual bool isDay() { return false; }
  virtual bool isHour() { return false; }
  virtual bool isMinute() { return false; }
  virtual bool isSecond() { return false; }
  virtual bool isChar() { return false; }
};

class PictureLiteral : public PictureNode {
 public:
  // Takes ownership of text, which must come from new; getLiteral only lends it.
  explicit PictureLiteral(GString* text) : text_(text) {}
  ~PictureLiteral() override { delete text_; }
  bool isLiteral() override { return true; }
  GString* getLiteral() const { return text_; }

 private:
  GString* text_;
};

// For a value that is not negative, 'S' writes a space and 's' writes nothing; both write "-" for
// a negative one.
class PictureSign : public PictureNode {
 public:
  explicit PictureSign(char c) : c_(c) {}
  bool isSign() override { return true; }
  char getSignChar() const { return c_; }

 private:
  char c_;
};

class PictureDigit : public PictureNode {
 public:
  explicit PictureDigit(char c) : c_(c) {}
  bool isDigit() override { return true; }
  char getDigitChar() const { return c_; }
  // 0 for the units digit, 1, 2 ... leftwards; -1, -2 ... for fraction digits.
  int getPos() const { return pos_; }
  // Set in a second pass, since the units digit is known only once the decimal point has been
  // found.
  void setPos(int pos) { pos_ = pos; }

 private:
  char c_;
  int pos_ = 0;
};

class PictureDecPt : public PictureNode {
 public:
  bool isDecPt() override { return true; }
};

// Stands for a comma, which is written only if a digit has already been output.
class PictureSeparator : public PictureNode {
 public:
  bool isSeparator() override { return true; }
};

// A run of letters of a date-time field.
class PictureCount : public PictureNode {
 public:
  // For pictures of dates the count is 1 to 4 for years and 1 or 2 for the other fields.
  explicit PictureCount(int count) : count_(count) {}
  int getNChars() const { return count_; }

 private:
  int count_;
};

class PictureYear : public PictureCount {
 public:
  using PictureCount::PictureCount;
  bool isYear() override { return true; }
};

class PictureMonth : public PictureCount {
 public:
  using PictureCount::PictureCount;
  bool isMonth() override { return true; }
};

class PictureDay : public PictureCount {
 public:
  using PictureCount::PictureCount;
  bool isDay() override { return true; }
};

class PictureHour : public PictureCount {
 public:
  // is24Hour is true for the letter 'H' and false for 'h'.
  PictureHour(bool is24Hour, int count) : PictureCount(count), is24Hour_(is24Hour) {}
  bool isHour() override { return true; }
  bool is24Hour() const { return is24Hour_; }

 private:
  bool is24Hour_;
};

class PictureSecond : public PictureCount {
 public:
  using PictureCount::PictureCount;
  bool isSecond() override { return true; }
};

class PictureChar : public PictureNode {
 public:
  bool isChar() override { return true; }
};

#endif  // LECTIO_CONTENT_XFA_PICTURENODE_H
