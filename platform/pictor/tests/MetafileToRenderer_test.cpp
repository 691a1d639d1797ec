// The drawing-command player: the calls a file makes, and damaged files refused cleanly.
#include <gtest/gtest.h>

#include <cstdio>

#include <tessel/StringExt.h>

#include <string>
#include <vector>

#include "pictor/FormFieldInfo.h"
#include "pictor/Image.h"

#include "DrawingCommandWriter.h"
#include "RecordingRenderer.h"
#include "pictor/MetafileToRenderer.h"

namespace {

// The player with the gradient calls recorded too.
class CGradientPlayer : public IMetafileToRenderter {
 public:
  // The base class gets the same renderer, so commands other than the two gradient setters below
  // reach it as usual. The pointer is kept a second time so that the overrides can write to the
  // recorder's own call list.
  explicit CGradientPlayer(CRecordingRenderer* renderer)
      : IMetafileToRenderter(renderer), m_pRecorder(renderer) {}
  // Replaces the base behaviour instead of extending it: the end points go into the call list as
  // text and nothing is passed on from here. The cast to int drops fractions and gives "linear 1 2
  // 30 40", where std::to_string on a double would give "1.000000", so tests should use whole
  // coordinates.
  void SetLinearGradiant(const double& x0, const double& y0, const double& x1,
                         const double& y1) override {
    m_pRecorder->m_arrCalls.push_back("linear " + std::to_string(int(x0)) + " " +
                                      std::to_string(int(y0)) + " " + std::to_string(int(x1)) +
                                      " " + std::to_string(int(y1)));
  }
  // Only the two radii are noted; the centres are ignored, so a wrong centre would not show up in
  // a test that uses this player.
  void SetRadialGradiant(const double&, const double&, const double& r0, const double&,
                         const double&, const double& r1) override {
    m_pRecorder->m_arrCalls.push_back("radial " + std::to_string(int(r0)) + " " +
                                      std::to_string(int(r1)));
  }

