// JavaScript actions of form fields: placeholder focus/blur scripts and input filters. Every
// text taken from a field (placeholder, pattern) enters a script only as a string literal of
// the one escaper, so a quote or backslash in it stays data; patterns become regular
// expressions through new RegExp.
#include <tessel/File.h>
#include <tessel/LocaleFreeText.h>
#include <tessel/ScriptLiteral.h>

#include <algorithm>

#include "document/FormFields.h"
#include "objects/Xref.h"

namespace Scribo {

namespace {

std::string Literal(const std::wstring& text) {
  return JsStringLiteral(NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text));
}

// Six decimals, a point whatever the host's locale: scripts are JavaScript.
std::string Components(const TRgb& color) {
  using NSLocaleFree::FormatFixed;
  return FormatFixed(color[0]) + ", " + FormatFixed(color[1]) + ", " + FormatFixed(color[2]);
}

// The three "Math.abs(curColor[i] - c) < 0.005" tests joined by " && ".
std::string ColourTest(const char* variable, const TRgb& color) {
  std::string out;
  // A colour array in viewer JavaScript holds the space name at index 0, so component i is read at
  // i + 1: for red the first test is Math.abs(curColor[1] - 1.000000) < 0.005.
  for (int i = 0; i < 3; ++i)
    out += std::string(i ? " && " : "") + "Math.abs(" + variable + "[" + std::to_string(i + 1) +
           "] - " + NSLocaleFree::FormatFixed(color[i]) + ") < 0.005";
  return out;
}

// Null without a section or when the section refuses the object, so callers test the result before
// entering it in a dictionary.
CDictObject* NewAction(CXref* xref) {
  if (!xref) return nullptr;
  auto* action = new CDictObject();
  if (!xref->Add(action)) return nullptr;
  return action;
}

void SetScript(CDictObject* action, const std::string& script) {
  action->Add("S", "JavaScript");
  action->Add("JS", NewTextString(script, true));
}

}  // namespace

// The scripts of one field share this dictionary: a filter's K and V stand beside the
// placeholder's Fo and Bl. An AA entry that is not a dictionary is replaced.
CDictObject* CFieldBase::GetAA() {
  CObjectBase* present = Get("AA");
  if (present && present->GetType() == object_type_DICT) return static_cast<CDictObject*>(present);
  auto* aa = new CDictObject();
  Add("AA", aa);
  return aa;
}

void CFieldBase::AddScriptToAA(const std::string& key, const std::string& script,
                               CDictObject* aa) {
  if (script.empty() || !aa) return;
  CDictObject* action = NewAction(m_pXref);
  if (!action) return;
  SetScript(action, script);
  aa->Add(key, action);
}

void CFieldBase::SetPlaceHolderText(const std::wstring& text, const TRgb& textColor,
                                    const TRgb& placeHolderColor) {
  m_wsPlaceHolder = text;
  m_aTextColor = textColor;
  m_aPlaceHolderColor = placeHolderColor;
  SetPlaceHolderScripts({text}, {textColor}, {placeHolderColor});
  // The text and colours are stored above first, because the parent's gathering reads them from
  // the kid.
  if (!m_pParent) return;
  if (!text.empty()) m_pParent->m_bKidPlaceHolders = true;
  m_pParent->m_aKidPlaceHolders = TKidPlaceHolders();  // a kid's changed: gather them all again
  m_pParent->UpdateKidsPlaceHolder();
}

