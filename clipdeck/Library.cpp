// The shared library is clipdeck_player linked whole; this file only gives the target a
// source of its own. QKelVideoView and NSBaseVideoLibrary are exported from there.
namespace NSBaseVideoLibrary {}
