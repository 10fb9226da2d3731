#pragma once
// The trace job: gathers the trace settings, works out the area and the
// resolution, runs the tracing environment (retrying at screen resolution
// when the first run fails) and delivers the paths: into the document as
// one undoable command, into the trace tool's selection (click traces), or
// to a caller that asked for the list.

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "Core/Object/Object.h"
#include "tools/TraceTypes.h"

namespace iw {

class Block;
class DocMan;
class Element;
class List;
class TraceTool;

// The item of the command-name list of a trace, and of the question before
// the low-resolution retry (list 20801).
inline constexpr int32_t kTraceCommandItem = 81;
inline constexpr int32_t kTraceRetryList = 20801;
inline constexpr int32_t kTraceRetryItem = 1;

// The settings as the preferences hold them ("TraceNumColors" ...
// "WandToolTolerance").
TraceOptions ReadTraceOptions();
// Writes the record back, every value with "%d" ("TraceUniform" as yes or
// no).
void WriteTraceOptions(const TraceOptions& options);

// The dpi of a trace: the largest image resolution found (288 for vector
// art only), by the resolution setting.
int16_t TraceDpi(int16_t largestResolution, int16_t setting);

// The trace. tool null: a trace inside areaPaths (mode 4, the no-tool
// record). out: the result handed over instead of inserted.
void TraceArea(TraceTool* tool, DocMan* document, Block* block, List* areaPaths, OPtr<List>* out);

// Drops paths of exactly two points with neither fill nor stroke, and
// filled unstroked two-point paths whose handles both lie on their points.
void DropDegeneratePaths(List* list);

// The question before the retry (Yes: retry); without a hook the retry
// runs.
using TraceRetryQuestion = bool (*)();
void SetTraceRetryQuestion(TraceRetryQuestion question);
// The environment run (tests replace it to see the runs and their errors).
using TraceEnvRunner = OPtr<List> (*)(Fixed scaleX, Fixed scaleY, const FixedRect& rect, int16_t dpi,
                                      Object* defaultFill, Object* whiteFill, Object* defaultStroke, DocMan* document,
                                      Block* block, TraceOptions& options);
void SetTraceEnvRunner(TraceEnvRunner runner);
// The dpi of the last environment run (for tests).
int16_t LastTraceDpi();

}  // namespace iw
