#pragma once

#include <complex>
#include <vector>

#include "Math/domain/functions/Hpl.h"
#include "Math/domain/functions/HplBase.h"

// H(word; z) for a word of weight 1 to 4 through the public functions.
inline scalar_t hplOfWord(const std::vector<int>& w, scalar_t z) {
    switch (w.size()) {
        case 1: return hpl1(w[0], z);
        case 2: return hpl2(w[0], w[1], z);
        case 3: return hpl3(w[0], w[1], w[2], z);
        case 4: return hpl4(w[0], w[1], w[2], w[3], z);
    }
    return scalar_t(0.0, 0.0);
}

// Every word over {0, 1} of the given weight.
inline std::vector<std::vector<int>> wordsOfWeight(int weight) {
    std::vector<std::vector<int>> words;
    for (int bits = 0; bits < (1 << weight); ++bits) {
        std::vector<int> w;
        for (int i = weight - 1; i >= 0; --i) w.push_back((bits >> i) & 1);
        words.push_back(w);
    }
    return words;
}

inline std::vector<std::vector<int>> allWordsOfWeight2To4() {
    std::vector<std::vector<int>> words;
    for (int n = 2; n <= 4; ++n)
        for (auto& w : wordsOfWeight(n)) words.push_back(w);
    return words;
}

// |a - b| measured against max(1, |b|).
inline double scaledDistance(std::complex<double> a, std::complex<double> b) {
    return std::abs(a - b) / std::max(1.0, std::abs(b));
}
