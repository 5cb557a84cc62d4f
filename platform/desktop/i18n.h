// The Linux program's texts in the user's language (gettext, domain
// "nelisav"): English as written in the code, Japanese from po/ja.po.
#pragma once

#include "platform/portable/texts.h"

namespace plat::desktop {

// Takes the user's locale for messages and character type and finds the
// compiled catalogues: beside the program in the build tree, or under the
// installed prefix's share/locale (found from the program's own path).
void StartTranslations();

using portable::Tr;

}  // namespace plat::desktop
