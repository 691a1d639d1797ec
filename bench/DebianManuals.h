// The PDF manuals that the bench-only packages of scripts/deps/bench-documents/ install
// (`scripts/install-deps --bench-documents`, never CI): the only documents beyond
// kel_test::kShippedManuals that a bench reads. Each names the package that installs it; some
// are gzip-compressed as shipped.
#pragma once

namespace benchdocs {

struct DebianManual {
  const char* path;
  const char* package;
  const char* label;  // in the bench's rows
};

// R's reference manual: 2,415 pages, pdfTeX, no form.
inline const DebianManual kRReferenceManual = {"/usr/share/R/doc/manual/refman.pdf", "r-doc-pdf",
                                               "R refman"};

// Manuals of other producers. Their order is the order of bench/lectio-debian-manuals_bench's
// pages.
inline const DebianManual kOtherManuals[] = {
    // pdfTeX
    {"/usr/share/R/doc/manual/R-intro.pdf", "r-doc-pdf", "R-intro"},
    // pdfTeX, with plots
    {"/usr/share/doc/gnuplot/gnuplot.pdf", "gnuplot-doc", "gnuplot"},
    // XeTeX (xdvipdfmx)
    {"/usr/share/doc/live-manual/pdf/live-manual.portrait.en.a4.pdf.gz", "live-manual-pdf",
     "live-manual"},
    // Prawn
    {"/usr/share/doc/ruby-prawn/manual.pdf.gz", "ruby-prawn-doc", "prawn"},
    // ReportLab
    {"/usr/share/doc/python-reportlab-doc/reportlab-userguide.pdf", "python-reportlab-doc",
     "reportlab"},
    // dblatex over pdfTeX
    {"/usr/share/doc/docbook-xsl-doc-pdf/doc/reference.pdf.gz", "docbook-xsl-doc-pdf",
     "docbook-xsl"},
    // Ghostscript
    {"/usr/share/doc/groff-base/pdf/pdfmark.pdf.gz", "groff", "pdfmark"},
    // gropdf
    {"/usr/share/doc/groff-base/examples/mom/slide-demo.pdf.gz", "groff", "mom slides"},
};

// Ranges of manuals drawn small, one process a range (bench/lectio-glyphs_bench): a text
// manual and a music manual, each from its start and from its middle, as thumbnails; a
// manual in Chinese (CID fonts of thousands of glyphs) also at 72 dpi.
struct Thumbnails {
  DebianManual manual;
  int first;
  int pages;
  const char* dpis[2] = {"36", nullptr};  // null: no second resolution
};
// Texinfo over pdfTeX, 1,158 pages
inline const DebianManual kOctaveManual = {"/usr/share/doc/octave/octave.pdf", "octave-doc",
                                           "octave"};
// Texinfo with LilyPond's music fonts, 930 pages
inline const DebianManual kLilypondNotation = {
    "/usr/share/doc/lilypond/html/Documentation/notation.pdf", "lilypond-doc-pdf",
    "lilypond-notation"};
// The Chinese LaTeX introduction, xdvipdfmx, 139 pages: Fandol CJK fonts as Identity-H CID
// fonts beside CMU and Computer Modern
inline const DebianManual kLshortZhCn = {
    "/usr/share/doc/texlive-doc/latex/lshort-chinese/lshort-zh-cn.pdf", "texlive-lang-chinese",
    "lshort-zh-cn"};
inline const Thumbnails kThumbnailManuals[] = {
    {kOctaveManual, 1, 50},
    {kOctaveManual, 100, 50},
    {kOctaveManual, 600, 50},
    {kLilypondNotation, 1, 30},
    {kLilypondNotation, 200, 30},
    {kLshortZhCn, 30, 30, {"36", "72"}},
};

}  // namespace benchdocs
