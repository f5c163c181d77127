/*
 * Writes a two-Higgs-doublet model as a text spectrum in SLHA layout. SlhaSpectrumWriter::write
 * opens a temporary file beside the destination, has the header and parameter blocks, then the
 * decays, then on request the MGUSER couplings printed into it, and renames it into place last.
 * The number formatting relies on the C locale that write holds for its whole run. The MGUSER part
 * is driven by two tables whose row order fixes the line numbers, so a row that is moved or
 * inserted renumbers each line after it.
 */
#include "ExternalIntegration/THDM/SlhaMassWriter.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <stdio.h>
#include <initializer_list>
#include <string_view>

#include "Common/ScopedCLocale.h"
#include "Common/TemporaryFile.h"
#include "ExternalIntegration/THDM/DecayTable.h"
#include "ExternalIntegration/THDM/THDM.h"

namespace tolvarin::thdm {

namespace {

using complex = std::complex<double>;

// About 50.27. The unitarity flag in block THDM is 1 while the largest scattering eigenvalue of
// the model stays at or below this in magnitude.
constexpr double kUnitarityBound = 16.0 * M_PI;
// About 12.57, held against the largest quartic Higgs coupling in magnitude.
constexpr double kPerturbativityBound = 4.0 * M_PI;
// Who wrote the file; centred in the header frame.
const std::string kProducer = "Produced by 2HDMC: built into pytolvarin";

// The cast to unsigned char is needed because toupper has undefined behaviour for a negative char
// value.
std::string label_upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Each framed line is 66 characters wide: a hash, 64 characters, a hash. The producer text has 40
// characters, so pad is 24 and 12 blanks go on either side; an odd pad puts the extra blank on the
// right. A text longer than 64 characters would make pad negative and push the closing hash out of
// line.
void write_header(FILE* f) {
    const std::string rule(66, '#');
    const int pad = 64 - static_cast<int>(kProducer.size());
    std::fprintf(f, "%s\n#%64s#\n", rule.c_str(), "");
    std::fprintf(f, "#                 Two-Higgs Doublet Model Output                 #\n");
    std::fprintf(f, "#%*s%s%*s#\n", pad / 2, "", kProducer.c_str(), pad - pad / 2, "");
    std::fprintf(f, "#%64s#\n%s\n", "", rule.c_str());
}

// ---------------------------------------------------------------- MGUSER

enum class FermionVertex { HLL, HUU, HDD, HDU, HLN };

// Four lines (scalar and pseudoscalar part, real and imaginary) per call.
struct FermionCouplings {
    FermionVertex vertex;
    // Number of names in use. A group with fewer than nine calls leaves the remaining pointers
    // null, so loops must stop at this count and not at the array size.
    int calls;
    const char* names[9];
};

const FermionCouplings kFermionCouplings[] = {
    {FermionVertex::HLL, 9, {"h1ee", "h2ee", "h3ee", "h1mumu", "h2mumu", "h3mumu", "h1tata", "h2tata", "h3tata"}},
    {FermionVertex::HUU, 9, {"h1uu", "h2uu", "h3uu", "h1cc", "h2cc", "h3cc", "h1tt", "h2tt", "h3tt"}},
    {FermionVertex::HDD, 9, {"h1dd", "h2dd", "h3dd", "h1ss", "h2ss", "h3ss", "h1bb", "h2bb", "h3bb"}},
    {FermionVertex::HDU, 9, {"hcud", "hcus", "hcub", "hccd", "hccs", "hccb", "hctd", "hcts", "hctb"}},
    {FermionVertex::HLN, 3, {"hcvee", "hcvmmu", "hcvtta"}},
};

enum class BosonVertex { VVH, VHH, HHH, VVHH };

// Two lines (real and imaginary part) per call; particles as the coupling
// getters number them (Higgs 1..3 neutral, 4 charged; 1 photon, 2 Z, 3 W).
struct BosonCoupling {
    BosonVertex vertex;
    // For VVH and VHH the vector bosons come first and the Higgs bosons after them. p4 is 0 for
    // the three-particle vertices and is not passed on for them.
    int p1, p2, p3, p4;
    const char* code;
    const char* name;
};

const BosonCoupling kBosonCouplings[] = {
    {BosonVertex::VVH, 3, 3, 1, 0, "WWH1", "wwh1"},
    {BosonVertex::VVH, 3, 3, 2, 0, "WWH2", "wwh2"},
    {BosonVertex::VVH, 2, 2, 1, 0, "ZZH1", "zzh1"},
    {BosonVertex::VVH, 2, 2, 2, 0, "ZZH2", "zzh2"},
    {BosonVertex::VHH, 1, 4, 4, 0, "AHCHC", "ahchc"},
    {BosonVertex::VHH, 2, 1, 2, 0, "ZH1H2", "zh1h2"},
    {BosonVertex::VHH, 2, 1, 3, 0, "ZH1H3", "zh1h3"},
    {BosonVertex::VHH, 2, 2, 3, 0, "ZH2H3", "zh2h3"},
    {BosonVertex::VHH, 2, 4, 4, 0, "ZHCHC", "zhchc"},
    {BosonVertex::VHH, 3, 1, 4, 0, "WPHCH1", "wph1hc"},
    {BosonVertex::VHH, 3, 2, 4, 0, "WPHCH2", "wph2hc"},
    {BosonVertex::VHH, 3, 3, 4, 0, "WPHCH3", "wph3hc"},
    {BosonVertex::HHH, 1, 1, 1, 0, "H1H1H1", "h1h1h1"},
    {BosonVertex::HHH, 1, 1, 2, 0, "H1H1H2", "h1h1h2"},
    {BosonVertex::HHH, 1, 2, 2, 0, "H1H2H2", "h1h2h2"},
    {BosonVertex::HHH, 1, 3, 3, 0, "H1H3H3", "h1h3h3"},
    {BosonVertex::HHH, 2, 2, 2, 0, "H2H2H2", "h2h2h2"},
    {BosonVertex::HHH, 2, 3, 3, 0, "H2H3H3", "h2h3h3"},
    {BosonVertex::HHH, 1, 4, 4, 0, "H1HCHC", "h1hchc"},
    {BosonVertex::HHH, 2, 4, 4, 0, "H2HCHC", "h2hchc"},
    {BosonVertex::VVHH, 1, 1, 4, 4, "AAHCHC", "aahchc"},
    {BosonVertex::VVHH, 1, 2, 4, 4, "AZHCHC", "azhchc"},
    {BosonVertex::VVHH, 1, 3, 1, 4, "AWPHCH1", "awphch1"},
    {BosonVertex::VVHH, 1, 3, 2, 4, "AWPHCH2", "awphch2"},
    {BosonVertex::VVHH, 1, 3, 3, 4, "AWPHCH3", "awphch3"},
    {BosonVertex::VVHH, 2, 2, 1, 1, "ZZH1H1", "azzh1h1"},
    {BosonVertex::VVHH, 2, 2, 2, 2, "ZZH2H2", "azzh2h2"},
    {BosonVertex::VVHH, 2, 2, 3, 3, "ZZH3H3", "azzh3h3"},
    {BosonVertex::VVHH, 2, 2, 4, 4, "ZZHCHC", "azzhchc"},
    {BosonVertex::VVHH, 2, 3, 1, 4, "ZWPHCH1", "azwphch1"},
    {BosonVertex::VVHH, 2, 3, 2, 4, "ZWPHCH2", "azwphch2"},
    {BosonVertex::VVHH, 2, 3, 3, 4, "ZWPHCH3", "azwphch3"},
    {BosonVertex::VVHH, 3, 3, 1, 1, "WWH1H1", "awwh1h1"},
    {BosonVertex::VVHH, 3, 3, 2, 2, "WWH2H2", "awwh2h2"},
    {BosonVertex::VVHH, 3, 3, 3, 3, "WWH3H3", "awwh3h3"},
    {BosonVertex::VVHH, 3, 3, 4, 4, "WWHCHC", "awwhchc"},
};

// One label or description of an MGUSER line, from its pieces.
std::string join(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (const std::string_view part : parts) text.append(part);
    return text;
}

void mguser_line(FILE* f, int& n, double value, const std::string& label, const std::string& description) {
    // Counted up before printing, so a caller that starts at 0 gets 1 as its first line number.
    ++n;
    // The boson-pair couplings (from line 197 on) carry a second blank after the comma.
    std::fprintf(f, "%10d     % 16.8e   # %-12s,%s%s\n", n, value, label.c_str(), n <= 196 ? " " : "  ",
                 description.c_str());
}

// Call number `call` (0-based) of a fermion group, in the order of the lines.
void fermion_coupling(const THDM& model, FermionVertex vertex, int call, complex& cs, complex& cp) {
    // The inner index runs fastest. Call 4 of HLL gives outer 2 and inner 2, the second Higgs with
    // the second generation, which is h2mumu. For HDU the inner index is the down-type quark and
    // the outer the up-type one, so call 5 gives d = 3 and u = 2, which is hccb.
    const int outer = call / 3 + 1;
    const int inner = call % 3 + 1;
    switch (vertex) {
        case FermionVertex::HLL: model.get_coupling_hll(inner, outer, outer, cs, cp); break;
        case FermionVertex::HUU: model.get_coupling_huu(inner, outer, outer, cs, cp); break;
        case FermionVertex::HDD: model.get_coupling_hdd(inner, outer, outer, cs, cp); break;
        case FermionVertex::HDU: model.get_coupling_hdu(4, inner, outer, cs, cp); break;
        // The lepton and neutrino generations are equal here, so this group has three calls and
        // takes the call number directly instead of splitting it.
        case FermionVertex::HLN: model.get_coupling_hln(4, call + 1, call + 1, cs, cp); break;
    }
}

void write_mguser(FILE* f, const THDM& model) {
    std::fprintf(f, "BLOCK MGUSER\n");
    // A getter that leaves an output alone shows what the previous call left.
    complex cs = 0.0;
    complex cp = 0.0;
    // Runs on through both tables, so the boson lines continue the numbering of the fermion lines.
    int n = 0;
    for (const FermionCouplings& group : kFermionCouplings) {
        for (int call = 0; call < group.calls; ++call) {
            fermion_coupling(model, group.vertex, call, cs, cp);
            const std::string_view name = group.names[call];
            const std::string code = label_upper(std::string(name));
            mguser_line(f, n, cs.real(), join({"REPLG", code}), join({"Real part of scalar part of ", name, " coupling"}));
            mguser_line(f, n, cs.imag(), join({"IMPLG", code}),
                        join({"Imaginary part of scalar part of ", name, " coupling"}));
            mguser_line(f, n, cp.real(), join({"REPRG", code}),
                        join({"Real part of pseudo scalar part of ", name, " coupling"}));
            mguser_line(f, n, cp.imag(), join({"IMPRG", code}),
                        join({"Imaginary part of pseudo scalar part of ", name, " coupling"}));
        }
    }
    for (const BosonCoupling& c : kBosonCouplings) {
        switch (c.vertex) {
            case BosonVertex::VVH: model.get_coupling_vvh(c.p1, c.p2, c.p3, cs); break;
            case BosonVertex::VHH: model.get_coupling_vhh(c.p1, c.p2, c.p3, cs); break;
            case BosonVertex::HHH: model.get_coupling_hhh(c.p1, c.p2, c.p3, cs); break;
            case BosonVertex::VVHH: model.get_coupling_vvhh(c.p1, c.p2, c.p3, c.p4, cs); break;
        }
        mguser_line(f, n, cs.real(), join({"REG", c.code}), join({"Real part of ", c.name, " coupling"}));
        mguser_line(f, n, cs.imag(), join({"IMG", c.code}), join({"Imaginary part of ", c.name, " coupling"}));
    }
}

// ---------------------------------------------------------------- blocks

// rho/kappa on the diagonal, 0 where kappa is not positive.
void write_coupling_ratios(FILE* f, const char* block, const char* symbol, const double rho[3],
                           const double kappa[3]) {
    std::fprintf(f, "Block %s\n", block);
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) {
            // Off-diagonal entries are written as 0 whatever the Yukawa matrices hold there. The
            // test on kappa avoids dividing by zero for a massless fermion or a model whose Yukawa
            // sector was never set. For a type 2 model with tan(beta) = 10 the diagonal of DCOUPL
            // is -10 and that of UCOUPL is 0.1.
            const double ratio = (i == j && kappa[i - 1] > 0) ? rho[i - 1] / kappa[i - 1] : 0.0;
            std::fprintf(f, "%5d%6d   % 16.8e   # %s_{%d,%d}\n", i, j, ratio, symbol, i, j);
        }
    }
}

