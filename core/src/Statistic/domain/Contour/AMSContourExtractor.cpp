/*
 * Runs a marching-squares extraction of one level, then reports the result point by point. An
 * ordinary failure becomes a Contour with success false and no paths, a stop request is passed on,
 * and the callback hears nothing until the extraction has ended.
 */
#include "Statistic/domain/Contour/AMSContourExtractor.h"

#include "Common/RunStop.h"
#include "Statistic/domain/Contour/MarchingSquaresExtractor.h"
#include "Statistic/domain/DiagnosticLog.h"

#include <algorithm>

std::size_t ams_max_level(std::size_t resolution) {
    // For resolution 50 the loop stops at 6, since 32 < 50 <= 64; 0 and 1 count as 2 and give 1;
    // 300 reaches the cap of 8.
    const std::size_t r = std::max<std::size_t>(resolution, 2);
    std::size_t level = 0;
    while (level < 8 && (std::size_t{1} << level) < r) ++level;
    return level;
}

Contour AMSContourExtractor::extract(const std::function<double(double, double)>& f, const ContourRequest& request) {
    Contour result;
    result.level = request.level;
    try {
        MarchingSquaresExtractor extractor(f, request.bounds, ams_max_level(request.resolution));
        result.paths = extractor.find_iso_contour(request.level);
        const std::set<MarchingSquaresExtractor::Point> dangling = extractor.detect_dangling_ends(result.paths);
        result.success = !result.paths.empty() && dangling.empty();
    } catch (const std::exception& e) {
        DiagnosticLog("AMSContourExtractor") << "[AMS] extraction failed: " << e.what() << "\n";
        // The paths may already be filled when the check for dangling ends throws, so they are
        // cleared.
        result.paths.clear();
        result.success = false;
    } catch (const RunStopped&) {
        // Stands before the catch-all, which would otherwise turn a stop request into a failed
        // contour.
        throw;
    } catch (...) {
        DiagnosticLog("AMSContourExtractor") << "[AMS] extraction failed with unknown exception\n";
        result.paths.clear();
        result.success = false;
    }
    // Runs outside the try, so an exception from the callback reaches the caller. Dangling paths
    // are reported too, although success is false.
    if (callback) {
        std::size_t p = 0;
        for (const ContourPath& path : result.paths) {
            for (std::size_t i = 0; i < path.size(); ++i) {
                ContourEvent point;
                point.kind = ContourEventKind::POINT;
                point.level = result.level;
                point.path_index = p;
                point.point_index = i;
                point.x = path[i].first;
                point.y = path[i].second;
                callback(point);
            }
            ContourEvent finished;
            finished.kind = ContourEventKind::PATH;
            finished.level = result.level;
            finished.path_index = p;
            finished.point_count = path.size();
            callback(finished);
            ++p;
        }
    }
    return result;
}
