// The program's own modules (the GTK dialog's, the D-Bus side's): each is
// loaded only by the mode that uses it, so the others map none of its
// libraries. A module is found beside the program (the build tree), else
// under its install prefix's lib/nelisav (found from the program's own path,
// as the catalogues are).
#pragma once

namespace plat::desktop {

// The entry named entryName of this install's module file, loaded and kept
// (GTK cannot be unloaded). Without it the run cannot do what it was asked:
// one line naming the module (what: "cannot load the dialog module") and why
// (dlerror's text, else lacking: "it has no dialog"), then the resource status.
void* ModuleEntry(const char* file, const char* entryName, const char* what, const char* lacking);

}  // namespace plat::desktop
