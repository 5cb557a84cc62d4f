// Texts the Linux programs show, in the user's language: gettext's domain
// "nelisav", English as written in the code. A program that binds no
// catalogue (the tools, the tests) gets the English text.
#pragma once

#include <libintl.h>

// Marks a text for the catalogue where it is defined; Tr() translates it where it is shown.
#define N_(english) english

namespace plat::portable {

constexpr const char* TextDomain = "nelisav";

inline const char* Tr(const char* english) { return dgettext(TextDomain, english); }

}  // namespace plat::portable
