// File format codes shared by every part of the system that opens, saves, converts or
// recognises documents. A code's group is one bit of its value; 0 means unknown.
#pragma once

namespace NSFormatCodes {

// Groups
constexpr int GroupTextDocument = 0x40;
constexpr int GroupPresentation = 0x80;
constexpr int GroupSpreadsheet = 0x100;
constexpr int GroupFixedLayout = 0x200;
constexpr int GroupImage = 0x400;
constexpr int GroupContainer = 0x800;
constexpr int GroupZippedEditorBinary = 0x1000;
constexpr int GroupEditorBinary = 0x2000;

constexpr int Unknown = 0;

// Text documents
constexpr int Docx = 65;
constexpr int Doc = 66;
constexpr int Odt = 67;
constexpr int Rtf = 68;
constexpr int Txt = 69;
constexpr int Html = 70;
constexpr int Mht = 71;
constexpr int Epub = 72;
constexpr int Fb2 = 73;
constexpr int Mobi = 74;
constexpr int Docm = 75;
constexpr int Dotx = 76;
constexpr int Dotm = 77;
constexpr int Fodt = 78;
constexpr int Ott = 79;
constexpr int DocFlat = 80;    // Word binary without a compound file
constexpr int DocMsXml = 81;   // Word 2003 XML
constexpr int HtmlInDoc = 82;  // HTML stored in a Word compound file
constexpr int DocxFlat = 84;   // flat XML package
constexpr int Oform = 85;
constexpr int Docxf = 86;

// Presentations
constexpr int Pptx = 129;
constexpr int Ppt = 130;
constexpr int Odp = 131;
constexpr int Ppsx = 132;
constexpr int Pptm = 133;
constexpr int Ppsm = 134;
constexpr int Potx = 135;
constexpr int Potm = 136;
constexpr int Fodp = 137;
constexpr int Otp = 138;
constexpr int PptxFlat = 139;

// Spreadsheets
constexpr int Xlsx = 257;
constexpr int Xls = 258;
constexpr int Ods = 259;
constexpr int Csv = 260;
constexpr int Xlsm = 261;
constexpr int Xltx = 262;
constexpr int Xltm = 263;
constexpr int Xlsb = 264;
constexpr int Fods = 265;
constexpr int Ots = 266;
constexpr int XlsMsXml = 267;  // SpreadsheetML 2003
constexpr int XlsxFlat = 268;

// Fixed-layout documents
constexpr int Pdf = 513;
constexpr int Djvu = 515;
constexpr int Xps = 516;
constexpr int PdfA = 521;

// Images
constexpr int Jpg = 1025;
constexpr int Tiff = 1026;
constexpr int Tga = 1027;
constexpr int Gif = 1028;
constexpr int Png = 1029;
constexpr int Emf = 1030;
constexpr int Wmf = 1031;
constexpr int Bmp = 1032;
constexpr int Cr2 = 1033;
constexpr int Pcx = 1034;
constexpr int Ras = 1035;
constexpr int Psd = 1036;
constexpr int Ico = 1037;

// Special containers
constexpr int EncryptedPackage = 2050;
constexpr int EditorWithChanges = 2051;
constexpr int EncryptedPackageWithoutInfo = 2059;
constexpr int VbaProject = 2060;
constexpr int PdfAFromEditor = 2305;

// Editor binaries, zipped and plain
constexpr int ZippedEditorDocument = 4097;
constexpr int ZippedEditorSpreadsheet = 4098;
constexpr int ZippedEditorPresentation = 4099;
constexpr int EditorBinary = 8192;
constexpr int EditorDocument = 8193;
constexpr int EditorSpreadsheet = 8194;
constexpr int EditorPresentation = 8195;
constexpr int EditorUnknownBin = 8196;

// Targets the converter can protect with a password.
inline bool IsEncryptable(int format) {
  constexpr int kEncryptable[] = {65,  67,  76,  79,  85,  86,  129, 131,
                                  135, 138, 257, 259, 262, 266, 513};
  for (int code : kEncryptable)
    if (code == format) return true;
  return false;
}

}  // namespace NSFormatCodes
