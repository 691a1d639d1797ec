// The shared library is scribo_internal linked whole; this file only gives the target a
// source of its own. The exported classes are declared in include/scribo.
namespace Scribo {}
