// The Linux program's texts in the user's language (gettext, domain
// "nelisav"): English as written in the code, Japanese from po/ja.po.
#pragma once

#include <string>

#include "platform/portable/texts.h"

namespace plat::desktop {

// Takes the user's locale for messages and character type and finds the
// compiled catalogues: beside the program in the build tree, or under the
// installed prefix's share/locale (found from the program's own path).
void StartTranslations();
// The folder of the running program, where the build tree keeps what it finds
// beside it (the catalogues, the dialog module); empty when unknown.
std::string ProgramFolder();

using portable::Tr;

}  // namespace plat::desktop
