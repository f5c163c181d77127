#include "Common/ScopedCLocale.h"

namespace {

// Created once and never freed: every thread may use it at any time.
locale_t c_numeric_locale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

}  // namespace

ScopedCLocale::ScopedCLocale() {
    if (const locale_t c = c_numeric_locale(); c != static_cast<locale_t>(nullptr)) {
        previous_ = uselocale(c);
    }
}

ScopedCLocale::~ScopedCLocale() {
    if (previous_ != static_cast<locale_t>(nullptr)) {
        uselocale(previous_);
    }
}
