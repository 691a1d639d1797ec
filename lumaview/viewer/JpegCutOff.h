// Whether a JPEG file holds its whole picture. Qt's reader shows a JPEG whose file ends early
// as a picture filled out with grey, and says nothing. Any thread; nothing throws.
#pragma once

#include <QByteArray>
#include <QString>

namespace NSLumaview {

// Empty for a JPEG that ends with its end marker or decodes to its last row; else what is
// missing, in a few words ("the file is cut off after row 12 of 64"). Only files that do not
// end with the end marker are decoded (at an eighth of their size) to find out.
QString JpegCutOffProblem(const QByteArray& bytes);

}  // namespace NSLumaview
