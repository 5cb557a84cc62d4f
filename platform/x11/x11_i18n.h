// The Linux program's texts in the user's language (gettext, domain
// "nelisav"): English as written in the code, Japanese from po/ja.po.
#pragma once

// Marks a text for the catalogue where it is defined; Tr() translates it where it is used.
#define N_(english) english

namespace plat::x11 {

// Takes the user's locale for messages and character type and finds the
// compiled catalogues: beside the program in the build tree, or under the
// installed prefix's share/locale (found from the program's own path).
void StartTranslations();

// The text in the user's language; the English text itself when there is no translation.
const char* Tr(const char* english);

}  // namespace plat::x11
