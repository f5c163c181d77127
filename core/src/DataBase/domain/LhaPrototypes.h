#pragma once

// The shapes of the 44 LHA-family blocks the library knows, and the three
// sets they are grouped in. Built during static initialisation, read-only
// afterwards; each constant takes its name from the block-name constant
// of the same block. Columns: item_count, value_idx, scale_idx, rg_idx, bin_idx,
// global_scale (-1: column absent). For a global-scale block column 0 is the
// block's "Q=" scale.
//
// FMASS, FCONST, FBAG and FCONSTRATIO carry the renormalisation scheme right
// after the value and the scale after it, the order in which the FLHA writer
// heads and writes these columns, so that an export reads back unchanged.

#include "Common/BlockName.h"
#include "DataBase/domain/Prototype.h"

// clang-format off
// SLHA blocks; YU, YD and YE carry their aliases (UCOUPL; DCOUPL; LCOUPL, YL).
//                                               items value scale   rg  bin  global
inline const Prototype MODSEL_PROTOTYPE      {MODSEL,          2,     1,    -1,   -1,   -1, false};
inline const Prototype SMINPUTS_PROTOTYPE    {SMINPUTS,        2,     1,    -1,   -1,   -1, false};
inline const Prototype VCKMIN_PROTOTYPE      {VCKMIN,          2,     1,    -1,   -1,   -1, false};
inline const Prototype UPMNSIN_PROTOTYPE     {UPMNSIN,         2,     1,    -1,   -1,   -1, false};
inline const Prototype MINPAR_PROTOTYPE      {MINPAR,          2,     1,    -1,   -1,   -1, false};
inline const Prototype THDM_PROTOTYPE        {THDM,            2,     1,    -1,   -1,   -1, false};
inline const Prototype MGCKM_PROTOTYPE       {MGCKM,           3,     2,    -1,   -1,   -1, false};
inline const Prototype MGUSER_PROTOTYPE      {MGUSER,          2,     1,    -1,   -1,   -1, false};
inline const Prototype EXTPAR_PROTOTYPE      {EXTPAR,          2,     1,    -1,   -1,   -1, false};
inline const Prototype MASS_PROTOTYPE        {MASS,            2,     1,    -1,   -1,   -1, false};
inline const Prototype NMIX_PROTOTYPE        {NMIX,            4,     3,    -1,   -1,   -1, true };
inline const Prototype NMNMIX_PROTOTYPE      {NMNMIX,          4,     3,    -1,   -1,   -1, true };
inline const Prototype UMIX_PROTOTYPE        {UMIX,            3,     2,    -1,   -1,   -1, false};
inline const Prototype VMIX_PROTOTYPE        {VMIX,            3,     2,    -1,   -1,   -1, false};
inline const Prototype NMAMIX_PROTOTYPE      {NMAMIX,          4,     3,    -1,   -1,   -1, true };
inline const Prototype NMHMIX_PROTOTYPE      {NMHMIX,          4,     3,    -1,   -1,   -1, true };
inline const Prototype NMSSMRUN_PROTOTYPE    {NMSSMRUN,        3,     2,    -1,   -1,   -1, true };
inline const Prototype STOPMIX_PROTOTYPE     {STOPMIX,         3,     2,    -1,   -1,   -1, false};
inline const Prototype SBOTMIX_PROTOTYPE     {SBOTMIX,         3,     2,    -1,   -1,   -1, false};
inline const Prototype STAUMIX_PROTOTYPE     {STAUMIX,         3,     2,    -1,   -1,   -1, false};
inline const Prototype ALPHA_PROTOTYPE       {ALPHA,           1,     0,    -1,   -1,   -1, false};
inline const Prototype HMIX_PROTOTYPE        {HMIX,            3,     2,    -1,   -1,   -1, true };
inline const Prototype GAUGE_PROTOTYPE       {GAUGE,           3,     2,    -1,   -1,   -1, true };
inline const Prototype MSOFT_PROTOTYPE       {MSOFT,           3,     2,    -1,   -1,   -1, true };
inline const Prototype AU_PROTOTYPE          {AU,              4,     3,    -1,   -1,   -1, true };
inline const Prototype AD_PROTOTYPE          {AD,              4,     3,    -1,   -1,   -1, true };
inline const Prototype AE_PROTOTYPE          {AE,              4,     3,    -1,   -1,   -1, true };
inline const Prototype YU_PROTOTYPE          {YU,              4,     3,    -1,   -1,   -1, true };
inline const Prototype YD_PROTOTYPE          {YD,              4,     3,    -1,   -1,   -1, true };
inline const Prototype YE_PROTOTYPE          {YE,              4,     3,    -1,   -1,   -1, true };

