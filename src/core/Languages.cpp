/*
 * Keeps the language table, and LanguageAt sends any index outside its rows (negative or past the
 * end) to row 0, English.
 */
#include "core/Languages.h"

#include <iterator>

namespace {

const Language kLanguages[] = {
    {"en", "ui_en.ini", "about_en.html", "English"},
    {"es", "ui_es.ini", "about_es.html", "Espa\xc3\xb1ol"},
    {"fr", "ui_fr.ini", "about_fr.html", "Fran\xc3\xa7" "ais"},
};

}  // namespace

std::span<const Language> Languages() {
    return kLanguages;
}

bool IsLanguageIndex(int index) {
    return index >= 0 && index < static_cast<int>(std::size(kLanguages));
}

const Language& LanguageAt(int index) {
    return kLanguages[IsLanguageIndex(index) ? index : 0];
}
