#pragma once
// The resources of a plug-in library. A plug-in names its library by any
// address inside it (a function or static of its own); the host finds the
// library file and reads the ".iwr" files of the "resources" folder beside
// it, once, on first use. A library without that folder has no resources:
// every load answers as for a missing resource.

namespace plat {
class Module;
}

namespace iw {

// The module of the library that holds the address; the language module
// for a null address or an address inside the program itself; null when
// the library has no resources folder or its files do not parse.
const plat::Module* PluginModuleOf(const void* address);
// Forgets the modules read so far (a restart of the host may bring new
// resources with a changed library).
void ForgetPluginModules();

}  // namespace iw