void write_blocks(FILE* f, const THDM& model) {
    double mh, mH, mA, mHp, sba, l6, l7, m12_2, tb;
    model.get_param_phys(mh, mH, mA, mHp, sba, l6, l7, m12_2, tb);
    const double cba = model.get_cba();
    double l[7];
    // Fills m12_2 and tb a second time with the same values as the call above, since both getters
    // derive them from the same stored state.
    model.get_param_gen(l[0], l[1], l[2], l[3], l[4], l[5], l[6], m12_2, tb);
    const SM sm = model.get_SM();
    const int type = model.get_yukawas_type();

    write_header(f);
    std::fprintf(f, "Block MODSEL # Select Model\n");
    std::fprintf(f, "    0   10    #  10 = 2HDM\n");
    std::fprintf(f, "Block FMODSEL # FLHA definitions, see [arXiv:1008.0762]\n");
    // The model number is 30 plus the Yukawa type, so type 2 is written as 32.
    std::fprintf(f, "    1   %2d    #  Model\n", 30 + type);
    std::fprintf(f, "    5    0    #  No CP-violation\n");

    // The model reports a negative squared mass as a negative mass, so this test catches it. A
    // failing flag here or in the three checks below does not stop the writing; the remaining
    // blocks follow all the same.
    const bool valid = mh > 0 && mH > 0 && mA > 0 && mHp > 0;
    std::fprintf(f, "Block THDM\n");
    std::fprintf(f, "    1   %2d    #  Valid parameters (1=Yes, 0=no)\n", valid ? 1 : 0);
    std::fprintf(f, "    2   %2d    #  Tree-level unitarity (1=Yes, 0=no)\n",
                 model.check_unitarity(kUnitarityBound) ? 1 : 0);
    std::fprintf(f, "    3   %2d    #  Perturbativity (1=Yes, 0=no)\n",
                 model.check_perturbativity(kPerturbativityBound) ? 1 : 0);
    std::fprintf(f, "    4   %2d    #  Stability (1=Yes, 0=no)\n", model.check_stability() ? 1 : 0);

    std::fprintf(f, "Block SMINPUTS  # Standard Model inputs\n");
    std::fprintf(f, "    1      % 16.8e   # 1/alpha_em(MZ) SM MSbar\n", 1.0 / sm.get_alpha());
    std::fprintf(f, "    2      % 16.8e   # G Fermi\n", sm.get_GF());
    std::fprintf(f, "    3      % 16.8e   # alpha_s(MZ) SM MSbar\n", sm.get_alpha_s());
    std::fprintf(f, "    4      % 16.8e   # MZ\n", sm.get_MZ());
    // The MS-bar mass of the b quark goes here, while block MASS below carries the pole mass of
    // the same quark.
    std::fprintf(f, "    5      % 16.8e   # mb(mb)\n", sm.get_qmass_MSbar(5));
    std::fprintf(f, "    6      % 16.8e   # mt (pole)\n", sm.get_qmass_pole(6));
    std::fprintf(f, "    7      % 16.8e   # mtau(pole)\n", sm.get_lmass_pole(3));

    std::fprintf(f, "Block GAUGE  # SM Gauge couplings\n");
    std::fprintf(f, "    1      % 16.8e   # g'\n", sm.get_gprime());
    std::fprintf(f, "    2      % 16.8e   # g\n", sm.get_g());
    // The strong coupling follows from alpha_s = g_3^2 / (4 pi): alpha_s = 0.118 gives g_3 =
    // 1.218.
    std::fprintf(f, "    3      % 16.8e   # g_3\n", std::sqrt(4.0 * M_PI * sm.get_alpha_s()));

    std::fprintf(f, "Block MINPAR    # Model parameters\n");
    // A tan(beta) of zero marks a model held in the Higgs basis, as set_param_higgs and set_inert
    // leave it. The comment line and the m_12^2 entry below both follow this test.
    std::fprintf(f, "# Parameters for general potential %s\n", tb != 0 ? "in generic basis" : "in Higgs basis");
    std::fprintf(f, "    3      % 16.8e   # tan(beta)\n", tb);
    // The seven couplings take the entries 11 to 17.
    for (int i = 0; i < 7; ++i) std::fprintf(f, "   %d      % 16.8e   # lambda_%d\n", 11 + i, l[i], i + 1);
    if (tb != 0) std::fprintf(f, "   18      % 16.8e   # m_12^2\n", m12_2);
    std::fprintf(f, "   20      % 16.8e   # sin(beta-alpha)\n", sba);
    std::fprintf(f, "   21      % 16.8e   # cos(beta-alpha)\n", cba);
    // Written only for the types 1 to 4. Inert (0) and freely set (-1) Yukawa couplings leave
    // entry 24 out.
    if (type > 0) std::fprintf(f, "   24     %1i                   # Yukawas Type\n", type);

    static const char* const kCkmNames[3][3] = {{"Vud", "Vus", "Vub"}, {"Vcd", "Vcs", "Vcb"}, {"Vtd", "Vts", "Vtb"}};
    std::fprintf(f, "Block MGCKM     # CKM elements\n");
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) {
            std::fprintf(f, "    %d     %d      % 16.8e   # %s\n", i, j, sm.get_CKM_element(i, j),
                         kCkmNames[i - 1][j - 1]);
        }
    }

    static const char* const kQuarkNames[6] = {"Md", "Mu", "Ms", "Mc", "Mb", "Mt"};
    std::fprintf(f, "Block MASS      #  Mass spectrum (kinematic masses)\n");
    std::fprintf(f, "#  PDG      Mass\n");
    // The loop number is the PDG code, which puts d before u, so kQuarkNames must keep that order.
    for (int q = 1; q <= 6; ++q) {
        std::fprintf(f, "     %d      % 16.8e   # %s\n", q, sm.get_qmass_pole(q), kQuarkNames[q - 1]);
    }
    std::fprintf(f, "    11      % 16.8e   # Me\n", sm.get_lmass_pole(1));
    std::fprintf(f, "    13      % 16.8e   # Mmu\n", sm.get_lmass_pole(2));
    std::fprintf(f, "    15      % 16.8e   # Mta\n", sm.get_lmass_pole(3));
    std::fprintf(f, "    23      % 16.8e   # MZ\n", sm.get_MZ());
    std::fprintf(f, "    24      % 16.8e   # MW\n", sm.get_MW());
    std::fprintf(f, "    25      % 16.8e   # Mh1, lightest CP-even Higgs\n", mh);
    std::fprintf(f, "    35      % 16.8e   # Mh2, heaviest CP-even Higgs\n", mH);
    std::fprintf(f, "    36      % 16.8e   # Mh3, CP-odd Higgs\n", mA);
    std::fprintf(f, "    37      % 16.8e   # Mhc\n", mHp);

    std::fprintf(f, "Block ALPHA     # Effective Higgs mixing parameter\n");
    // This block holds one value and therefore no index. The arcsine lies between -pi/2 and pi/2,
    // which agrees with the non-negative cos(beta-alpha) written in MINPAR. With tan(beta) = 1 and
    // sin(beta-alpha) = 1 alpha is -0.7854.
    std::fprintf(f, "            % 16.8e   # alpha\n", std::atan(tb) - std::asin(sba));

    // The two arrays are reused for the up, down and lepton sectors, so both have to be read again
    // before each block is written.
    double rho[3], kappa[3];
    model.get_yukawas_up(rho[0], rho[1], rho[2]);
    model.get_kappa_up(kappa[0], kappa[1], kappa[2]);
    write_coupling_ratios(f, "UCOUPL", "LU", rho, kappa);
    model.get_yukawas_down(rho[0], rho[1], rho[2]);
    model.get_kappa_down(kappa[0], kappa[1], kappa[2]);
    write_coupling_ratios(f, "DCOUPL", "LD", rho, kappa);
    model.get_yukawas_lepton(rho[0], rho[1], rho[2]);
    model.get_kappa_lepton(kappa[0], kappa[1], kappa[2]);
    write_coupling_ratios(f, "LCOUPL", "LL", rho, kappa);
}

