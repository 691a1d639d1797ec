#include "content/GfxInterpreter.h"

GfxInterpreter::GfxInterpreter(PdfDocument* doc, OutputDev* out, int pageNum, PdfDict*, double,
                               double, const PdfRectangle*, const PdfRectangle*, int,
                               AbortCheckCallback, void*)
    : doc_(doc), out_(out), pageNum_(pageNum) {}

GfxInterpreter::~GfxInterpreter() = default;

void GfxInterpreter::saveState() {}

void GfxInterpreter::display(PdfObject*, bool) {}

void GfxInterpreter::endOfPage() {}

void GfxInterpreter::drawAnnot(PdfObject*, AnnotationBorderStyle*, double, double, double, double) {
}
