// The user's country as a dialling code, read from the locale's territory.

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sys.h"

namespace plat {

namespace sys_country_detail {

// Finds a dialling code by taking the locale name from the environment, cutting out its two-letter
// territory and searching a fixed table for it. Whatever cannot be resolved answers 1, so callers
// cannot tell an unknown territory from the United States.
struct Territory {
  const char code[3];
  int dialling;
};

// ISO 3166 territories and their international dialling codes. Territories
// sharing the North American plan all answer 1.
constexpr Territory kTerritories[] = {
    {"US", 1},   {"CA", 1},   {"PR", 1},   {"RU", 7},   {"KZ", 7},   {"EG", 20},  {"ZA", 27},
    {"GR", 30},  {"NL", 31},  {"BE", 32},  {"FR", 33},  {"ES", 34},  {"HU", 36},  {"IT", 39},
    {"RO", 40},  {"CH", 41},  {"AT", 43},  {"GB", 44},  {"DK", 45},  {"SE", 46},  {"NO", 47},
    {"PL", 48},  {"DE", 49},  {"PE", 51},  {"MX", 52},  {"CU", 53},  {"AR", 54},  {"BR", 55},
    {"CL", 56},  {"CO", 57},  {"VE", 58},  {"MY", 60},  {"AU", 61},  {"ID", 62},  {"PH", 63},
    {"NZ", 64},  {"SG", 65},  {"TH", 66},  {"JP", 81},  {"KR", 82},  {"VN", 84},  {"CN", 86},
    {"TR", 90},  {"IN", 91},  {"PK", 92},  {"IR", 98},  {"MA", 212}, {"DZ", 213}, {"TN", 216},
    {"NG", 234}, {"KE", 254}, {"PT", 351}, {"LU", 352}, {"IE", 353}, {"IS", 354}, {"MT", 356},
    {"CY", 357}, {"FI", 358}, {"BG", 359}, {"LT", 370}, {"LV", 371}, {"EE", 372}, {"UA", 380},
    {"RS", 381}, {"HR", 385}, {"SI", 386}, {"CZ", 420}, {"SK", 421}, {"GT", 502}, {"CR", 506},
    {"PA", 507}, {"BO", 591}, {"EC", 593}, {"PY", 595}, {"UY", 598}, {"HK", 852}, {"TW", 886},
    {"AE", 971}, {"IL", 972}, {"SA", 966},
};

}  // namespace sys_country_detail

int countryCodeOf(std::string_view localeName) {
  // language[_TERRITORY][.codeset][@modifier]
  const size_t underscore = localeName.find('_');
  // Two characters must follow the underscore: "de_DE" has length 5 and passes, while "de_D" has 4
  // and answers 1.
  if (underscore == std::string_view::npos || localeName.size() < underscore + 3)
    return 1;
  // Only two letters are taken, so "pt_BR.UTF-8" gives "BR" and 55. The comparison is
  // case-sensitive: "pt_br" answers 1.
  const std::string_view territory = localeName.substr(underscore + 1, 2);
  for (const auto& t : sys_country_detail::kTerritories)
    if (territory == std::string_view(t.code, 2))
      return t.dialling;
  return 1;
}

int countryCode() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // The first variable that is not empty decides, even without a territory: LC_ALL=C with
    // LANG=de_DE answers 1, not 49.
    if (value && *value)
      return countryCodeOf(value);
  }
  return 1;
}

}  // namespace plat
