/*
 * Tries one extractor and hands the same request to a second when the first throws or reports no
 * success.
 */
#include "Statistic/domain/Contour/WithFallback.h"

#include "Common/Logger.h"
#include "Common/RunStop.h"

Contour WithFallback::extract(const std::function<double(double, double)>& f, const ContourRequest& request) {
    try {
        Contour result = primary->extract(f, request);
        if (result.success) {
            return result;
        }
    } catch (const std::exception& e) {
        TOLVARIN_LOG(WARN, "", "Primary contour extraction threw, falling back: ", e.what());
    } catch (const RunStopped&) {
        // RunStopped has to reach the caller; the catch-all below would swallow it and start the
        // fallback.
        throw;
    } catch (...) {
        TOLVARIN_LOG(WARN, "", "Primary contour extraction threw unknown exception, falling back.");
    }
    // A throwing primary arrives here too, and so leaves two WARN lines.
    TOLVARIN_LOG(WARN, "", "Primary contour extraction method failed or returned no contour, falling back.");
    return fallback->extract(f, request);
}
