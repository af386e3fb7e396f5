#pragma once

#include <QString>

// Fills a counted message: "{count}" becomes the count and every "{s}" becomes "s" when the
// count exceeds 1, so "{count} élément{s} copié{s}" reads "1 élément copié" or "4 éléments copiés".
QString counted_text(const QString &pattern, int count);
