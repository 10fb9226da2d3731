// Locale-aware comparison of code-page texts through Qt's collation (ICU).
#include "platform/collate.h"

#include <QString>

#include "platform/base.h"

namespace plat {

int compareText(std::string_view a, std::string_view b) {
  const std::string ua = toUtf8(a), ub = toUtf8(b);
  const QString qa = QString::fromUtf8(ua.data(), qsizetype(ua.size()));
  const QString qb = QString::fromUtf8(ub.data(), qsizetype(ub.size()));
  int order = QString::localeAwareCompare(qa, qb);
  if (order == 0) order = QString::compare(qa, qb);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

}  // namespace plat
