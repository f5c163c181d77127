#pragma once

// The Standard Model as a MARTY model file: the model class that the
// generated symbolic programs instantiate for Standard-Model coefficients.

#include "marty.h"

class SM_Model : public mty::Model {
public:
    SM_Model() : mty::Model("SM")
    {
        for (const char* name : {"A", "Z", "W", "G", "h", "u", "c", "t", "d", "s", "b", "e", "mu", "tau",
                                 "nu_e", "nu_mu", "nu_tau"}) {
            addParticle(name);
        }
    }
};
