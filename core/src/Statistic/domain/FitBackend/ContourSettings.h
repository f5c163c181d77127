#pragma once

namespace fit_app {

// Settings of one Minuit contour; the level enters through the objective's
// error definition.
struct ContourSettings {
    double level = 0.5;
    unsigned int npoints = 20;
    unsigned int strategy = 1;
    int max_fcn = 0;
    double tolerance = 0.1;
};

}  // namespace fit_app
