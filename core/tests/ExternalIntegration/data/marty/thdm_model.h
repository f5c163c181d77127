#pragma once

// A two-Higgs-doublet test model for the MARTY stand-in: besides the
// Standard-Model particles a neutral H0 and a charged Hp. At tree level H0
// exchange gives C10 the product YukawaType * y_b * y_mu; at one loop the
// top-Hp loop gives C9 a non-photon piece y_t * reg_prop and a photon-linker
// piece 2 * y_t * reg_prop, so the regulator decides the split.

#include "marty.h"

template <int YukawaType>
class THDM_Model : public mty::Model {
public:
    THDM_Model() : mty::Model("THDM")
    {
        for (const char* name : {"A", "Z", "W", "G", "h", "u", "c", "t", "d", "s", "b", "e", "mu", "tau", "H0",
                                 "Hp"}) {
            addParticle(name);
        }
        mty::DiagramPiece tree;
        tree.coefficient = "C10";
        tree.order = mty::Order::TreeLevel;
        tree.mediators = {"H0"};
        tree.term = {static_cast<double>(YukawaType), {"y_b", "y_mu"}, ""};
        addPiece(tree);

        mty::DiagramPiece nonPhoton;
        nonPhoton.coefficient = "C9";
        nonPhoton.loop = {"t", "Hp"};
        nonPhoton.mediators = {"Z"};
        nonPhoton.term = {1.0, {"y_t", "reg_prop"}, ""};
        addPiece(nonPhoton);

        mty::DiagramPiece photon = nonPhoton;
        photon.mediators = {"A"};
        photon.photonLinker = true;
        photon.term = {2.0, {"y_t", "reg_prop"}, ""};
        addPiece(photon);
    }
};
