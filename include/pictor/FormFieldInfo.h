// One interactive form field as a drawing source describes it to `IRenderer::AddFormField`.
// Units are millimetres with y down; colours are 0xRRGGBB. A plain value record: any thread,
// nothing fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CFormFieldInfo {
 public:
  // 1 text, 2 choice, 3 check box or radio button, 4 picture, 5 signature.
  int kind = 0;
  double x = 0, y = 0, w = 0, h = 0;
  double baseline = 0;  // distance of the text baseline from the top
  std::wstring name;    // empty: a generated name
  std::wstring tooltip;
  bool required = false;
  bool placeholder = false;  // the value is a hint shown in a lighter colour
  bool hasBorder = false;
  double borderWidth = 0;  // millimetres
  uint32_t borderColor = 0;
  bool hasBackground = false;
  uint32_t backgroundColor = 0;
  int alignment = 1;  // 0 right, 1 left, 2 centred

  // Text and choice fields.
  std::wstring value;
  int maxLength = 0;
  bool comb = false;
  bool autoSize = false;
  bool multiline = false;
  std::wstring hintText;
  std::vector<std::wstring> options;
  bool editable = false;
  bool hasHint = false;
  // Input filter of a text field: 0 none, 1 digits, 2 letters, 3 special keystroke format,
  // 4 regular expression; the symbols (character codes) are always allowed.
  int formatKind = 0;
  std::vector<int32_t> formatSymbols;
  std::wstring formatPattern;

  // Check boxes and radio buttons: the characters drawn for the two states (0 draws
  // nothing) and the fonts named for them (empty: the current font).
  bool on = false;
  uint32_t onSymbol = 0x2713;
  uint32_t offSymbol = 0x2610;
  std::wstring onFont;
  std::wstring offFont;
  std::wstring groupName;  // non-empty: a radio button of that group

  // Picture buttons and signature fields: the picture shown (empty for none).
  std::wstring picturePath;
  // Picture buttons: when the picture is scaled (0 always, 1 when bigger than the field,
  // 2 when smaller, 3 never), whether it keeps its proportions and stays inside the border,
  // and where a picture smaller than the field sits (thousandths from the left and top).
  int scaleMode = 0;
  bool proportional = true;
  bool keepBorder = false;
  int positionX = 500, positionY = 500;

  // Signature fields: the signer's name, contact and reason for the signature dictionary
  // (empty: not written), and whether the signing time is recorded.
  std::wstring signatureName;
  std::wstring signatureContact;
  std::wstring signatureReason;
  bool signatureDate = false;
};
