#pragma once
// The program's user-visible texts and other resources of the language
// resource library: every command name, message and standard name is an
// item of a numbered string list held there. The library is the resource
// module of the chosen language (resources/lang/<language>), opened on first
// use unless the application installed one.

#include <cstdint>
#include <memory>
#include <string>

namespace plat {
class Module;
struct ResId;
}  // namespace plat

namespace iw {

// Longest text of a list item (the 260-character buffers of the callers).
inline constexpr size_t kListStringMax = 259;

// The language library: the one installed, else the English module opened
// now; null when it cannot be opened.
const plat::Module* GetLanguageModule();
// Installs the library (null: the next use opens the default again).
void SetLanguageModule(std::unique_ptr<plat::Module> module);

// The data of a resource of the language library; null when the library or
// the resource is missing.
const std::string* FindLanguageResource(const plat::ResId& type, const plat::ResId& id);

// Item n (1-based) of a string list of the language library, at most 259
// characters; empty when the item does not exist. Raises -108 when the list
// does not exist.
std::string LoadLanguageListString(int32_t list, int32_t item);
// Makes the language library the source of the application's string lists
// (LoadListString, AppResources.h).
void InstallLanguageStrings();

}  // namespace iw
