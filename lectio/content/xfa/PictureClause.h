// XFA picture clauses applied to a field's value for its generated appearance:
// dates and times, numbers and text patterns.
//
// A clause may name its category ("date{DD.MM.YYYY}", "num{zzz9.99}"); only the
// text inside the braces is used then. Quoted text is literal ('' is one quote);
// a backslash takes the next character literally, and \uXXXX a code up to 255.
//
// Thread: any; nothing is kept between calls. Failure: none; a value the clause
// cannot use comes back unchanged. Each answer is a new string for the caller.
#ifndef LECTIO_CONTENT_XFA_PICTURECLAUSE_H
#define LECTIO_CONTENT_XFA_PICTURECLAUSE_H

class GString;

// value: "YYYY[-]MM[-]DD[THH[:]MM[:]SS]", shortened from the right.
GString* formatDateTimePicture(const GString* value, const GString* picture);
// value: an optional sign, integer digits and fraction digits, taken as text.
GString* formatNumericPicture(const GString* value, const GString* picture);
GString* formatTextPicture(const GString* value, const GString* picture);

#endif  // LECTIO_CONTENT_XFA_PICTURECLAUSE_H
