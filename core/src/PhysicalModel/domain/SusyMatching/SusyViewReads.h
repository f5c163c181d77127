#pragma once

#include "Core/domain/ParamSrc.h"

#include <initializer_list>
#include <string_view>

// Short reads of the SUSY matching inputs. A real read goes through
// scalar_t::operator double, so a dropped imaginary part is warned about.
namespace susy_reads {

// The identifier of an entry, made once per thread and kept: building one
// costs a block name with its alias set, more than the read itself, and the
// bodies read several hundred entries per call.
const ParamId& entry_id(ParameterType type, std::string_view block, std::initializer_list<long> id);
const ParamId& entry_id(ParameterType type, std::string_view block, const LhaID& id);

inline scalar_t val(const ParamSrc& src, ParameterType type, std::string_view block, std::initializer_list<long> id) {
    return src.get_val(entry_id(type, block, id));
}
inline double real_val(const ParamSrc& src, ParameterType type, std::string_view block,
                       std::initializer_list<long> id) {
    return double(val(src, type, block, id));
}

inline double m_w(const ParamSrc& src) { return real_val(src, ParameterType::SM, "MASS", {24}); }
inline double mu_w(const ParamSrc& src) { return real_val(src, ParameterType::WILSON, "EW_SCALE", {1}); }
inline scalar_t si_bsm(const ParamSrc& src, std::initializer_list<long> id) {
    return val(src, ParameterType::WILSON, "WPARAM_SI_BSM", id);
}
inline scalar_t match_bsm(const ParamSrc& src, std::initializer_list<long> id) {
    return val(src, ParameterType::WILSON, "WPARAM_MATCH_BSM", id);
}
inline scalar_t match_sm(const ParamSrc& src, std::initializer_list<long> id) {
    return val(src, ParameterType::WILSON, "WPARAM_MATCH_SM", id);
}
inline scalar_t matrix_bsm(const ParamSrc& src, std::initializer_list<long> id) {
    return val(src, ParameterType::WILSON, "MATRIX_BSM", id);
}
inline scalar_t epsilon(const ParamSrc& src, std::initializer_list<long> id) {
    return val(src, ParameterType::WILSON, "EPSILON_SUSY", id);
}
inline double chargino_mass(const ParamSrc& src, int a) { return double(si_bsm(src, {13, a})); }
inline scalar_t up_squark_mass(const ParamSrc& src, int b) { return si_bsm(src, {14, b}); }

// M_W, g (SM GAUGE 2), m_s (complex, as read), tan(beta) from MINPAR 3 and
// M_H+, which the primed scalar and semileptonic bodies read first, in this
// order; found in the view once per view and thread.
struct PrimedHiggsInputs {
    double mw, g, tb, mh;
    scalar_t ms;
    static PrimedHiggsInputs read(const ParamSrc& src);
};

}  // namespace susy_reads
