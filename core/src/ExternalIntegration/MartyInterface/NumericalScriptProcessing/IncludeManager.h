#pragma once

// Kept by the line processor for the includes of the numeric main; the
// include lines are fixed (LineProcessor), so it holds and does nothing.
class IncludeManager {};
