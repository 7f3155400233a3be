#pragma once
// Where the checkout and the preset's build folder are, for tests that read the
// data the build makes or the text data in the checkout. The two paths are
// compiled into CheckoutPaths.cpp alone: every other test source compiles to
// the same command line in any clone, so a fresh clone's build finds them in
// the compiler cache.

#include <string>

// The checkout's top folder (holds data/, tests/, src/).
const std::string& SourceDir();
// The preset's build folder (build/<preset>: the program, gamedata/, tools/).
const std::string& BinaryDir();
