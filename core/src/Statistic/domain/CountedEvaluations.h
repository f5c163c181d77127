#pragma once

#include "Statistic/domain/EvaluationProgress.h"

// Points the model functions' count at one progress for the length of a
// workflow, and away from it however the workflow ends.
class CountedEvaluations {
public:
    CountedEvaluations(EvaluationProgress*& slot, EvaluationProgress& progress) : slot(slot) { slot = &progress; }
    ~CountedEvaluations() { slot = nullptr; }
    CountedEvaluations(const CountedEvaluations&) = delete;
    CountedEvaluations& operator=(const CountedEvaluations&) = delete;

private:
    EvaluationProgress*& slot;
};