// FLHA blocks
inline const Prototype FCINFO_PROTOTYPE      {FCINFO,          2,     1,    -1,   -1,   -1, false};
inline const Prototype FMODSEL_PROTOTYPE     {FMODSEL,         2,     1,    -1,   -1,   -1, false};
inline const Prototype FMASS_PROTOTYPE       {FMASS,           4,     1,     3,    2,   -1, false};
inline const Prototype FLIFE_PROTOTYPE       {FLIFE,           2,     1,    -1,   -1,   -1, false};
inline const Prototype FCONST_PROTOTYPE      {FCONST,          5,     2,     4,    3,   -1, false};
inline const Prototype FCONSTRATIO_PROTOTYPE {FCONSTRATIO,     7,     4,     6,    5,   -1, false};
inline const Prototype FBAG_PROTOTYPE        {FBAG,            5,     2,     4,    3,   -1, false};
inline const Prototype FWCOEF_PROTOTYPE      {FWCOEF,          7,     6,    -1,   -1,   -1, true };
inline const Prototype IMFWCOEF_PROTOTYPE    {IMFWCOEF,        7,     6,    -1,   -1,   -1, true };
inline const Prototype FOBS_PROTOTYPE        {FOBS,           11,     2,     3,   -1,    4, false};
inline const Prototype FOBSERR_PROTOTYPE     {FOBSERR,        11,     2,     3,   -1,    4, false};
inline const Prototype FOBSSM_PROTOTYPE      {FOBSSM,         11,     2,     3,   -1,    4, false};
inline const Prototype FDIPOLE_PROTOTYPE     {FDIPOLE,         4,     3,    -1,   -1,   -1, false};
inline const Prototype FPARAM_PROTOTYPE      {FPARAM,          9,     2,     3,   -1,   -1, false};
// clang-format on

// Standard-Model blocks, known for every LHA-family file.
inline const PrototypeSet SM_PROTOTYPES{
    MODSEL_PROTOTYPE, SMINPUTS_PROTOTYPE, VCKMIN_PROTOTYPE, UPMNSIN_PROTOTYPE,
    MASS_PROTOTYPE, GAUGE_PROTOTYPE
};

// SLHA blocks of the models beyond the Standard Model.
inline const PrototypeSet BSM_PROTOTYPES{
    MINPAR_PROTOTYPE, EXTPAR_PROTOTYPE, THDM_PROTOTYPE, MGCKM_PROTOTYPE,
    MGUSER_PROTOTYPE, NMIX_PROTOTYPE, NMNMIX_PROTOTYPE, UMIX_PROTOTYPE,
    VMIX_PROTOTYPE, STOPMIX_PROTOTYPE, SBOTMIX_PROTOTYPE, STAUMIX_PROTOTYPE,
    ALPHA_PROTOTYPE, HMIX_PROTOTYPE, MSOFT_PROTOTYPE, AU_PROTOTYPE,
    AD_PROTOTYPE, AE_PROTOTYPE, YU_PROTOTYPE, YD_PROTOTYPE,
    YE_PROTOTYPE, NMHMIX_PROTOTYPE, NMAMIX_PROTOTYPE, NMSSMRUN_PROTOTYPE
};

// FLHA flavour blocks.
inline const PrototypeSet FLHA_PROTOTYPES{
    FCINFO_PROTOTYPE, FMODSEL_PROTOTYPE, FMASS_PROTOTYPE, FLIFE_PROTOTYPE,
    FCONST_PROTOTYPE, FCONSTRATIO_PROTOTYPE, FBAG_PROTOTYPE, FWCOEF_PROTOTYPE,
    IMFWCOEF_PROTOTYPE, FOBS_PROTOTYPE, FOBSERR_PROTOTYPE, FOBSSM_PROTOTYPE,
    FDIPOLE_PROTOTYPE, FPARAM_PROTOTYPE
};

// Every built-in prototype, the blocks of an ".lha" file.
inline PrototypeSet allBuiltInPrototypes() {
    PrototypeSet all = SM_PROTOTYPES;
    all.insert(BSM_PROTOTYPES.begin(), BSM_PROTOTYPES.end());
    all.insert(FLHA_PROTOTYPES.begin(), FLHA_PROTOTYPES.end());
    return all;
}
