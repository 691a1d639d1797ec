// Keys that reach the native window, as the Qt key presses a program hands to its own widget.
// Each program lists the Windows virtual keys it understands with their Qt keys. GUI thread.
#pragma once

#include <QKeyEvent>

#include <initializer_list>

namespace NSKelNativeKeys {

struct KeyPair {
  int virtualKey;
  int qtKey;
};

// The Qt key `table` gives `virtualKey`; 0 (Qt's no-key value) for one it does not list.
int QtKey(int virtualKey, std::initializer_list<KeyPair> table);

// A press of `qtKey` with the held modifiers, empty text, not auto-repeated, count 1.
QKeyEvent KeyPress(int qtKey, bool alt, bool ctrl, bool shift);

}  // namespace NSKelNativeKeys
