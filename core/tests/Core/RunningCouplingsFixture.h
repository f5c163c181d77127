#pragma once

#include "Core/ParametersTestDoubles.h"
#include "Core/adapters/RunningCouplings.h"

// The Standard-Model parameters over the real QCD and electroweak helpers.
// Inputs: PDG 2024 alpha_s(M_Z) = 0.1180, M_Z = 91.1876, mb(mb) = 4.18,
// M_t = 172.57, mc(mc) = 1.2730, m_u = 2.16 MeV, m_d = 4.70 MeV,
// m_s = 93.5 MeV, 1/alpha(M_Z) = 127.951 (MSbar, five flavours); the
// hadronic scales mu_b = 4.18 and mu_c = 2.0 GeV.
class RunningCouplingsFixture : public ParametersFixture {
protected:
    void SetUp() override {
        ParametersFixture::SetUp();
        RunningCouplings::install();
        database->add(input_block(SMINPUTS, {{1, 127.951}, {3, 0.1180}, {4, 91.1876}, {5, 4.18}, {6, 172.57}}));
        database->add(
            input_block(MASS, {{1, 0.00470}, {2, 0.00216}, {3, 0.0935}, {4, 1.2730}, {6, 172.57}, {24, 80.3692}}));
        database->add(input_block(VCKMIN, {{1, 0.22501}, {2, 0.826}, {3, 0.1591}, {4, 0.3523}}));
        database->add(input_block(UPMNSIN, {{1, 0.5836}, {2, 0.8587}, {3, 0.1496}, {4, 3.40}, {5, 0.0}, {6, 0.0}}));
        database->add(input_block(BlockName("SCALE_NUIS"), {{1, 0.0}, {2, 0.0}}));
        database->add(input_block(BlockName("B_SCALE"), {{1, 4.18}}));
        database->add(input_block(BlockName("D_SCALE"), {{1, 2.0}}));
    }

    std::shared_ptr<Parameters> sm() { return Parameters::GetInstance(ParameterType::SM); }
    double qcd(const LhaID& id) { return sm()->operator()(BlockName("QCD"), id).real(); }
    double ew(const LhaID& id) { return sm()->operator()(BlockName("EW"), id).real(); }
};
