#pragma once

#include "ExternalIntegration/MartyInterface/NumericalScriptProcessing/IncludeManager.h"
#include "ExternalIntegration/MartyInterface/NumericalScriptProcessing/MartyFileWriter.h"

#include <ostream>
#include <string>

// Rewrites MARTY's example main line by line into the numeric main. After a
// line holding the generation marker "//42", lines are copied unchanged
// (unless rewriteAfterMarker).
class LineProcessor {
public:
    LineProcessor(IncludeManager includeManager, MartyFileWriter writer, bool rewriteAfterMarker);
    void processLine(std::ostream& out, const std::string& line);

private:
    IncludeManager includeManager;
    MartyFileWriter writer;
    bool markerSeen = false;
    bool rewriteAfterMarker;
};
