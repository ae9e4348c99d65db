#include "library/LibraryNames.h"

namespace LibraryNames {

bool isReserved(const QString& name) {
    const QString n = stored(name);
    return n.compare(QLatin1String("Monthly"), Qt::CaseInsensitive) == 0 ||
           n.compare(QLatin1String("Total Collection"), Qt::CaseInsensitive) == 0;
}

} // namespace LibraryNames
