// The shared library is scribo_core linked whole; this file only gives the target a source
// of its own. The exported renderer class lives with the rest of the internals.
namespace Scribo {}
