// Date-time picture clauses: D, M, Y, H, h and S over an ISO 8601 value.
#include <cstring>

#include "content/xfa/PictureClause.h"
#include "content/xfa/PictureTokens_p.h"

namespace {

// Turns an ISO 8601 value into the text a date-time picture asks for. The value is parsed first
// into a DateTime, where parts missing on the right stay 0; if that fails, the caller gets a copy
// of the value and the picture is never read. The picture then becomes a list of nodes, with a run
// of equal letters merged into one node that carries its length. The formatter walks that list in
// order, copying literals and printing each field with a width taken from its run length.
struct DateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

class ValueReader {
 public:
  explicit ValueReader(const GString* value) : text_(value->cstr()), length_(value->length()) {}
  bool atEnd() const { return pos_ >= length_; }
  bool take(char c) {
    if (pos_ < length_ && text_[pos_] == c) return ++pos_, true;
    return false;
  }
  // n digits as a number, or -1 (nothing taken) when they are not there.
  int digits(int n) {
    // Nothing moves until all n digits are seen, so a failed read leaves the position for the next
    // attempt.
    int value = 0;
    for (int i = 0; i < n; ++i) {
      if (pos_ + i >= length_ || text_[pos_ + i] < '0' || text_[pos_ + i] > '9') return -1;
      value = value * 10 + (text_[pos_ + i] - '0');
    }
    pos_ += n;
    return value;
  }
  // An optional separator, then two digits; 0 when they are missing.
  int optionalField(char separator, bool* found) {
    // The separator is optional, so "2024-03-05" and "20240305" read alike.
    take(separator);
    const int value = digits(2);
    *found = value >= 0;
    return *found ? value : 0;
  }

 private:
  const char* text_;
  int length_;
  int pos_ = 0;
};

bool parseDateTime(const GString* value, DateTime* out) {
  ValueReader reader(value);
  out->year = reader.digits(4);
  if (out->year < 0) return false;
  bool found = false;
  out->month = reader.optionalField('-', &found);
  // Fields may only be dropped from the right: without a month no day is looked for. "202403"
  // gives month 3 and day 0.
  if (found) out->day = reader.optionalField('-', &found);
  if (reader.atEnd()) return true;
  if (!reader.take('T')) return false;
  out->hour = reader.digits(2);
  if (out->hour < 0) return false;
  out->minute = reader.optionalField(':', &found);
  if (found) out->second = reader.optionalField(':', &found);
  // Text left over after the time, such as a zone suffix, makes the whole value unusable.
  return reader.atEnd();
}

// Whether the letter continues the last node's run (same letter, below its limit).
bool extendsRun(const PictureNodes& nodes, char last, char letter, int limit) {
  // A literal resets last to 0, so "D-D" gives two one-letter days, not one of two letters.
  if (nodes.empty() || last != letter) return false;
  auto* count = dynamic_cast<PictureCount*>(nodes.back().get());
  return count && count->getNChars() < limit;
}

std::unique_ptr<PictureNode> dateNode(char letter, int count) {
  switch (letter) {
    case 'D': return std::make_unique<PictureDay>(count);
    case 'M': return std::make_unique<PictureMonth>(count);
    case 'Y': return std::make_unique<PictureYear>(count);
    case 'H': return std::make_unique<PictureHour>(true, count);
    case 'h': return std::make_unique<PictureHour>(false, count);
    default: return std::make_unique<PictureSecond>(count);
  }
}

PictureNodes parseDatePicture(const GString* picture) {
  PictureNodes nodes;
  char last = 0;
  for (const PictureToken& token : splitPictureClause(picture)) {
    const char c = token.literal ? '\0' : token.text[0];
    // The test on c matters because strchr also finds the terminating zero, which would make '\0'
    // match.
    if (token.literal || (c && std::strchr(" ,-./:", c))) {
      addPictureLiteral(&nodes, token.text);
      last = 0;
    } else if (c && std::strchr("DMYHhS", c)) {
      // A run longer than its field starts a new element.
      if (extendsRun(nodes, last, c, c == 'Y' ? 4 : 2)) {
        // The cast relies on extendsRun having checked the node's type. A node's count is fixed,
        // so a longer run replaces the node.
        const int count = static_cast<PictureCount*>(nodes.back().get())->getNChars() + 1;
        nodes.back() = dateNode(c, count);
      } else {
        nodes.push_back(dateNode(c, 1));
      }
      last = c;
    }
  }
  return nodes;
}

// One letter prints the bare number and two pad it: 7 becomes "7" or "07".
void appendNumber(GString* out, int value, int letters) {
  out->appendf(letters == 1 ? "{0:d}" : "{0:02d}", value);
}

}  // namespace

GString* formatDateTimePicture(const GString* value, const GString* picture) {
  DateTime when;
  if (!parseDateTime(value, &when)) return value->copy();
  GString* out = new GString();
  for (const auto& node : parseDatePicture(picture)) {
    if (node->isLiteral()) {
      out->append(static_cast<PictureLiteral*>(node.get())->getLiteral());
      continue;
    }
    // Nodes that are not literals all come from dateNode here, so each is a PictureCount.
    const int letters = static_cast<PictureCount*>(node.get())->getNChars();
    if (node->isYear()) {
      if (letters != 2)
        out->appendf("{0:04d}", when.year);
      else if (when.year >= 1930 && when.year <= 2029)
        out->appendf("{0:02d}", when.year % 100);
      else
        out->append("??");
    } else if (node->isMonth()) {
      appendNumber(out, when.month, letters);
    } else if (node->isDay()) {
      appendNumber(out, when.day, letters);
    } else if (node->isHour()) {
      const bool is24 = static_cast<PictureHour*>(node.get())->is24Hour();
      // On the 12-hour clock 0 and 12 both print as 12, and 13 prints as 1.
      appendNumber(out, is24 ? when.hour : (when.hour % 12 == 0 ? 12 : when.hour % 12), letters);
    } else if (node->isSecond()) {
      appendNumber(out, when.second, letters);
    }
  }
  return out;
}