// On focus, a listed text in a listed colour counts as a placeholder and is cleared; the colour
// test spares a typed value that happens to equal one. On blur only the last text and colour are
// written: with texts A and B both are recognised, but an empty field shows B.
void CFieldBase::SetPlaceHolderScripts(const std::vector<std::wstring>& texts,
                                       const std::vector<TRgb>& textColors,
                                       const std::vector<TRgb>& placeHolderColors) {
  if (texts.empty() || textColors.empty() || placeHolderColors.empty()) return;
  std::string values, colours;
  for (const std::wstring& text : texts)
    values += (values.empty() ? "" : " || ") + ("event.target.value==" + Literal(text));
  for (const TRgb& colour : placeHolderColors)
    colours += (colours.empty() ? "(" : " || (") + ColourTest("curColor", colour) + ")";
  const std::string focus =
      "\nvar\tcurColor = color.convert(event.target.textColor, \"RGB\");\nif ((" + values +
      ") && (" + colours + "))\n{\tevent.target.value = \"\";\n\tevent.target.textColor =[\"RGB\", " +
      Components(textColors.back()) + "];\n}";
  const std::string blur =
      "\nif (event.target.value == \"\")\n{\n\tevent.target.textColor =[\"RGB\", " +
      Components(placeHolderColors.back()) + "];\nevent.target.value = " + Literal(texts.back()) +
      ";\n}";
  // The actions are made once and later calls only rewrite their scripts. Neither enters AA until
  // both exist, so a field does not get a focus script without its blur script.
  if (!m_pFocusAction || !m_pBlurAction) {
    CDictObject* aa = GetAA();
    if (!aa) return;
    m_pFocusAction = NewAction(m_pXref);
    m_pBlurAction = NewAction(m_pXref);
    if (!m_pFocusAction || !m_pBlurAction) return;
    aa->Add("Bl", m_pBlurAction);
    aa->Add("Fo", m_pFocusAction);
  }
  SetScript(m_pFocusAction, focus);
  SetScript(m_pBlurAction, blur);
}

// The kids' placeholders are gathered once each: kids seen before get their scripts again
// only when a later kid adds a text or colour, so joining many fields of one name does not
// visit every earlier kid each time.
void CFieldBase::UpdateKidsPlaceHolder() {
  if (!m_pKids || !m_bKidPlaceHolders) return;
  TKidPlaceHolders& shared = m_aKidPlaceHolders;
  if (shared.seen > m_pKids->GetCount()) shared = TKidPlaceHolders();
  auto addOnce = [](auto& list, const auto& value) {
    if (std::find(list.begin(), list.end(), value) != list.end()) return false;
    list.push_back(value);
    return true;
  };
  bool added = false;
  for (size_t i = shared.seen; i < m_pKids->GetCount(); ++i) {
    auto* kid = dynamic_cast<CFieldBase*>(m_pKids->Get(i));
    // A kid without a placeholder is passed over yet still counts as seen; if it gets a text
    // later, SetPlaceHolderText resets the lists.
    if (!kid || kid->m_wsPlaceHolder.empty()) continue;
    // The call must run even when added is already true; written as added || addOnce(...), the
    // value would be missing from the list.
    added = addOnce(shared.texts, kid->m_wsPlaceHolder) | added;
    added = addOnce(shared.placeHolderColors, kid->m_aPlaceHolderColor) | added;
    added = addOnce(shared.textColors, kid->m_aTextColor) | added;
  }
  // With three kids seen, a fourth that brings a new text makes all four get scripts again from
  // index 0; one that repeats known values gets only its own. Kids without a placeholder get the
  // scripts too.
  for (size_t i = added ? 0 : shared.seen; i < m_pKids->GetCount(); ++i) {
    if (auto* kid = dynamic_cast<CFieldBase*>(m_pKids->Get(i)))
      kid->SetPlaceHolderScripts(shared.texts, shared.textColors, shared.placeHolderColors);
  }
  shared.seen = m_pKids->GetCount();
}

// Unlike the base method, this stores nothing in the field, so a parent's gathering does not see a
// choice field's placeholder.
void CChoiceField::SetPlaceHolderText(const std::wstring& text, const TRgb& textColor,
                                      const TRgb& placeHolderColor) {
  CDictObject* aa = GetAA();
  if (!aa) return;
  const std::string literal = Literal(text);
  const std::string normal = "[\"RGB\", " + Components(textColor) + "]";
  const std::string light = "[\"RGB\", " + Components(placeHolderColor) + "]";
  std::string focus, blur;
  // The flag is read once, here, so the edit flag must be set before this call and while Ff is
  // still on the field.
  if (GetFieldFlag() & FieldEdit) {
    // curColor is taken before the script changes textColor, since the test below needs the colour
    // the field had on entry.
    focus = "var curColor = color.convert(event.target.textColor, \"RGB\");\n"
            "event.target.textColor = " + normal + ";\nif (event.target.value == " + literal +
            " && " + ColourTest("curColor", placeHolderColor) + ")\n\tevent.target.value = \"\";";
    blur = "\nif (event.target.value == \"\")\n{\n\tevent.target.textColor = " + light +
           ";\nevent.target.value = " + literal + ";\n}";
  } else {
    // Without editing, the placeholder is itself an option, so the scripts pick the colour by
    // comparing the value with it instead of looking for an empty field.
    focus = "event.target.textColor = " + normal + ";";
    blur = "\nif (event.target.value == " + literal + ")\n\tevent.target.textColor = " + light +
           ";\nelse\n\tevent.target.textColor = " + normal + ";";
    const std::string keystroke = "\n\tif (event.value == " + literal +
                                  ")\n\t\tevent.target.textColor =" + light +
                                  ";\n\telse\n\t\tevent.target.textColor = " + normal + ";";
    AddScriptToAA("K", keystroke, aa);
    AddOption(text, false);
  }
  AddScriptToAA("Fo", focus, aa);
  AddScriptToAA("Bl", blur, aa);
}

