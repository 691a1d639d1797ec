// The script layer of window.KelWorkbench: script functions that keep a page's
// callback where the browser's answer will look for it, or take friendlier
// arguments, and then call the native methods (mostly those named with a leading
// "_"). Also the CryptoMode accessor and the isSupportBinaryFontsSprite flag.
//
// InitJSContext runs it once in every script context of a frame (the
// NativeV8Handler's editor rows), so running it again redefines the same members.
// The text is ES5 and looks natives up on the object at call time, so that a
// native missing from this build fails only the call that needs it.
#pragma once

#include <string>

// The script text, with the custom scheme's addresses; any thread. localFiles: the
// frame may read local files, so the page gets loadLocalFile.
std::string WorkbenchScript(bool localFiles);
