// The values of the reader configuration file that the reader itself does not
// consult (PostScript output, text output, viewer and rasteriser settings, key
// bindings). They are parsed, checked and kept so the file keeps one meaning.
// Plain data owned by GlobalSettings.
#ifndef LECTIO_CORE_CONFIGVALUES_H
#define LECTIO_CORE_CONFIGVALUES_H

#include <map>
#include <string>
#include <vector>

struct PSResidentFont16 {
  std::string fontName;  // the font, or the collection for psResidentFontCC
  int wMode;             // 0 for "H", 1 for "V"
  std::string psFontName;
  std::string encoding;
};

struct KeyBinding {
  int code;       // the key's character or key number
  int modifiers;  // 1 shift, 2 ctrl, 4 alt
  int context;    // bits of the contexts, 0 for "any"
  std::vector<std::string> commands;
};

struct PopupMenuCommand {
  std::string label;
  std::vector<std::string> commands;
};

struct ConfigValues {
  std::map<std::string, std::string> unicodeMaps;  // encoding name to file
  std::map<unsigned, std::vector<unsigned>> unicodeRemapping;
  int psPaperWidth = 612;
  int psPaperHeight = 792;
  int psImageableArea[4] = {0, 0, 612, 792};
  int psCrop = 1;
  int psUseCropBoxAsPage = 0;
  int psExpandSmaller = 0;
  int psShrinkLarger = 1;
  int psCenter = 1;
  int psDuplex = 0;
  int psLevel = 2;
  std::map<std::string, std::string> psResidentFonts;
  std::vector<PSResidentFont16> psResidentFonts16;
  std::vector<PSResidentFont16> psResidentFontsCC;
  int psEmbedType1 = 1;
  int psEmbedTrueType = 1;
  int psEmbedCIDPostScript = 1;
  int psEmbedCIDTrueType = 1;
  int psFontPassthrough = 0;
  int psPreload = 0;
  int psOPI = 0;
  int psASCIIHex = 0;
  int psLZW = 1;
  int psUncompressPreloadedImages = 0;
  double psMinLineWidth = 0;
  double psRasterResolution = 300;
  int psRasterMono = 0;
  int psRasterSliceSize = 20000000;
  int psAlwaysRasterize = 0;
  int psNeverRasterize = 0;
  std::string textEncoding = "Latin1";
  int textEOL = 1;
  int textPageBreaks = 1;
  int textKeepTinyChars = 1;
  std::string initialZoom = "125";
  int defaultFitZoom = 0;
  std::string initialDisplayMode = "continuous";
  int initialToolbarState = 1;
  int initialSidebarState = 1;
  int initialSidebarWidth = 0;
  std::string initialSelectMode = "linear";
  int maxTileWidth = 1500;
  int maxTileHeight = 1500;
  int tileCacheSize = 10;
  int workerThreads = 1;
  int enableFreeType = 1;
  int disableFreeTypeHinting = 0;
  int antialias = 1;
  int vectorAntialias = 1;
  int antialiasPrinting = 0;
  int strokeAdjust = 1;
  int screenType = 0;
  int screenSize = -1;
  int screenDotRadius = -1;
  double screenGamma = 1.0;
  double screenBlackThreshold = 0.0;
  double screenWhiteThreshold = 1.0;
  double minLineWidth = 0.0;
  int enablePathSimplification = 0;
  int overprintPreview = 0;
  std::string paperColor = "#ffffff";
  std::string matteColor = "#808080";
  std::string fullScreenMatteColor = "#000000";
  std::string selectionColor = "#8080ff";
  int reverseVideoInvertImages = 0;
  std::string launchCommand;
  std::string movieCommand;
  std::string defaultPrinter;
  int mapExtTrueTypeFontsViaUnicode = 1;
  std::vector<KeyBinding> keyBindings;
  std::vector<PopupMenuCommand> popupMenuCommands;
  std::string tabStateFile;  // ".lectio.tab-state" in the home folder
  std::string debugLogFile;
};

#endif  // LECTIO_CORE_CONFIGVALUES_H