void write_decays(FILE* f, const THDM& model, bool with_branching_ratios, bool with_qcd) {
    DecayTable table(model);
    // Must come before the print calls, which take the widths from this table.
    table.set_qcd(with_qcd);
    std::fprintf(f, "#     PDG   Width\n");
    table.print_top_decays_LesHouches(f, with_branching_ratios);
    for (int h = 1; h <= 4; ++h) table.print_decays_LesHouches(f, h, with_branching_ratios);
    std::fprintf(f, "#\n");
}

// Takes the error number as an argument because errno may be changed by calls made between the
// failure and the report. Returning false lets callers report and leave in one statement.
bool fail_with_errno(std::string* why, int error) {
    if (why != nullptr) *why = std::strerror(error);
    return false;
}

}  // namespace

bool SlhaSpectrumWriter::write(const THDM& model, const char* path, bool with_branching_ratios, bool with_mguser,
                               bool with_qcd, const HBHSResult* /*hbhs_result*/, std::string* why) {
    const ScopedCLocale c_numbers;  // the spectrum is read back with the full stop as decimal point
    // Written beside the destination and renamed over it once complete: a
    // reader (another process loading the same cache file) never sees it half
    // written, and a link planted at the destination is replaced, not
    // written through.
    TemporaryFile temporary(path);
    // The descriptor passes from the temporary file to the stream here, so the fclose further down
    // is what closes it.
    FILE* f = temporary.created() ? ::fdopen(temporary.release_descriptor(), "w") : nullptr;
    if (f == nullptr) {
        // Saved before printf can overwrite errno. If the temporary file exists, it was fdopen
        // that failed and errno holds the reason; otherwise the temporary file kept its own error.
        const int error = temporary.created() ? errno : temporary.error();
        std::printf("Cannot open file \"%s\" for writing\n", path);
        return fail_with_errno(why, error);
    }
    write_blocks(f, model);
    write_decays(f, model, with_branching_ratios, with_qcd);
    if (with_mguser) write_mguser(f, model);

    // A file cut short by a write error would read as a complete spectrum.
    const bool write_error = std::ferror(f) != 0;
    // Closing flushes the buffered rest, so a full disk may show up only here. The error state has
    // to be read before this call, since the stream is gone after it, and the close runs whether
    // or not an earlier write failed.
    const bool close_error = std::fclose(f) != 0;
    if (write_error || close_error) {
        if (why != nullptr) *why = "the file could not be written in full";
        return false;
    }
    // Until this succeeds the destination keeps its earlier content; each of the failure returns
    // above leaves it untouched.
    if (!temporary.move_into_place()) return fail_with_errno(why, temporary.error());
    std::printf("LesHouches output written to file %s\n", path);
    return true;
}

}  // namespace tolvarin::thdm