void CTextField::SetFormat(const TFieldFormat* format) {
  if (!format || (format->kind == 0 && format->symbols.empty())) return;
  std::string keystroke, validate;
  if (!format->symbols.empty()) {
    std::string codes;
    for (int32_t code : format->symbols) codes += (codes.empty() ? "" : ", ") + std::to_string(code);
    const std::string head = "\nvar s=String.fromCharCode(" + codes + ");";
    auto loop = [](const char* source) {
      return std::string("\nfor (var i = 0, l = ") + source +
             ".length; i < l; ++i){\nvar c = " + source +
             ".charAt(i);\nif(-1 == s.indexOf(c)){\nevent.rc = false;\nbreak;\n}\n}";
    };
    keystroke += head + loop("event.change");
    validate += head + loop("event.value");
  }
  // The test is a JavaScript condition on the character code c that is true for a character to
  // reject; the first hit refuses the event.
  auto each = [](const char* source, const char* test) {
    return std::string("for(var i = 0, l = ") + source +
           ".length; i < l; ++i){var c = " + source + ".charCodeAt(i);if(" + test +
           "){event.rc = false;break;}}";
  };
  // K looks at event.change, the text being entered, and V at event.value, the whole value. Codes
  // 48 to 57 are the digits 0 to 9, so "12a" is refused at a, code 97.
  if (format->kind == 1) {
    keystroke += "\nif(false !== event.rc)\n{" + each("event.change", "c < 48 || c > 57") + "}";
    validate += "\n" + each("event.value", "c < 48 || c > 57");
  } else if (format->kind == 2) {
    // Letters are defined by exclusion: whatever is not a digit or a listed sign passes, so
    // accented and non-Latin letters do too.
    const std::string letters =
        "\nvar r=/^[^\\d.!?\\/\\\\+\\-\\x20'\":;\\(\\)\\[\\]\\{\\}=_@#$%^&*]+$/;";
    const char* test = "!r.test(String.fromCharCode(c))";
    keystroke += letters + "\nif(false !== event.rc)\n{" + each("event.change", test) + "}";
    validate += letters + "\n" + each("event.value", test);
  } else if (format->kind == 3) {
    keystroke += "\nAFSpecial_KeystrokeEx(" + Literal(format->pattern) + ");";
  } else if (format->kind == 4) {
    // The expression is applied only to the finished value, as half-typed text may not match yet.
    // An empty value passes, and a match anywhere is enough unless the pattern has anchors.
    validate += "\nvar r=new RegExp(" + Literal(format->pattern) +
                ");\nif(event.value)event.rc=!!event.value.match(r);";
  }
  // The filter runs only while the field shows its text colour, so a placeholder in another colour
  // is not refused. That colour is fixed into the script here: call SetPlaceHolderText first, as a
  // later change does not reach these scripts.
  const std::string prefix =
      "var curColor = color.convert(event.target.textColor, \"RGB\");\nif (" +
      ColourTest("curColor", GetTextColor()) + ")\n{";
  CDictObject* aa = GetAA();
  if (!keystroke.empty()) AddScriptToAA("K", prefix + keystroke + "}", aa);
  if (!validate.empty()) AddScriptToAA("V", prefix + validate + "}", aa);
}

}  // namespace Scribo