 private:
  // Not owned. The recorder has to outlive the player, which holds in Play because the caller owns
  // the renderer.
  CRecordingRenderer* m_pRecorder;
};

// Plays a whole command buffer through a fresh player, so no state carries over between calls. The
// result is false when the file is refused, but calls made before the fault stay in the renderer,
// and the tests of damaged files count them. Passing data() with size() keeps zero bytes inside
// the buffer.
bool Play(const std::string& data, CRecordingRenderer& renderer) {
  CGradientPlayer player(&renderer);
  return NSWebSuiteBinToPdf::ConvertBufferToRenderer(
      reinterpret_cast<const uint8_t*>(data.data()), data.size(), &player);
}

TEST(DrawingCommands, PlaysPathsAndGradientsInOrder) {
  CDrawingCommandWriter file;
  file.Page(100, 50).Start().MoveTo(1.5, 2).LineTo(-3, 4).CurveTo(1, 2, 3, 4, 5, 6).Close()
      .Draw(c_nStroke).End().LinearBrush(1, 2, 30, 40, 0xFF, 0xFF00)
      .RadialBrush(0, 0, 5, 0, 0, 20, 0, 0);
  CRecordingRenderer renderer;
  ASSERT_TRUE(Play(file.Data(), renderer));
  // Draw(c_nStroke) has no entry of its own here: the "n" belongs to End, as the page test below
  // shows with an End that has no Draw before it. The Page command supplies both "begin 1" and the
  // closing "end 1".
  const std::vector<std::string> expected = {"begin 1", "start", "m 1.5 2", "l -3 4",
                                             "c 1 2 3 4 5 6", "h", "n", "linear 1 2 30 40",
                                             "radial 5 20", "end 1"};
  EXPECT_EQ(renderer.m_arrCalls, expected);
}

// Gradient colours carry no alpha in the file (the top byte of a colour is ignored); the
// renderer reads a stop's alpha from the top byte, so they reach it opaque.
TEST(DrawingCommands, GradientColoursReachTheRendererOpaque) {
  class CStopRecorder : public CRecordingRenderer {
   public:
    // Copies the stops into a vector of its own, so the later comparison does not depend on the
    // caller's array still being there. CGradientPlayer overrides only the geometry setters, so
    // the colours still arrive here.
    long put_BrushGradientColors(long* colors, double*, long count) override {
      m_stops.push_back(std::vector<long>(colors, colors + count));
      return 0;
    }
    std::vector<std::vector<long>> m_stops;
  };
  CDrawingCommandWriter file;
  file.Page(100, 50).LinearBrush(1, 2, 30, 40, 0x0000FF, 0x12FF0000)
      .RadialBrush(0, 0, 5, 0, 0, 20, 0x008000, 0);
  CStopRecorder renderer;
  ASSERT_TRUE(Play(file.Data(), renderer));
  // The second linear stop shows the rule: 0x12FF0000 loses its 0x12 and arrives as 0xFFFF0000,
  // and a plain 0 becomes opaque black, 0xFF000000. Where long has 64 bits these literals are
  // positive, so a sign-extended colour would not compare equal.
  const std::vector<std::vector<long>> expected = {{0xFF0000FFL, 0xFFFF0000L},
                                                   {0xFF008000L, 0xFF000000L}};
  EXPECT_EQ(renderer.m_stops, expected);
}

// Each page ends before the next starts, and the last one at the end of the file, also when
// a fault ends the file early.
TEST(DrawingCommands, PagesAreBracketedUntilTheNextPageOrTheEnd) {
  CDrawingCommandWriter file;
  // The writer puts no page end into the file. The player has to add "end 1" itself when it meets
  // the second Page and again when the data runs out.
  file.Page(10, 10).Start().Page(20, 20).End();
  CRecordingRenderer renderer;
  ASSERT_TRUE(Play(file.Data(), renderer));
  EXPECT_EQ(renderer.m_arrCalls,
            (std::vector<std::string>{"begin 1", "start", "end 1", "begin 1", "n", "end 1"}));
  CRecordingRenderer cut;
  // The stray byte comes after a complete file, so the replay fails only at the very end, and the
  // page that is open by then must still be closed.
  EXPECT_FALSE(Play(file.Data() + "\x7f", cut));
  EXPECT_EQ(cut.m_arrCalls.back(), "end 1");
}

TEST(DrawingCommands, DamagedFilesFailAfterTheCommandsBeforeTheFault) {
  CDrawingCommandWriter good;
  // No page is opened here on purpose: "begin 1" and "end 1" would add to the counts. Start and
  // MoveTo make exactly the two calls that the later cases expect.
  good.Start().MoveTo(1, 2);
  struct TCase {
    const char* name;
    std::string data;
    size_t played;  // calls recorded before the fault
  };
  // A bad magic is refused before any command, hence 0 calls. The short operand needs an explicit
  // length of 3 because its last byte is zero. In the curve case substr(4, 24) skips the four
  // magic bytes and keeps 24 of the 25 bytes that a command byte and six four-byte values take, so
  // the last value lacks one byte.
  const TCase cases[] = {
      {"empty", "", 0},
      {"wrong magic", "KDC2" + good.Data().substr(4), 0},
      {"unknown command", good.Data() + "\x7f", 2},
      {"operand cut short", good.Data() + std::string("\x12\x01\x00", 3), 2},
      {"curve cut in its last value", good.Data() + CDrawingCommandWriter().CurveTo(1, 2, 3, 4, 5, 6)
                                          .Data().substr(4, 24), 2},
  };
  for (const TCase& test : cases) {
    // Names the case in a failure message. The checks below are EXPECT, so one failing case does
    // not hide the ones after it.
    SCOPED_TRACE(test.name);
    CRecordingRenderer renderer;
    EXPECT_FALSE(Play(test.data, renderer));
    EXPECT_EQ(renderer.m_arrCalls.size(), test.played);
  }
  // Counter-check: the undamaged commands play to the end, so the failures above come from what
  // each case changed and not from the shared beginning.
  CRecordingRenderer renderer;
  EXPECT_TRUE(Play(good.Data(), renderer));
}

// Records fonts, text, pictures, links and fields, one line each.
class CContentRecorder : public CRecordingRenderer {
 public:
  long put_FontName(const std::wstring& value) override { return Note("font " + Utf8(value)); }
  long put_FontSize(const double& value) override { return Note("size " + Num(value)); }
  long put_FontStyle(const long& value) override { return Note("style " + Num(value)); }
  long CommandDrawText(const std::wstring& text, const double& x, const double& y,
                       const double& w, const double& h) override {
    return Note("text " + Utf8(text) + " " + Num(x) + " " + Num(y) + " " + Num(w) + " " + Num(h));
  }
  long DrawImageFromFile(const std::wstring& path, const double& x, const double& y,
                         const double& w, const double& h, const unsigned char& alpha) override {
    // Num takes a double, so the unsigned char alpha is written as a number such as 128 and not as
    // a character.
    return Note("picture " + Utf8(path) + " " + Num(x) + " " + Num(y) + " " + Num(w) + " " +
                Num(h) + " " + Num(alpha));
  }
  long AddHyperlink(const double& x, const double&, const double&, const double&,
                    const std::wstring& url, const std::wstring& tooltip) override {
    return Note("hyperlink " + Num(x) + " " + Utf8(url) + " " + Utf8(tooltip));
  }
  long AddLink(const double& x, const double&, const double&, const double&, const double& destX,
               const double& destY, const int& page) override {
    return Note("link " + Num(x) + " " + Num(destX) + " " + Num(destY) + " " + Num(page));
  }
  // Flattens a field into one line, so a test can compare it as a single string. Each option gets
  // a leading "|", which keeps an empty list (nothing) apart from one empty option ("|"). The y,
  // the width and the border width are left out, so a test built on this line does not check them.
  long AddFormField(const CFormFieldInfo& f) override {
    std::string options;
    for (const std::wstring& option : f.options) options += "|" + Utf8(option);
    char colours[64];
    std::snprintf(colours, sizeof colours, "%06x %06x", unsigned(f.borderColor),
                  unsigned(f.backgroundColor));
    return Note("field " + Num(f.kind) + " " + Utf8(f.name) + "=" + Utf8(f.value) + " " +
                Num(f.x) + " " + Num(f.h) + " " + Num(f.baseline) + " req" + Num(f.required) +
                " multi" + Num(f.multiline) + " border" + Num(f.hasBorder) + " on" + Num(f.on) +
                " max" + Num(f.maxLength) + " align" + Num(f.alignment) + " " + colours + " " +
                Utf8(f.tooltip) + " group " + Utf8(f.groupName) + options);
  }

 private:
  static std::string Utf8(const std::wstring& text) { return NSStringExt::WideToUtf8(text); }
  // Flags, integers and doubles all go through here. %g drops trailing zeros, so 20.0 becomes "20"
  // and 11.5 stays "11.5", but it keeps only six significant digits: larger test values would be
  // rounded or switch to an exponent.
  static std::string Num(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
  }
  long Note(const std::string& line) {
    m_arrCalls.push_back(line);
    return 0;
  }
};

// Plays the file with "/media" as the media folder.
bool PlayInMedia(const CDrawingCommandWriter& file, CRecordingRenderer& renderer) {
  // The plain player is used here, so gradient commands go to the renderer in the normal way and
  // leave no "linear" or "radial" entries.
  IMetafileToRenderter player(&renderer);
  // Has to come before the conversion, because picture names are turned into paths while the
  // commands are played.
  player.SetMediaDirectory(L"/media");
  const std::string& data = file.Data();
  return NSWebSuiteBinToPdf::ConvertBufferToRenderer(
      reinterpret_cast<const uint8_t*>(data.data()), data.size(), &player);
}

TEST(DrawingCommands, PlaysTextPicturesLinksAndFields) {
  CDrawingCommandWriter::Field field;
  field.kind = 2;
  field.x = 10, field.y = 20, field.w = 40, field.h = 8, field.baseline = 6;
  field.flags = NSWebSuiteBinToPdf::DrawFieldRequired | NSWebSuiteBinToPdf::DrawFieldBorder;
  field.maxLength = 12, field.alignment = 2, field.borderWidth = 0.5;
  field.borderColor = 0x0000FF, field.backgroundColor = 0xFF8000;  // red; light blue
  field.name = "Größe", field.value = "B", field.tooltip = "pick one";
  field.options = {"A", "B", "\"C\""};
  CDrawingCommandWriter file;
  file.Page(100, 50).Font("Liberation Serif", 11.5, 3).DrawText("Grüße → 10 €", 5, 20, 30, 4)
      .Picture("photo.png", 1, 2, 30, 20, 128).Picture("../../etc/passwd", 1, 2, 3, 4)
      .Hyperlink(3, 4, 5, 6, "https://example.org/?a=1&b=2", "tip").Link(7, 8, 9, 10, 11, 12, 2)
      .FormField(field);
  CContentRecorder renderer;
  ASSERT_TRUE(PlayInMedia(file, renderer));
  // The picture named "../../etc/passwd" has no entry: it is skipped without a call and the replay
  // still succeeds. Field colours change their byte order on the way: the file has red in the
  // lowest byte, the record in the highest of the three, so 0x0000FF is noted as ff0000 and
  // 0xFF8000 as 0080ff. The group name is empty, so the options follow "group " directly.
  const std::vector<std::string> expected = {
      "begin 1", "font Liberation Serif", "size 11.5", "style 3", "text Grüße → 10 € 5 20 30 4",
      "picture /media/photo.png 1 2 30 20 128",
      "hyperlink 3 https://example.org/?a=1&b=2 tip", "link 7 11 12 2",
      "field 2 Größe=B 10 8 6 req1 multi0 border1 on0 max12 align2 ff0000 0080ff pick one "
      "group |A|B|\"C\"", "end 1"};
  EXPECT_EQ(renderer.m_arrCalls, expected);
}

// Records the clip, brush, glyph and picture calls of the newer commands.
class CBrushRecorder : public CRecordingRenderer {
 public:
  long put_ClipMode(const long& v) override { return Record("clipmode", {double(v)}); }
  long put_BrushType(const long& v) override { return Record("brush", {double(v)}); }
  long put_BrushColor1(const long& v) override { return Record("colour1", {double(v)}); }
  long put_BrushColor2(const long& v) override { return Record("colour2", {double(v)}); }
  long put_BrushAlpha2(const long& v) override { return Record("alpha2", {double(v)}); }
  long put_BrushTextureMode(const long& v) override { return Record("mode", {double(v)}); }
  long put_BrushTextureAlpha(const long& v) override { return Record("texalpha", {double(v)}); }
  long put_BrushTexturePath(const std::wstring& v) override {
    m_arrCalls.push_back("texture " + NSStringExt::WideToUtf8(v));
    return 0;
  }
  long BrushRect(const int& on, const double& x, const double& y, const double& w,
                 const double& h) override {
    return Record("rect", {double(on), x, y, w, h});
  }
  // Makes two entries for one call, the text with its glyph ids and then the position. The last
  // two measures are ignored.
  long CommandDrawTextEx(const std::wstring& text, const uint32_t* gids, uint32_t count,
                         const double& x, const double& y, const double&, const double&) override {
    std::string line = "glyphs " + NSStringExt::WideToUtf8(text);
    for (uint32_t i = 0; i < count; ++i) line += " " + std::to_string(gids[i]);
    m_arrCalls.push_back(line);
    return Record("at", {x, y});
  }
  long DrawImage(IGrObject* image, const double& x, const double& y, const double& w,
                 const double& h) override {
    // The cast gives null for another kind of image; then nothing is recorded and the result is 1
    // instead of reading pixels from an unknown type.
    auto* picture = dynamic_cast<Aggplus::CImage*>(image);
    if (!picture) return 1;
    // The picture's size and its first two pixels' blue bytes (0 ink, 255 white).
    const uint8_t* data = picture->GetData();
    // Pixels take four bytes, so data[4] is the second pixel's blue byte. A picture played into
    // this recorder therefore needs at least two pixels.
    return Record("image", {double(picture->GetWidth()), double(picture->GetHeight()),
                            double(data[0]), double(data[4]), x, y, w, h});
  }
};

TEST(DrawingCommands, PlaysClipsBrushesGlyphsAndBitmaps) {
  // The bitmap is 9 columns wide, so its single row takes two bytes. The first byte, 0x80, sets
  // only the highest bit, which is the leftmost pixel: it comes out as ink (0) and its neighbour
  // as white (255). The explicit length of 2 keeps the second byte, which is zero.
  CDrawingCommandWriter file;
  file.Page(50, 50).Clip(true).ResetClip().TextureBrush("tile.png", 1, 128, 1, 2, 3, 4)
      .TextureBrush("../tile.png", 7).HatchBrush("cross", 0x0000FF, 0x00FF00, 255, 64)
      .GlyphText({36, 76}, "Hi", 5, 6).Picture1bpp(1, 2, 3, 4, 9, 1, std::string("\x80\x00", 2));
  CBrushRecorder renderer;
  ASSERT_TRUE(PlayInMedia(file, renderer));
  // An unusable texture name still sets the brush, with an empty path, whereas a picture command
  // with such a name makes no call at all. The hatch name travels through the same texture path
  // setter but is not put under the media folder. Brush colours keep the file's byte order, unlike
  // field colours: 0x0000FF stays 255.
  const std::vector<std::string> expected = {
      "begin 1", "clipmode 1", "begin 32", "end 32", "begin 64", "end 64",
      "brush 3008", "texture /media/tile.png", "mode 1", "texalpha 128", "rect 1 1 2 3 4",
      // A name climbing out of the folder names no picture; other modes than 0 and 1 tile.
      "brush 3008", "texture ", "mode 1", "texalpha 255", "rect 0 0 0 0 0",
      "brush 4009", "colour1 255", "colour2 65280", "alpha2 64", "texture cross",
      "glyphs Hi 36 76", "at 5 6", "image 9 1 0 255 1 2 3 4", "end 1"};
  EXPECT_EQ(renderer.m_arrCalls, expected);
}

// Counts that announce more than the file holds stop the replay before the command is played.
TEST(DrawingCommands, CountsBeyondTheFileStopTheReplay) {
  CDrawingCommandWriter good;
  good.Start();
  CDrawingCommandWriter::Field field;
  field.options = {"one"};
  // substr(4) strips the magic that every writer puts first, so the bare command can be appended
  // to the data of the good file.
  std::string manyOptions = CDrawingCommandWriter().FormField(field).Data().substr(4);
  // The option count sits before the last option's count and bytes (4 + 3).
  manyOptions.replace(manyOptions.size() - 11, 4, "\xff\xff\xff\x7f");
  // The text is the last operand: a four-byte count and the three bytes of "abc", seven in all.
  // The count is raised from 3 to 4, just one more than the file still holds; the explicit length
  // keeps its three zero bytes.
  std::string longText = CDrawingCommandWriter().DrawText("abc", 1, 2).Data().substr(4);
  longText.replace(longText.size() - 7, 4, std::string("\x04\x00\x00\x00", 4));
  // The name is again last, with four count bytes before the five of "Serif", which gives the 9.
  // The largest 32-bit count also catches a bounds check whose sum of position and length would
  // wrap around.
  std::string hugeText = CDrawingCommandWriter().Font("Serif", 10).Data().substr(4);
  hugeText.replace(hugeText.size() - 9, 4, "\xff\xff\xff\xff");
  std::string manyGlyphs = CDrawingCommandWriter().GlyphText({1}, "", 1, 2).Data().substr(4);
  manyGlyphs.replace(manyGlyphs.size() - 12, 4, "\x02\x00\x00\x00");
  // 16 columns take two bytes a row, so two rows need four bytes, and only three are there.
  const std::string cutBitmap =
      CDrawingCommandWriter().Picture1bpp(1, 2, 3, 4, 16, 2, "\x01\x02\x03").Data().substr(4);
  // Zero columns need no row bytes, so a check of the remaining length would let this through; the
  // width itself has to be refused.
  const std::string emptyBitmap =
      CDrawingCommandWriter().Picture1bpp(1, 2, 3, 4, 0, 2, "").Data().substr(4);
  const struct {
    const char* name;
    std::string data;
  } cases[] = {
      {"glyph count beyond the file", good.Data() + manyGlyphs},
      {"1-bit rows cut short", good.Data() + cutBitmap},
      {"1-bit picture without columns", good.Data() + emptyBitmap},
      {"option count beyond the file", good.Data() + manyOptions},
      {"text one byte longer than the file", good.Data() + longText},
      {"font name of 4 GiB", good.Data() + hugeText},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    CContentRecorder renderer;
    IMetafileToRenderter player(&renderer);
    EXPECT_FALSE(NSWebSuiteBinToPdf::ConvertBufferToRenderer(
        reinterpret_cast<const uint8_t*>(test.data.data()), test.data.size(), &player));
    // The list must hold nothing but the leading Start. A Font command normally makes three calls,
    // so this also shows that no part of a damaged command is played before all its operands have
    // been read.
    EXPECT_EQ(renderer.m_arrCalls, std::vector<std::string>{"start"});
  }
}

// Keeps every field record the player hands over.
class CFieldRecorder : public CRecordingRenderer {
 public:
  // Copies the record, so it can be examined after the replay. Nothing is added to m_arrCalls, so
  // fields have to be checked through m_arrFields and the call list shows only the commands around
  // them.
  long AddFormField(const CFormFieldInfo& f) override {
    m_arrFields.push_back(f);
    return 0;
  }
  std::vector<CFormFieldInfo> m_arrFields;
};

// The kinds' own settings follow the options when the flags say so: check marks and their
// fonts, picture fitting (values brought into range) and the signer; pictures are looked up
// as the picture command looks them up. Without the flag (files written before the settings
// existed) the record keeps its defaults, and the bytes after the options are the next command.
TEST(DrawingCommands, FieldKindSettingsFollowTheOptions) {
  using namespace NSWebSuiteBinToPdf;
  CDrawingCommandWriter::Field check;
  check.kind = 3;
  check.flags = DrawFieldKindSettings | DrawFieldOn;
  check.onSymbol = 0x2605, check.offSymbol = 0xD800;  // a surrogate is no character
  check.onFont = "DejaVu Sans", check.offFont = "Zapf";
  CDrawingCommandWriter::Field picture;
  picture.kind = 4;
  picture.flags = DrawFieldKindSettings | DrawFieldKeepBorder;
  // All three values are out of range and come out as 2, 1000 and 0. 0xFFFFFFFF must be taken as
  // -1 and raised to 0; treated as unsigned it would end at the upper limit, 1000.
  picture.scaleMode = 6, picture.positionX = 1200, picture.positionY = 0xFFFFFFFF;
  picture.picture = "photo.png";
  CDrawingCommandWriter::Field signature;
  signature.kind = 5;
  signature.flags = DrawFieldKindSettings | DrawFieldSigningTime;
  signature.signer = "Zoë", signature.reason = "approved", signature.contact = "z@example.org";
  signature.picture = "../outside.png";
  // Has no settings flag, so its picture name must not reach the record. It is placed last so that
  // the Start after it directly follows its options.
  CDrawingCommandWriter::Field old;
  old.kind = 4;
  old.picture = "not written";
  CDrawingCommandWriter file;
  file.Page(100, 50).FormField(check).FormField(picture).FormField(signature).FormField(old)
      .Start();
  CFieldRecorder renderer;
  ASSERT_TRUE(PlayInMedia(file, renderer));
  // Stops the test if a field is missing, because the lookups by index below would otherwise run
  // past the end of the vector.
  ASSERT_EQ(renderer.m_arrFields.size(), 4u);
  EXPECT_EQ(renderer.m_arrCalls.back(), "end 1");
  // Start directly before the page end proves that the player stayed in step: had it read settings
  // for the old field, it would have taken the bytes of this command as their values.
  EXPECT_EQ(renderer.m_arrCalls[renderer.m_arrCalls.size() - 2], "start");

  const CFormFieldInfo& box = renderer.m_arrFields[0];
  EXPECT_TRUE(box.on);
  EXPECT_EQ(box.onSymbol, 0x2605u);
  // A lone surrogate is replaced by U+FFFD, the Unicode replacement character, and the field is
  // still delivered.
  EXPECT_EQ(box.offSymbol, 0xFFFDu);
  EXPECT_EQ(box.onFont, L"DejaVu Sans");
  EXPECT_EQ(box.offFont, L"Zapf");

  const CFormFieldInfo& button = renderer.m_arrFields[1];
  EXPECT_EQ(button.scaleMode, 2);
  EXPECT_EQ(button.positionX, 1000);
  EXPECT_EQ(button.positionY, 0);
  EXPECT_FALSE(button.proportional);
  EXPECT_TRUE(button.keepBorder);
  EXPECT_EQ(button.picturePath, L"/media/photo.png");

  const CFormFieldInfo& signed_ = renderer.m_arrFields[2];
  EXPECT_EQ(signed_.signatureName, L"Zo\u00eb");
  EXPECT_EQ(signed_.signatureReason, L"approved");
  EXPECT_EQ(signed_.signatureContact, L"z@example.org");
  EXPECT_TRUE(signed_.signatureDate);
  EXPECT_EQ(signed_.picturePath, L"");  // climbs out of the media folder

  // Compares with a freshly built record instead of fixed numbers, so the test still holds if the
  // defaults change.
  const CFormFieldInfo defaults;
  const CFormFieldInfo& plain = renderer.m_arrFields[3];
  EXPECT_EQ(plain.picturePath, L"");
  EXPECT_EQ(plain.proportional, defaults.proportional);
  EXPECT_EQ(plain.positionX, defaults.positionX);
  EXPECT_EQ(plain.scaleMode, defaults.scaleMode);
}

// Settings cut off by the end of the file stop the replay before the field is played.
TEST(DrawingCommands, CutFieldSettingsStopTheReplay) {
  using namespace NSWebSuiteBinToPdf;
  CDrawingCommandWriter::Field signature;
  signature.kind = 5;
  signature.flags = DrawFieldKindSettings;
  signature.signer = "name", signature.picture = "p.png";
  // The data ends with the picture name, a four-byte count and the five bytes of "p.png". Cutting
  // 9 bytes therefore removes the name together with its count, and replacing 4 bytes at the same
  // place changes only the count.
  const std::string whole = CDrawingCommandWriter().Start().FormField(signature).Data();
  CDrawingCommandWriter::Field check;
  check.kind = 3;
  check.flags = DrawFieldKindSettings;
  const std::string checkWhole = CDrawingCommandWriter().Start().FormField(check).Data();
  std::string longName = whole;
  // The picture name's count: beyond the file.
  longName.replace(longName.size() - 9, 4, "\xff\xff\xff\x7f");
  const struct {
    const char* name;
    std::string data;
  } cases[] = {
      {"signature without its picture name", whole.substr(0, whole.size() - 9)},
      {"picture name longer than the file", longName},
      {"check box without its off symbol", checkWhole.substr(0, checkWhole.size() - 12)},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    CFieldRecorder renderer;
    IMetafileToRenderter player(&renderer);
    EXPECT_FALSE(NSWebSuiteBinToPdf::ConvertBufferToRenderer(
        reinterpret_cast<const uint8_t*>(test.data.data()), test.data.size(), &player));
    // Checked apart from the call list, because this recorder notes fields only in m_arrFields. A
    // field whose settings are incomplete must not arrive with just some of them filled in.
    EXPECT_TRUE(renderer.m_arrFields.empty());
    EXPECT_EQ(renderer.m_arrCalls, std::vector<std::string>{"start"});
  }
}

TEST(DrawingCommands, PicturePathsStayInsideTheMediaFolder) {
  CRecordingRenderer renderer;
  IMetafileToRenderter player(&renderer);
  player.SetMediaDirectory(L"/media");
  EXPECT_EQ(player.GetImagePath(L"image1.png"), L"/media/image1.png");
  EXPECT_EQ(player.GetImagePath(L"/abs/pic.png"), L"/abs/pic.png");
  EXPECT_EQ(player.GetImagePath(L"../secret.png"), L"");
  // Backslashes count as separators too. "a" goes one level down, the first ".." returns to the
  // media folder and the second leaves it, so the result is empty. An empty path is the sign of
  // refusal that the picture and texture commands rely on.
  EXPECT_EQ(player.GetImagePath(L"a\\..\\..\\b.png"), L"");
}

}  // namespace
